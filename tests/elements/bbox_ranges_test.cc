/*
 * Checks how a latitude/longitude box becomes tile index ranges (calc_ranges, get_ranges_32) and
 * how those become way index ranges (calc_parents), together with the helpers
 * recursively_calc_ranges, add_decomp_range and blur_index. Reference helpers rebuild the expected
 * answer independently. box_tiles lists a box's tiles by plain row and column arithmetic.
 * parents_block_by_block rebuilds the way ranges block by block. The tests compare library output
 * against these over fixed boxes, seeded random boxes and hand-counted examples. A tile is the
 * interleave of a 16-bit row and column. A compound index sets the top bit and one level tag bit.
 */
#include "elements/bbox_ranges.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "storage/index_types.h"

namespace {

using tessel::coord_detail::compact;
using tessel::coord_detail::interleave;
using Ranges32 = std::set<std::pair<Uint32_Index, Uint32_Index>>;
using Ranges31 = std::set<std::pair<Uint31_Index, Uint31_Index>>;

// The compound index that calc_parents puts in every answer, even for no node ranges at all, as
// the tests below check.
constexpr uint32_t kWorld = 0x80000080u;

// compact with offset 1 pulls the odd, row bits out of an interleaved tile index, and offset 0 the
// even, column bits; interleave(r, c) puts them back together.
uint32_t row_of(uint32_t index) { return compact(index, 1); }
uint32_t column_of(uint32_t index) { return compact(index, 0); }

// Treats each range as half-open [first, second) and scans linearly, using only operator< on the
// index type.
bool contains(const Ranges31& ranges, uint32_t value) {
  const Uint31_Index v(value);
  for (const auto& range : ranges)
    if (!(v < range.first) && v < range.second) return true;
  return false;
}

// Columns (of the stored longitude) that a box touches, by plain arithmetic.
std::vector<uint32_t> box_columns(double west, double east) {
  // The upper 16 bits of the stored longitude are the column, so every position within one column
  // width of 65536 units maps to the same column.
  const uint32_t first = ulon(west) >> 16;
  const uint32_t last = ulon(east) >> 16;
  std::vector<uint32_t> columns;
  // When west is greater than east the box crosses the antimeridian and is walked as two
  // stretches: from west's column up to the column of +180, then from the column of -180 up to
  // east's column.
  if (west <= east) {
    for (uint32_t c = first; c <= last; ++c) columns.push_back(c);
  } else {
    for (uint32_t c = first; c <= (ulon(180.0) >> 16); ++c) columns.push_back(c);
    for (uint32_t c = ulon(-180.0) >> 16; c <= last; ++c) columns.push_back(c);
  }
  return columns;
}

// Every row from south's to north's, crossed with every column of the box, interleaved into a tile
// index; this is the exact tile set that calc_ranges must cover.
std::set<uint32_t> box_tiles(double south, double north, double west, double east) {
  std::set<uint32_t> tiles;
  for (uint32_t r = ilat(south) >> 16; r <= (ilat(north) >> 16); ++r)
    for (uint32_t c : box_columns(west, east)) tiles.insert(interleave(r, c));
  return tiles;
}

struct Box {
  const char* name;
  double south, north, west, east;
};

// Covers a single point, small and unaligned boxes, boxes across zero and across the antimeridian
// (west > east), both poles, and boxes that touch +180 and -180.
const Box kBoxes[] = {
    {"Point", 0, 0, 0, 0},
    {"Small", 50, 50.01, 7, 7.01},
    {"TenthDegree", 50, 50.1, 7, 7.1},
    {"AcrossZero", -0.02, 0.03, -0.05, 0.04},
    {"AcrossAntimeridian", -10, -9.98, 179.97, -179.96},
    {"AntimeridianWestOfZeroEastOfZero", 10, 10.02, -0.01, 0.01},
    {"SouthPole", -90, -89.97, 20, 20.05},
    {"NorthPole", 89.97, 90, -20.05, -20},
    {"AtPlus180", 5, 5.02, 179.95, 180},
    {"AtMinus180", 5, 5.02, -180, -179.95},
    {"Unaligned", 47.123, 47.2, 8.531, 8.7},
};

class Box_Ranges : public ::testing::TestWithParam<Box> {};

TEST_P(Box_Ranges, NodeRangesAreAlignedDisjointAndCoverExactlyTheBoxTiles) {
  const Box& b = GetParam();
  const auto ranges = calc_ranges(b.south, b.north, b.west, b.east);
  ASSERT_FALSE(ranges.empty());

  std::set<uint32_t> covered;
  for (const auto& range : ranges) {
    // Computed in 64 bits so the difference cannot wrap.
    const uint64_t size = uint64_t(range.second) - range.first;
    ASSERT_GT(size, 0u);
    // An aligned square: a power of four starting at a multiple of itself.
    uint64_t side = 1;
    while (side * side < size) side *= 2;
    EXPECT_EQ(side * side, size);
    // The start must be a multiple of the size: [16, 32) passes, [8, 24) fails.
    EXPECT_EQ(range.first % size, 0u);
    // A tile that is inserted twice means two ranges overlap.
    for (uint64_t t = range.first; t < range.second; ++t)
      EXPECT_TRUE(covered.insert(uint32_t(t)).second) << "tile " << t << " twice";
  }
  // The union must equal the box's tiles exactly, with nothing missing and nothing extra.
  EXPECT_EQ(covered, box_tiles(b.south, b.north, b.west, b.east));
}

// Every plain index of a box tile and every compound index of levels 1 to 7
// whose 2 x 2 block area holds a box tile lies in the way ranges.
void expect_parents_cover_box(double south, double north, double west, double east) {
  const Ranges31 parents = calc_parents(get_ranges_32(south, north, west, east));
  EXPECT_TRUE(contains(parents, kWorld));
  for (uint32_t tile : box_tiles(south, north, west, east)) {
    ASSERT_TRUE(contains(parents, tile)) << std::hex << tile;
    for (unsigned level = 1; level <= 7; ++level) {
      // Side of a level's block in tiles: 2 at level 1, 8 at level 2, 32 at level 3, growing by
      // four each level, as in kLevels below.
      const uint32_t side = 1u << (2 * level - 1);
      // Rounds the tile's row down to the corner of its block; for row 13 at level 2 (side 8) this
      // gives 8.
      const uint32_t r = row_of(tile) & ~(side - 1);
      const uint32_t c = column_of(tile) & ~(side - 1);
      // The two corner rows and columns whose 2 x 2 blocks hold the tile.
      for (uint32_t r0 : {r, r - side}) {
        for (uint32_t c0 : {c, c - side}) {
          // At row or column 0, subtracting side wraps the unsigned value to near 2^32, which is
          // above r or c, so that corner is skipped.
          if (r0 > r || c0 > c) continue;  // before the grid's first block
          const uint32_t compound =
              0x80000000u | interleave(r0, c0) | (1u << (level - 1));
          ASSERT_TRUE(contains(parents, compound))
              << "level " << level << " index " << std::hex << compound;
        }
      }
    }
  }
}

TEST_P(Box_Ranges, ParentsHoldEveryIndexWhoseAreaMeetsABoxTile) {
  const Box& b = GetParam();
  expect_parents_cover_box(b.south, b.north, b.west, b.east);
}

// Names each instance after its box so that a failure shows which box it came from.
INSTANTIATE_TEST_SUITE_P(Boxes, Box_Ranges, ::testing::ValuesIn(kBoxes),
                         [](const ::testing::TestParamInfo<Box>& info) {
                           return std::string(info.param.name);
                         });

TEST(Box_Ranges_Random, SmallBoxesCoverExactlyTheirTilesAndParents) {
  // A fixed seed keeps the 200 boxes the same on every run.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> lat(-89.9, 89.9);
  std::uniform_real_distribution<double> lon(-179.9, 179.9);
  // Boxes are at most 0.08 degrees on each side, so each one spans only a few columns and rows.
  std::uniform_real_distribution<double> size(0, 0.08);
  for (int i = 0; i < 200; ++i) {
    const double south = lat(random);
    const double west = lon(random);
    const double north = std::min(90.0, south + size(random));
    double east = west + size(random);
    if (east > 180) east -= 360;
    std::set<uint32_t> covered;
    for (const auto& range : calc_ranges(south, north, west, east))
      for (uint64_t t = range.first; t < range.second; ++t) covered.insert(uint32_t(t));
    ASSERT_EQ(covered, box_tiles(south, north, west, east))
        << south << " " << north << " " << west << " " << east;
    // The parent check is slower, so it runs on every tenth box only, 20 of the 200.
    if (i % 10 == 0) {
      SCOPED_TRACE(::testing::Message() << south << " " << north << " " << west << " " << east);
      expect_parents_cover_box(south, north, west, east);
    }
  }
}

struct Count_Case {
  const char* name;
  double south, north, west, east;
  size_t node_ranges;
  size_t way_ranges;
};

class Range_Counts : public ::testing::TestWithParam<Count_Case> {};

// Pins the number of node ranges and of merged way ranges for three boxes. A change in how ranges
// are split or merged shows up here first.
TEST_P(Range_Counts, MatchWorkedExamples) {
  const Count_Case& c = GetParam();
  const Ranges32 nodes = get_ranges_32(c.south, c.north, c.west, c.east);
  EXPECT_EQ(nodes.size(), c.node_ranges);
  EXPECT_EQ(calc_parents(nodes).size(), c.way_ranges);
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, Range_Counts,
                         ::testing::Values(Count_Case{"Point", 0, 0, 0, 0, 1, 29},
                                           Count_Case{"Small", 50, 50.01, 7, 7.01, 3, 31},
                                           Count_Case{"TenthDegree", 50, 50.1, 7, 7.1, 41, 69}),
                         [](const ::testing::TestParamInfo<Count_Case>& info) {
                           return std::string(info.param.name);
                         });

TEST(Calc_Ranges, PointBoxIsTheOneTileOfThePosition) {
  const uint32_t t = tile_index(0, 0);
  EXPECT_THAT(calc_ranges(0, 0, 0, 0), ::testing::ElementsAre(std::make_pair(t, t + 1)));

  const Ranges31 parents = calc_parents(get_ranges_32(0, 0, 0, 0));
  // The point's single tile still yields 29 merged way ranges, made up of the world index and the
  // compound indexes around the tile at each level.
  ASSERT_EQ(parents.size(), 29u);
  // Compound indexes sort before plain ones in way index order, so the world index opens the set.
  EXPECT_EQ(*parents.begin(), std::make_pair(Uint31_Index(kWorld), Uint31_Index(kWorld + 1)));
  // The level 1 compound index of the tile's 2 x 2 block joins the tile.
  const uint32_t level1 = 0x80000000u | (t & 0x7ffffffcu) | 1u;
  EXPECT_EQ(*parents.rbegin(), std::make_pair(Uint31_Index(level1), Uint31_Index(t + 1)));
}

TEST(Calc_Ranges, SmallBoxGivesOneSquareAndTwoTouchingSingleTiles) {
  const auto ranges = calc_ranges(50, 50.01, 7, 7.01);
  // For this box: one aligned 4-tile square, followed by two single tiles.
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0].second - ranges[0].first, 4u);
  EXPECT_EQ(ranges[1].second - ranges[1].first, 1u);
  EXPECT_EQ(ranges[2].second - ranges[2].first, 1u);
  // The two single tiles touch, yet they stay separate entries in the result.
  EXPECT_EQ(ranges[1].second, ranges[2].first);
}

