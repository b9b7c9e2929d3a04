// The crop box of the geometry stores compares stored words in fixed point:
// inclusive edges, boxes across the antimeridian, and no box at all.

#include <gtest/gtest.h>

#include "elements/fixed_crop_box.h"
#include "elements/missing_position.h"
#include "storage/index_types.h"

namespace {

// One table row: the box as south, north, west and east in degrees, the tested position, and
// whether it should match.
struct Crop_Case {
  const char* name;
  double south, north, west, east;
  double lat, lon;
  bool expected;
};

TEST(Fixed_Crop_Box, MatchesPositionsByTable) {
  // One fixed unit is 1e-7 degrees, so 9.9999999 and 20.0000001 lie one unit outside the box. A
  // west edge greater than the east edge, as in 170 to -170, makes the box wrap across the
  // antimeridian. A south edge above the north edge, as in 1 to 0, means no box, which matches
  // every position.
  const Crop_Case cases[] = {
      {"inside", 10, 20, 10, 20, 15, 15, true},
      {"south-west corner is inclusive", 10, 20, 10, 20, 10, 10, true},
      {"north-east corner is inclusive", 10, 20, 10, 20, 20, 20, true},
      {"one unit south", 10, 20, 10, 20, 9.9999999, 15, false},
      {"one unit east", 10, 20, 10, 20, 15, 20.0000001, false},
      {"north of box", 10, 20, 10, 20, 25, 15, false},
      {"west of box", 10, 20, 10, 20, 15, 5, false},
      {"negative box", -20, -10, -20, -10, -15, -15, true},
      {"negative box, positive lon", -20, -10, -20, -10, -15, 15, false},
      {"antimeridian box, east part", 10, 20, 170, -170, 15, 175, true},
      {"antimeridian box, west part", 10, 20, 170, -170, 15, -175, true},
      {"antimeridian box, far side", 10, 20, 170, -170, 15, 0, false},
      {"antimeridian box, west edge", 10, 20, 170, -170, 15, 170, true},
      {"antimeridian box, east edge", 10, 20, 170, -170, 15, -170, true},
      {"antimeridian box, latitude outside", 10, 20, 170, -170, 25, 175, false},
      {"no box", 1, 0, 0, 0, 15, 15, true},
      {"no box, far away", 1, 0, 0, 0, -80, -179, true},
  };
  for (const Crop_Case& c : cases) {
    const Fixed_Crop_Box box(c.south, c.north, c.west, c.east);
    const Quad_Coord coord = encode_coord(c.lat, c.lon);
    EXPECT_EQ(box.matches(coord.upper_word, coord.lower_word), c.expected) << c.name;
  }
}

TEST(Fixed_Crop_Box, FixedValuesUseStoredScales) {
  // Latitudes are stored as (lat + 91) * 1e7, so 10 gives 1010000000; longitudes are stored as lon
  // * 1e7. Here -0.00000005 is half a unit and 20.00000005 gives 200000000.5, and both round away
  // from zero, to -1 and 200000001.
  const Fixed_Crop_Box box(10, 20, -0.00000005, 20.00000005);
  EXPECT_EQ(box.south_fixed, 1010000000u);
  EXPECT_EQ(box.north_fixed, 1110000000u);
  EXPECT_EQ(box.west_fixed, -1) << "halves round away from zero";
  EXPECT_EQ(box.east_fixed, 200000001);
  EXPECT_TRUE(box.is_box());
}

TEST(Fixed_Crop_Box, MissingPositionMatchesOnlyWithoutBox) {
  const Quad_Coord missing = missing_position();
  EXPECT_TRUE(Fixed_Crop_Box(1, 0, 0, 0).matches(missing.upper_word, missing.lower_word));
  EXPECT_TRUE(Fixed_Crop_Box().matches(missing));
  // Even a box spanning the whole world rejects the missing position; only the absent box accepts
  // it.
  EXPECT_FALSE(Fixed_Crop_Box(-90, 90, -180, 180).matches(missing));
  EXPECT_FALSE(Fixed_Crop_Box(1, 0, 0, 0).is_box());
}

}  // namespace
