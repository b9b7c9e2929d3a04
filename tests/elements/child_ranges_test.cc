/*
 * Checks how way index parents expand into their children (calc_children) and into node tile
 * ranges (calc_node_children_ranges). The test parents are compound indexes at levels 1 to 3,
 * built from a top bit, a level tag bit and an interleaved row and column away from the grid's
 * edges, plus plain tiles. The count cases show how the number of children grows per level and
 * that duplicates and contained parents add nothing. The remaining tests check that every child
 * stays in its parent's area and maps back to it through calc_index, and that node ranges cover
 * exactly the plain children.
 */
#include "elements/child_ranges.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "elements/index_arith.h"
#include "storage/index_types.h"

namespace {

using tessel::coord_detail::compact;
using tessel::coord_detail::interleave;

// A level 1 (side 2) and a level 2 (side 8) compound index away from the
// grid's edges.
const uint32_t kRow = 0x1400;
const uint32_t kColumn = 0x46e0;
const uint32_t kLevel1 = 0x80000001u | interleave(kRow, kColumn);
const uint32_t kLevel2 = 0x80000002u | interleave(kRow, kColumn);
// The level 3 tag bit is 0x4.
const uint32_t kLevel3 = 0x80000004u | interleave(kRow, kColumn);

// Unwraps index values so gmock matchers can compare them with plain integers.
std::vector<uint32_t> values(const std::vector<Uint31_Index>& indexes) {
  std::vector<uint32_t> result;
  for (const Uint31_Index& index : indexes) result.push_back(index.value);
  return result;
}

std::vector<std::pair<uint32_t, uint32_t>> values(
    const std::set<std::pair<Uint32_Index, Uint32_Index>>& ranges) {
  std::vector<std::pair<uint32_t, uint32_t>> result;
  for (const auto& range : ranges) result.emplace_back(range.first.value, range.second.value);
  return result;
}

struct Children_Count {
  const char* name;
  std::vector<uint32_t> parents;
  size_t count;
};

class Children_Counts : public ::testing::TestWithParam<Children_Count> {};

TEST_P(Children_Counts, GrowWithTheSquareOfTheArea) {
  EXPECT_EQ(calc_children(GetParam().parents).size(), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, Children_Counts,
    ::testing::Values(Children_Count{"Plain", {0x12345600}, 1},
                      Children_Count{"Level1", {kLevel1}, 17},
                      Children_Count{"Level2", {kLevel2}, 306},
                      Children_Count{"Level3", {kLevel3}, 5107},
                      Children_Count{"SeveralTagBitsReadAsLevel1", {kLevel1 | 0x2}, 17},
                      Children_Count{"RepeatedParent", {kLevel1, kLevel1}, 17},
                      Children_Count{"PlainInsideCompound", {interleave(kRow + 1, kColumn), kLevel1},
                                     17},
                      Children_Count{"Empty", {}, 0}),
    [](const ::testing::TestParamInfo<Children_Count>& info) {
      return std::string(info.param.name);
    });

TEST(Calc_Children, PlainParentIsItsOwnChild) {
  EXPECT_THAT(values(calc_children({0x12345600})), ::testing::ElementsAre(0x12345600u));
}

TEST(Calc_Children, Level2HoldsItselfFortyNineLevel1IndexesAndItsTiles) {
  const auto children = calc_children({kLevel2});
  EXPECT_TRUE(std::is_sorted(children.begin(), children.end()));
  size_t level1 = 0, level2 = 0, tiles = 0;
  for (const Uint31_Index& child : children) {
    // A plain tile has no top bit and must lie in the 16 x 16 square that starts at kRow, kColumn.
    if (!(child.value & 0x80000000u)) {
      ++tiles;
      EXPECT_GE(compact(child.value, 1), kRow);
      EXPECT_LT(compact(child.value, 1), kRow + 16);
      EXPECT_GE(compact(child.value, 0), kColumn);
      EXPECT_LT(compact(child.value, 0), kColumn + 16);
    } else if (child.value & 1u) {
      ++level1;
    } else {
      EXPECT_EQ(child.value, kLevel2);
      ++level2;
    }
  }
  EXPECT_EQ(level1, 49u);
  EXPECT_EQ(level2, 1u);
  EXPECT_EQ(tiles, 256u);
}

TEST(Calc_Children, EveryChildMapsBackIntoTheParent) {
  // A child's own enclosing index, taken with the parent's tiles, is never
  // coarser than the parent.
  for (const Uint31_Index& child : calc_children({kLevel2})) {
    // calc_index over the child and the parent together gives back the parent.
    EXPECT_EQ(calc_index({child.value, kLevel2}), kLevel2) << std::hex << child.value;
  }
}

TEST(Calc_Children, ParentAtTheSouthWestCornerOfTheGrid) {
  // Coarser levels must not wrap around below row or column 0.
  EXPECT_EQ(calc_children({0x80000001u}).size(), 17u);
  EXPECT_EQ(calc_children({0x80000002u}).size(), 306u);
}

TEST(Calc_Node_Children_Ranges, Level1GivesItsFourQuarters) {
  // The first tile of the level 1 block, with the top and tag bits cleared. Its 16 tiles come out
  // as four aligned ranges of 4.
  const uint32_t c = kLevel1 & 0x7ffffffcu;
  EXPECT_THAT(values(calc_node_children_ranges({kLevel1})),
              ::testing::ElementsAre(std::make_pair(c, c + 4), std::make_pair(c + 4, c + 8),
                                     std::make_pair(c + 8, c + 12),
                                     std::make_pair(c + 12, c + 16)));
}

TEST(Calc_Node_Children_Ranges, PlainParentInsideSplitsAQuarter) {
  const uint32_t c = kLevel1 & 0x7ffffffcu;
  // The plain parent c + 4 lies inside the level 1 area, so the quarter [c + 4, c + 8) splits at c
  // + 5 instead of gaining a duplicate.
  EXPECT_THAT(values(calc_node_children_ranges({kLevel1, c + 4})),
              ::testing::ElementsAre(std::make_pair(c, c + 4), std::make_pair(c + 4, c + 5),
                                     std::make_pair(c + 5, c + 8), std::make_pair(c + 8, c + 12),
                                     std::make_pair(c + 12, c + 16)));
}

TEST(Calc_Node_Children_Ranges, RepeatedPlainParentGivesOneRange) {
  EXPECT_THAT(values(calc_node_children_ranges({0x100, 0x100, 0x100})),
              ::testing::ElementsAre(std::make_pair(0x100u, 0x101u)));
}

TEST(Calc_Node_Children_Ranges, RangesCoverExactlyTheTilesOfTheChildren) {
  const std::vector<uint32_t> parents = {kLevel2, kLevel1, 0x12345600};
  std::set<uint32_t> from_ranges;
  for (const auto& range : calc_node_children_ranges(parents)) {
    ASSERT_LT(range.first.value, range.second.value);
    // A tile that appears twice would mean two ranges overlap.
    for (uint32_t t = range.first.value; t < range.second.value; ++t)
      EXPECT_TRUE(from_ranges.insert(t).second);
  }
  std::set<uint32_t> tiles;
  for (const Uint31_Index& child : calc_children(parents))
    if (!(child.value & 0x80000000u)) tiles.insert(child.value);
  // The ranges must cover exactly the plain children that calc_children lists.
  EXPECT_EQ(from_ranges, tiles);
}

}  // namespace