// Column of the first range of a part, as a signed fixed-point longitude start.
int32_t first_column_start(const std::pair<uint32_t, uint32_t>& range) {
  // Shifts the column back into the upper 16 bits and flips the top bit, turning the stored
  // unsigned value into a signed longitude start; a stored 0x80000000 gives 0.
  const uint32_t stored = column_of(range.first) << 16;
  return static_cast<int32_t>(stored ^ 0x80000000u);
}

TEST(Calc_Ranges, BoxAcrossZeroGivesTheEasternPartFirst) {
  const auto ranges = calc_ranges(0, 0, -1, 1);
  ASSERT_FALSE(ranges.empty());
  // The eastern part, whose first column starts at signed 0, comes first, and the western part
  // comes last.
  EXPECT_EQ(first_column_start(ranges.front()), 0);
  EXPECT_LT(first_column_start(ranges.back()), 0);
}

TEST(Calc_Ranges, BoxAcrossAntimeridianGivesTheWesternStretchFirst) {
  const auto ranges = calc_ranges(0, 0, 179, -179);
  ASSERT_FALSE(ranges.empty());
  // The first range lies in the column that holds 179, which starts no more than one column width
  // of 65536 below 179 * 10000000.
  EXPECT_GE(first_column_start(ranges.front()), 179 * 10000000 - 65536);
  // The last range ends in the column that holds -179, converted to its stored form the same way
  // first_column_start reverses it.
  EXPECT_EQ(column_of(ranges.back().second - 1) << 16,
            (static_cast<uint32_t>(ilon(-179)) & 0xffff0000u) ^ 0x80000000u);
  // The eastern stretch starts at the column of -180.
  bool has_minus_180 = false;
  for (const auto& range : ranges)
    has_minus_180 |= (column_of(range.first) << 16) == (0x94b60000u ^ 0x80000000u);
  EXPECT_TRUE(has_minus_180);
}

