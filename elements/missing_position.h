#ifndef TESSEL_ELEMENTS_MISSING_POSITION_H
#define TESSEL_ELEMENTS_MISSING_POSITION_H

// The stored position that stands for a node not available or a point cut
// away by a crop box. It is never decoded into degrees.

#include "storage/index_types.h"

inline Quad_Coord missing_position() { return Quad_Coord(0, 0); }

inline bool is_missing_position(const Quad_Coord& coord) {
  return coord.upper_word == 0 && coord.lower_word == 0;
}

#endif
