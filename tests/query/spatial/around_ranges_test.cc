// The range operations of the around search: runs of map keys, merging,
// the node tiles under way indexes, the split into aligned blocks, and
// boxes past the poles and the antimeridian.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "elements/bbox_ranges.h"
#include "query/spatial/around_ranges.h"
#include "tests/query/spatial/index_range_pairs.h"

namespace {

using spatial_test::r31;
using spatial_test::r32;

TEST(Around_Ranges, runs_of_keys_and_merging) {
  std::map<Uint31_Index, std::vector<int>> ways = {
      {Uint31_Index(5u), {}}, {Uint31_Index(0x80000005u), {}}, {Uint31_Index(6u), {}}};
  EXPECT_EQ(key_ranges(ways), Way_Ranges({r31(5, 0x80000006u)}));
  ways.erase(Uint31_Index(0x80000005u));
  EXPECT_EQ(key_ranges(ways), Way_Ranges({r31(5, 0x80000005u), r31(6, 0x80000006u)}));

  struct Case {
    Way_Ranges a, b, merged;
  };
  const Case cases[] = {
      {{r31(5, 0x80000005u)}, {r31(0x80000005u, 6)}, {r31(5, 6)}},
      {{r31(5, 0x80000005u)}, {r31(6, 0x80000006u)}, {r31(5, 0x80000005u), r31(6, 0x80000006u)}},
      {{r31(1, 10)}, {r31(2, 3)}, {r31(1, 10)}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(merged_ranges(c.a, c.b), c.merged);
}

TEST(Around_Ranges, node_tiles_under_way_indexes) {
  struct Case {
    Way_Ranges ways;
    Node_Ranges nodes;
  };
  const Case cases[] = {
      {{r31(0x12345678u, 0x92345678u)}, {r32(0x12345678u, 0x12345679u)}},
      {{r31(0x80000001u, 2)}, {r32(0, 4), r32(4, 8), r32(8, 12), r32(12, 16)}},
      // Level 1 at the origin: four blocks of 8 by 8 tiles.
      {{r31(0x80000002u, 3)}, {r32(0, 64), r32(64, 128), r32(128, 192), r32(192, 256)}},
  };
  for (const Case& c : cases) EXPECT_EQ(node_ranges_of(c.ways), c.nodes);
}

TEST(Around_Ranges, aligned_blocks) {
  EXPECT_EQ(blockwise_split({r32(5, 6)}), Node_Ranges({r32(5, 6)}));
  EXPECT_EQ(blockwise_split({r32(0, 70)}),
            Node_Ranges({r32(0, 64), r32(64, 68), r32(68, 69), r32(69, 70)}));
  Node_Ranges expected;
  for (uint32_t i = 64; i < 1024; i += 64) expected.insert(r32(i, i + 64));
  expected.insert(r32(1024, 1088));
  EXPECT_EQ(blockwise_split({r32(64, 1088)}), expected);
}

// Whether the tile of a position lies in the ranges.
bool covers(const Node_Ranges& ranges, double lat, double lon) {
  const uint32_t tile = tile_index(lat, lon);
  for (const auto& range : ranges)
    if (range.first.value <= tile && tile < range.second.value) return true;
  return false;
}

TEST(Around_Ranges, boxes_past_the_edges_of_the_world_cover_the_far_side) {
  struct Case {
    const char* what;
    double south, north, west, east;
    double lat, lon;  // a position that must be covered
  };
  const Case cases[] = {
      {"east beyond 180", 9.9, 10.1, 179.9, 180.1, 10, -179.95},
      {"west beyond -180", 9.9, 10.1, -180.1, -179.9, 10, 179.95},
      {"north beyond the pole", 89.9, 90.1, -1, 1, 89.95, 179},
      {"south beyond the pole", -90.2, -89.9, 10, 11, -89.95, -100},
      {"wider than the world", 0, 1, -200, 200, 0.5, 123},
  };
  for (const Case& c : cases) {
    const Node_Ranges ranges = wrapped_box_ranges(c.south, c.north, c.west, c.east);
    EXPECT_TRUE(covers(ranges, c.lat, c.lon)) << c.what;
    EXPECT_LT(ranges.size(), 5000u) << c.what;
  }
  EXPECT_TRUE(wrapped_box_ranges(1, 0, 0, 1).empty());
  EXPECT_TRUE(wrapped_box_ranges(0, 1, 0, NAN).empty());
}

TEST(Around_Ranges, widening_reaches_a_radius_in_every_direction) {
  // About 1 km around a point: 0.009 degrees of latitude, more of longitude.
  const Node_Ranges ranges = expand(position_ranges(50, 7), 1000);
  EXPECT_TRUE(covers(ranges, 50.0089, 7));
  EXPECT_TRUE(covers(ranges, 49.9911, 7));
  EXPECT_TRUE(covers(ranges, 50, 7.0139));
  EXPECT_TRUE(covers(ranges, 50, 6.9861));
  EXPECT_FALSE(covers(ranges, 50.03, 7));
  // Radius 0 keeps the tile of the point.
  EXPECT_EQ(expand(position_ranges(0, 0), 0), position_ranges(0, 0));
  EXPECT_EQ(position_ranges(0, 0), Node_Ranges({r32(tile_index(0, 0), tile_index(0, 0) + 1)}));
}

}  // namespace