TEST(Calc_Ranges, WestBoundRoundingToZeroStaysInTheEasternHalf) {
  // The tiny negative west bound must round into the column at 0 rather than into the column just
  // west of it.
  for (const auto& range : calc_ranges(0, 0, -0.00000001, 0.01))
    EXPECT_GE(first_column_start(range), 0);
}

TEST(Calc_Ranges, InvalidBoxesGiveNoRanges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each box is rejected: south above north, a bound outside the valid range, a NaN, or values far
  // too large to convert.
  const Box invalid[] = {{"SouthAboveNorth", 1, 0, 0, 0},   {"NorthBeyondPole", 0, 91, 0, 0},
                         {"WestOutside", 0, 0, -181, 0},    {"EastOutside", 0, 0, 0, 180.5},
                         {"NanSouth", nan, 0, 0, 0},        {"NanEast", 0, 0, 0, nan},
                         {"Huge", -1e300, 1e300, -1e300, 1e300}};
  for (const Box& b : invalid)
    EXPECT_TRUE(calc_ranges(b.south, b.north, b.west, b.east).empty()) << b.name;
}

TEST(Recursively_Calc_Ranges, InvertedRectangleAddsNothing) {
  std::vector<std::pair<uint32_t, uint32_t>> result;
  // The first call has its first pair inverted and the second call its second pair; neither may
  // append anything.
  recursively_calc_ranges(0x20000000u, 0x10000000u, 0, 0x10000, 1, result);
  recursively_calc_ranges(0, 0x10000, 0x30000, 0x10000, 1, result);
  EXPECT_TRUE(result.empty());
}

