#ifndef TESSEL_ELEMENTS_FIXED_CROP_BOX_H
#define TESSEL_ELEMENTS_FIXED_CROP_BOX_H

// A crop box in the fixed-point units of stored positions, so that the
// words of a stored position are compared without decoding to degrees.
// A box whose north lies below its south stands for no box at all.

#include <cstdint>

#include "storage/index_types.h"

struct Fixed_Crop_Box {
  uint32_t south_fixed = 1;
  uint32_t north_fixed = 0;
  int32_t west_fixed = 0;
  int32_t east_fixed = 0;

  // No box: everything matches.
  Fixed_Crop_Box() = default;
  // Degrees; halves round away from zero, as stored positions were rounded.
  Fixed_Crop_Box(double south, double north, double west, double east)
      : south_fixed(ilat(south)), north_fixed(ilat(north)), west_fixed(ilon(west)),
        east_fixed(ilon(east)) {}

  bool is_box() const { return south_fixed <= north_fixed; }

  // Whether the stored position with these words lies in the box, edges
  // included. A box with east below west crosses the antimeridian.
  bool matches(uint32_t upper_word, uint32_t lower_word) const {
    if (!is_box()) return true;
    const Quad_Coord coord(upper_word, lower_word);
    const uint32_t lat = decode_ilat(coord);
    if (lat > north_fixed || lat < south_fixed) return false;
    const int32_t lon = static_cast<int32_t>(decode_ulon(coord) ^ 0x80000000u);
    if (west_fixed <= lon && lon <= east_fixed) return true;
    if (east_fixed < west_fixed) return lon >= west_fixed || lon <= east_fixed;
    return false;
  }

  bool matches(const Quad_Coord& coord) const {
    return matches(coord.upper_word, coord.lower_word);
  }
};

#endif
