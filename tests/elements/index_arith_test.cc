/*
 * Tests calc_index, which gives one index enclosing a list of point or tile indexes, and
 * calc_parents, which lists the indexes that may hold an object touching the given points. A table
 * of worked cases pins the exact calc_index results. The calc_parents tests check the full parent
 * list of one tile, how a node's list differs from its tile's, ordering and duplicates. A
 * randomized test ties the two together: the calc_index result of any point list must appear among
 * the parents of each point.
 */
#include "elements/index_arith.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "storage/index_types.h"

namespace {

// One table row: `name` becomes the test's suffix, `expected` is compared exactly with calc_index
// of `indexes`.
struct Calc_Index_Case {
  const char* name;
  std::vector<uint32_t> indexes;
  uint32_t expected;
};

class Calc_Index_Table : public ::testing::TestWithParam<Calc_Index_Case> {};

TEST_P(Calc_Index_Table, GivesTheEnclosingIndex) {
  EXPECT_EQ(calc_index(GetParam().indexes), GetParam().expected);
}

// Values are checked bit for bit. Rows with more than one input check the order of the inputs,
// duplicates, and mixes of tile, node and compound indexes.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, Calc_Index_Table,
    ::testing::Values(
        Calc_Index_Case{"Empty", {}, 0xfe},
        Calc_Index_Case{"OneTile", {0x12345600}, 0x12345600},
        Calc_Index_Case{"EqualTiles", {0x12345600, 0x12345600}, 0x12345600},
        Calc_Index_Case{"NeighbourTiles", {0x12345600, 0x12345700}, 0x92345404},
        Calc_Index_Case{"TilesFourApart", {0x12345600, 0x12350600}, 0x92344008},
        Calc_Index_Case{"TilesTwelveApart", {0x12345600, 0x12355600}, 0x92340010},
        Calc_Index_Case{"NeighbourNodes", {0x12345678, 0x12345679}, 0x92345679},
        Calc_Index_Case{"NodesInOneLevelZeroSquare", {0x12345678, 0x1234567c},
                        0x92345679},
        Calc_Index_Case{"OneCompound", {0x92345404}, 0x92345404},
        Calc_Index_Case{"CompoundHoldingTile", {0x92345404, 0x12345700}, 0x92345404},
        Calc_Index_Case{"CompoundPastNorthEdge", {0xf8000040}, 0x80000080},
        Calc_Index_Case{"WorldFirst", {0x80000080, 0x12345600}, 0x80000080},
        // Latitude coordinates 0x1411 and 0x1412 share a level-0 square.
        Calc_Index_Case{"NodesAcrossLevelZeroAlignment",
                        {tessel::coord_detail::interleave(0x1411, 0x46e0),
                         tessel::coord_detail::interleave(0x1412, 0x46e0)},
                        0x80000000u | tessel::coord_detail::interleave(0x1410, 0x46e0) | 1u},
        Calc_Index_Case{"OtherValueWithoutLevel", {0x12345600, 0x80000100}, 0x80000080},
        // Level 6 square at the eastern end of the grid wraps past 0xffff.
        Calc_Index_Case{"CompoundPastEastEdge",
                        {0x80000000u | tessel::coord_detail::interleave(0, 0xe000) | 0x40},
                        0x80000080},
        Calc_Index_Case{"FarApartTiles", {0x00000000, 0x7fffff00}, 0x80000080},
        Calc_Index_Case{"FirstOfEqualPointsKept", {0x12345600, 0x12345600, 0x12345600},
                        0x12345600}),
    [](const ::testing::TestParamInfo<Calc_Index_Case>& info) {
      // gtest builds each test name from this, so row names must be unique and contain only
      // letters, digits and underscores.
      return std::string(info.param.name);
    });

TEST(Calc_Parents, EmptyListIsTheWholeWorld) {
  EXPECT_THAT(calc_parents({}), ::testing::ElementsAre(0x80000080u));
}