TEST(Calc_Parents, EmptyNodeRangesGiveOnlyTheWorld) {
  // With no node ranges, only the world index remains.
  EXPECT_THAT(calc_parents(Ranges32{}),
              ::testing::ElementsAre(std::make_pair(Uint31_Index(kWorld), Uint31_Index(kWorld + 1))));
}

// Node ranges that run to the last tile of the index space, as a search
// reaching a pole gives them: the way ranges must still hold the plain and
// compound indexes of those tiles, although 2^31, the end of the node range,
// sorts first in way index order.
TEST(Calc_Parents, NodeRangesUpToTheLastTileKeepTheirWayIndexes) {
  // Clears the top bit and the low two bits to reach the first tile of the 2 x 2 block, then sets
  // the top bit and the level 1 tag.
  auto level1 = [](uint32_t tile) { return 0x80000000u | (tile & 0x7ffffffcu) | 1u; };
  const uint32_t north_east = tile_index(89.9, 170);
  const uint32_t south_west = tile_index(-89.9, -170);
  const struct {
    const char* what;
    uint32_t first;
    std::vector<uint32_t> held;
  } cases[] = {
      {"every tile", 0,
       {0u, 0x40000000u, 0x7fffffffu, north_east, south_west, level1(north_east),
        level1(south_west)}},
      {"the upper half", 0x40000000u, {0x40000000u, north_east, level1(north_east), 0x7fffffffu}},
      {"the last sixteen tiles", 0x7ffffff0u, {0x7ffffff0u, 0x7fffffffu, level1(0x7ffffff0u)}},
  };
  for (const auto& c : cases) {
    // The single node range ends at 0x80000000, one past the last plain tile.
    const Ranges31 parents = calc_parents({{Uint32_Index(c.first), Uint32_Index(0x80000000u)}});
    EXPECT_TRUE(contains(parents, kWorld)) << c.what;
    for (uint32_t index : c.held)
      EXPECT_TRUE(contains(parents, index)) << c.what << ": " << std::hex << index;
  }
}

TEST(Calc_Parents, RangesAreDisjointAndNotTouchingInIndexOrder) {
  const Ranges31 parents = calc_parents(get_ranges_32(50, 50.1, 7, 7.1));
  for (auto it = parents.begin(), next = std::next(it); next != parents.end(); ++it, ++next) {
    EXPECT_TRUE(it->first < it->second);
    // Strictly less than, because calc_parents merges touching ranges; two ranges where one ends
    // exactly where the next begins would fail here.
    EXPECT_TRUE(it->second < next->first);
  }
}

