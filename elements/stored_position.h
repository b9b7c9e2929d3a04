#ifndef TESSEL_ELEMENTS_STORED_POSITION_H
#define TESSEL_ELEMENTS_STORED_POSITION_H

// A stored position in degrees. Callers keep the missing position away:
// it would decode to a place off the map.

#include "storage/geometry_values.h"
#include "storage/index_types.h"

inline Point_Double decode_position(const Quad_Coord& coord) {
  return Point_Double{decode_lat(coord), decode_lon(coord)};
}

#endif