// The exact output of calc_parents for tile 0x12345600, in the order it returns them. That order
// is Uint31_Index order, not plain numeric order, so the tile itself sits among the compound
// values.
const std::vector<uint32_t> kTileParents = {
    0x80000080, 0x84000040, 0x85c00020, 0x87400020, 0x90000040, 0x90800020,
    0x92000020, 0x92180010, 0x921c0010, 0x921e8008, 0x921ec008, 0x921ef804,
    0x921efc04, 0x92300010, 0x92340008, 0x92340010, 0x92344008, 0x92345004,
    0x923451c2, 0x923451fd, 0x92345342, 0x92345355, 0x92345404, 0x92345482,
    0x923454a9, 0x12345600, 0x92345601, 0x92345602, 0xac000040, 0xb8000040};

TEST(Calc_Parents, TileIndexGivesThirtyValuesInOrder) {
  EXPECT_EQ(calc_parents({0x12345600}), kTileParents);
}

// Builds the node's expected list from the tile's. It drops the entries with the high bit and
// nonzero low two bits, and the tile itself. Then it adds the node's own low-level squares and the
// node index.
TEST(Calc_Parents, NodeIndexChangesOnlyLowLevels) {
  std::vector<uint32_t> expected;
  for (uint32_t value : kTileParents) {
    const bool low_level = (value & 0x80000000u) && (value & 0x03u);
    if (!low_level && value != 0x12345600) expected.push_back(value);
  }
  // The level-1 square at corner (0x1408, 0x46e0) holds both the tile and
  // the node, so 0x92345482 is listed for each.
  for (uint32_t value : {0x92345482u, 0x923454c2u, 0x92345602u, 0x92345642u, 0x92345665u,
                         0x9234566du, 0x92345671u, 0x92345679u, 0x12345678u})
    expected.push_back(value);
  // Sorting with the Uint31_Index comparison reproduces calc_parents' order; a plain numeric sort
  // would put 0x12345678 after the 0x9... values.
  std::sort(expected.begin(), expected.end(), [](uint32_t lhs, uint32_t rhs) {
    return Uint31_Index(lhs) < Uint31_Index(rhs);
  });
  EXPECT_EQ(calc_parents({0x12345678}), expected);
}

// Three inputs, two of them equal, share most of their squares. The copy is sorted plainly so that
// any repeated value ends up adjacent. The original is then checked for Uint31_Index order.
TEST(Calc_Parents, RepeatsAndSharedSquaresAppearOnce) {
  const std::vector<uint32_t> parents = calc_parents({0x12345600, 0x12345700, 0x12345600});
  std::vector<uint32_t> sorted = parents;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_TRUE(std::is_sorted(parents.begin(), parents.end(), [](uint32_t lhs, uint32_t rhs) {
    return Uint31_Index(lhs) < Uint31_Index(rhs);
  }));
}

// A reader knowing one tile of an object finds the object's index among
// that tile's parents.
TEST(Calc_Parents, HoldsTheEnclosingIndexOfEveryListOfPoints) {
  // A fixed seed makes every run draw the same 2000 point lists, so a failure reproduces.
  std::mt19937 random(17);
  for (int round = 0; round < 2000; ++round) {
    // Latitudes are drawn from 0x1000 to 0x4fff; longitudes cover the whole 16-bit range.
    const uint32_t lat = 0x1000 + random() % 0x4000;
    const uint32_t lon = random() % 0x10000;
    // Spans from a few units up to beyond the largest level.
    const uint32_t spread = 1u << (random() % 16);
    std::vector<uint32_t> points;
    const size_t count = 1 + random() % 4;
    for (size_t i = 0; i < count; ++i) {
      // Masking wraps coordinates back into 15 bits of latitude and 16 of longitude, so lists near
      // the east edge straddle the wrap.
      const uint32_t point_lat = (lat + random() % spread) & 0x7fff;
      const uint32_t point_lon = (lon + random() % spread) & 0xffff;
      uint32_t point = tessel::coord_detail::interleave(point_lat, point_lon);
      // Odd rounds clear the low byte, testing tile indexes; even rounds keep full node indexes.
      if (round % 2) point &= 0xffffff00u;  // tile indexes
      points.push_back(point);
    }
    const uint32_t index = calc_index(points);
    for (uint32_t point : points) {
      const std::vector<uint32_t> parents = calc_parents({point});
      EXPECT_NE(std::find(parents.begin(), parents.end(), index), parents.end())
          << std::hex << "index " << index << " missing from parents of " << point;
    }
  }
}

}  // namespace