// The way ranges by their definition: every block's own range and the
// compound indexes blur_index names for it at each level, merged.
Ranges31 parents_block_by_block(const Ranges32& node_ranges) {
  // Side and tag bit for levels 1 to 7. The sides grow by four each level, so each level's square
  // holds sixteen times as many tiles as the one below.
  static const std::pair<uint32_t, uint32_t> kLevels[] = {{2, 0x1},    {8, 0x2},    {32, 0x4},
                                                          {128, 0x8},  {512, 0x10}, {2048, 0x20},
                                                          {8192, 0x40}};
  std::vector<std::pair<Uint32_Index, Uint32_Index>> blocks;
  // Splits each node range into aligned power-of-four blocks, the same pieces calc_parents works
  // on.
  for (const auto& range : node_ranges) add_decomp_range(range, blocks);
  // Starts with the world index, which also keeps all non-empty for the merge below.
  std::vector<std::pair<Uint31_Index, Uint31_Index>> all = {
      {Uint31_Index(kWorld), Uint31_Index(kWorld + 1)}};
  for (const auto& block : blocks) {
    const uint32_t first = block.first.value;
    const uint32_t last = block.second.value - 1;
    // A block's own tiles form a plain way range. An end at or beyond 2^31 is replaced by
    // 0xffffffff.
    all.emplace_back(Uint31_Index(first),
                     Uint31_Index(block.second.value < 0x80000000u ? block.second.value
                                                                   : 0xffffffffu));
    for (const auto& [side, tag] : kLevels) {
      // Clears the bits that address a tile inside a square of side * side tiles. At side 8 it
      // clears the low 6 bits, leaving the corner of the 8 x 8 square, with the top bit kept
      // clear.
      const uint32_t corner_mask = ~(side * side - 1) & 0x7fffffffu;
      blur_index(side, tag, first & corner_mask, last & corner_mask, all);
    }
  }
  // Sorting first lets one pass merge the ranges. A range that overlaps or touches the current one
  // (second == first) extends it; a gap starts a new range.
  std::sort(all.begin(), all.end());
  Ranges31 merged;
  auto current = all.front();
  for (const auto& range : all) {
    if (current.second < range.first) {
      merged.insert(current);
      current = range;
    } else if (current.second < range.second) {
      current.second = range.second;
    }
  }
  merged.insert(current);
  return merged;
}

// Large node ranges leave out the compound indexes that a plain range
// already holds; the merged answer must not change.
TEST(Calc_Parents, LargeAndScatteredRangesGiveTheRangesOfEveryBlock) {
  std::mt19937 random(17);
  std::uniform_int_distribution<uint32_t> any(0, 0xffffffffu);
  Ranges32 scattered;
  for (int i = 0; i < 40; ++i) {
    const uint32_t first = any(random);
    // Lengths shrink with i, so the ranges run from about the whole space down to a few tiles; the
    // end is clamped to 0xffffffff.
    const uint64_t end = std::min<uint64_t>(uint64_t(first) + (any(random) >> (i % 24)) + 1,
                                            0xffffffffu);
    scattered.insert({Uint32_Index(first), Uint32_Index(uint32_t(end))});
  }
  // Boxes that overlap and leave holes: blocks whose neighbours are only
  // partly inside.
  Ranges32 patchwork;
  // Boxes fall inside 40 to 45.5 north and 5 to 10.5 east, so they overlap and leave holes between
  // them.
  std::uniform_real_distribution<double> corner(0, 4);
  std::uniform_real_distribution<double> size(0.01, 1.5);
  for (int i = 0; i < 60; ++i) {
    const double south = 40 + corner(random);
    const double west = 5 + corner(random);
    for (const auto& range : get_ranges_32(south, south + size(random), west, west + size(random)))
      patchwork.insert(range);
  }
  const struct {
    const char* what;
    Ranges32 node_ranges;
  } cases[] = {
      {"ten degrees", get_ranges_32(40, 50, 5, 15)},
      {"thirty by sixty degrees", get_ranges_32(20, 50, -10, 50)},
      {"across the antimeridian", get_ranges_32(-35, 5, 150, -160)},
      {"from the south pole", get_ranges_32(-90, -60, -180, 180)},
      {"to the north pole", get_ranges_32(70, 90, -180, 180)},
      {"touching ranges", {{Uint32_Index(0x10000000u), Uint32_Index(0x10400000u)},
                           {Uint32_Index(0x10400000u), Uint32_Index(0x10400013u)}}},
      {"the rows beyond the world", {{Uint32_Index(0x7fff0000u), Uint32_Index(0x80000000u)},
                                     {Uint32_Index(0x80000000u), Uint32_Index(0x80100000u)}}},
      {"every tile", {{Uint32_Index(0u), Uint32_Index(0x80000000u)}}},
      {"scattered", scattered},
      {"patchwork", patchwork},
  };
  for (const auto& c : cases)
    EXPECT_EQ(calc_parents(c.node_ranges), parents_block_by_block(c.node_ranges)) << c.what;
}

TEST(Add_Decomp_Range, SplitsIntoAlignedPowersOfFour) {
  std::vector<std::pair<Uint32_Index, Uint32_Index>> blocks;
  // From 3 the split takes one tile, since 3 is aligned only to 1. At 4, 8 and 12 it takes 4 tiles
  // each, as none of them is a multiple of 16. At 16 it takes 16. At 32 it takes 4, because a
  // 16-tile block would pass 37. At 36 it takes one tile.
  add_decomp_range({Uint32_Index(3u), Uint32_Index(37u)}, blocks);
  std::vector<std::pair<uint32_t, uint32_t>> plain;
  for (const auto& block : blocks) plain.emplace_back(block.first.value, block.second.value);
  EXPECT_THAT(plain, ::testing::ElementsAre(std::make_pair(3u, 4u), std::make_pair(4u, 8u),
                                            std::make_pair(8u, 12u), std::make_pair(12u, 16u),
                                            std::make_pair(16u, 32u), std::make_pair(32u, 36u),
                                            std::make_pair(36u, 37u)));
}

TEST(Add_Decomp_Range, RangeAtTheTopOfTheIndexSpaceDoesNotWrap) {
  std::vector<std::pair<Uint32_Index, Uint32_Index>> blocks;
  // Fifteen tiles, split as 4 + 4 + 4 + 1 + 1 + 1. The last block must end at 0xffffffff rather
  // than wrap past it.
  add_decomp_range({Uint32_Index(0xfffffff0u), Uint32_Index(0xffffffffu)}, blocks);
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks.back().second.value, 0xffffffffu);
  EXPECT_EQ(blocks.size(), 6u);  // 4 + 4 + 4 + 1 + 1 + 1 tiles
}

std::vector<uint32_t> singles(const std::vector<std::pair<Uint31_Index, Uint31_Index>>& ranges) {
  std::vector<uint32_t> values;
  for (const auto& range : ranges) {
    // Checks that each range is exactly one index long, with the end's top bit cleared; only the
    // starts are kept.
    EXPECT_EQ(range.second.value, (range.first.value + 1) & 0x7fffffffu);
    values.push_back(range.first.value);
  }
  return values;
}

TEST(Blur_Index, WestColumnSouthRowAndCorner) {
  // One level 2 block (side 8) at row 16, column 24.
  const uint32_t block = interleave(16, 24);
  std::vector<std::pair<Uint31_Index, Uint31_Index>> result;
  blur_index(8, 0x2, block, block, result);
  auto compound = [](uint32_t r, uint32_t c) { return 0x80000002u | interleave(r, c); };
  // A block names itself, its west neighbour (column 16), its south neighbour (row 8) and the
  // south-west corner, listed in sorted interleave order.
  EXPECT_THAT(singles(result), ::testing::ElementsAre(compound(8, 16), compound(16, 16),
                                                      compound(8, 24), compound(16, 24)));
}

TEST(Blur_Index, SouthmostRowStartsTheWestColumnAtItselfAndNamesTheWrappedRow) {
  std::vector<std::pair<Uint31_Index, Uint31_Index>> result;
  blur_index(8192, 0x40, interleave(0, 8192), interleave(0, 8192), result);
  auto compound = [](uint32_t r, uint32_t c) { return 0x80000040u | interleave(r, c); };
  // At row 0 the south row wraps to 0x10000 - 8192 = 57344 at the block's own column. The west
  // neighbour stays at row 0, and no south-west corner is named.
  EXPECT_THAT(singles(result), ::testing::ElementsAre(compound(0, 0), compound(0x10000 - 8192, 8192),
                                                      compound(0, 8192)));
}

}  // namespace
