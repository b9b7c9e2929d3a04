// Range sets of a query: intersections with each other and with the blocks
// of coarse indexes, and the range that holds one index.

#include <gtest/gtest.h>

#include <vector>

#include "query/tags/index_ranges.h"

namespace {

using R32 = Index_Ranges<Uint32_Index>;
using R31 = Index_Ranges<Uint31_Index>;

// Each pair is a half-open range [a, b): touching ranges share nothing, and one index i is the
// range [i, i+1).
R32 r32(std::vector<std::pair<uint32_t, uint32_t>> pairs) {
  R32 result;
  for (auto [a, b] : pairs) result.insert({Uint32_Index(a), Uint32_Index(b)});
  return result;
}
R31 r31(std::vector<std::pair<uint32_t, uint32_t>> pairs) {
  R31 result;
  for (auto [a, b] : pairs) result.insert({Uint31_Index(a), Uint31_Index(b)});
  return result;
}

// Disjoint and touching ranges give an empty set, equal sets give themselves, and overlaps are
// clipped; swapping the arguments does not change the result.
TEST(Intersect_Ranges, two_sets) {
  struct Case {
    R32 a, b, expected;
  };
  const Case cases[] = {
      {r32({{0, 10}}), r32({{20, 30}}), r32({})},
      {r32({{0, 10}}), r32({{10, 20}}), r32({})},  // touching ranges share nothing
      {r32({{0, 10}, {20, 30}}), r32({{0, 10}, {20, 30}}), r32({{0, 10}, {20, 30}})},
      {r32({{0, 100}}), r32({{5, 10}, {50, 200}}), r32({{5, 10}, {50, 100}})},
      {r32({{5, 10}, {50, 200}}), r32({{0, 100}}), r32({{5, 10}, {50, 100}})},
  };
  for (const Case& c : cases) EXPECT_EQ(intersect_ranges(c.a, c.b), c.expected);
}

// Each coarse value stands for a block of 0x100 indexes starting there: 0x500 covers [0x500,
// 0x600).
TEST(Intersect_Ranges, with_coarse_blocks) {
  {
    // Narrow ranges stay as they are and the list keeps its order.
    std::vector<Uint32_Index> coarse = {Uint32_Index(0x500u), Uint32_Index(0x100u)};
    // [0x150, 0x160) lies inside the block of 0x100 and is returned unchanged.
    EXPECT_EQ(intersect_ranges(r32({{0x150, 0x160}}), coarse), r32({{0x150, 0x160}}));
    EXPECT_EQ(coarse[0].value, 0x500u);
  }
  {
    std::vector<Uint32_Index> coarse = {Uint32_Index(0x500u), Uint32_Index(0x100u)};
    // A wide range is cut to the blocks, and afterwards coarse[0] is 0x100, so on this path the
    // vector is sorted in place.
    EXPECT_EQ(intersect_ranges(r32({{0, 0x10000}}), coarse), r32({{0x100, 0x200}, {0x500, 0x600}}));
    EXPECT_EQ(coarse[0].value, 0x100u);
  }
  {
    // The last block ends at the top of the index space, not at index 0.
    std::vector<Uint32_Index> coarse = {Uint32_Index(0xffffff00u)};
    EXPECT_EQ(intersect_ranges(r32({{0, 0xffffffffu}}), coarse), r32({{0xffffff00u, 0xffffffffu}}));
  }
  {
    // The result lists 0x80000100 before 0x7fffff00, which matches the index order used in the
    // single-range test below. The block of 0x7fffff00 ends at 0x7fffffff instead of reaching
    // 0x80000000.
    std::vector<Uint31_Index> coarse = {Uint31_Index(0x7fffff00u), Uint31_Index(0x80000100u)};
    EXPECT_EQ(intersect_ranges(r31({{0, 0xffffffffu}}), coarse),
              r31({{0x80000100u, 0x80000200u}, {0x7fffff00u, 0x7fffffffu}}));
  }
}

// single_index_range(0x1234) is [0x1234, 0x1235), which lies in the block [0x1200, 0x1300), so the
// intersection leaves it as it is.
TEST(Intersect_Ranges, one_index_range_and_its_block) {
  std::vector<Uint32_Index> coarse = {Uint32_Index(0x1200u)};
  R32 one;
  one.insert(single_index_range(Uint32_Index(0x1234u)));
  EXPECT_EQ(one, r32({{0x1234, 0x1235}}));
  EXPECT_EQ(intersect_ranges(one, coarse), one);
}

// Each range must start at or below the value and end above it, while the next index in order must
// not be below its end. That next index is value | 0x80000000 when the high bit is clear, and the
// low bits plus 1 when it is set: 0x100 is followed by 0x80000100, which is followed by 0x101.
TEST(Single_Index_Range, holds_exactly_the_index_in_index_order) {
  for (uint32_t value : {0x100u, 0x80000100u, 0x7fffffffu}) {
    const auto range = single_index_range(Uint31_Index(value));
    EXPECT_FALSE(Uint31_Index(value) < range.first);
    EXPECT_TRUE(Uint31_Index(value) < range.second);
    // The neighbours in index order are outside.
    const Uint31_Index next = (value & 0x80000000u) ? Uint31_Index((value & 0x7fffffffu) + 1)
                                                     : Uint31_Index(value | 0x80000000u);
    EXPECT_FALSE(next < range.second) << std::hex << value;
  }
}

// Keys holding an empty vector are erased and the others stay; a map with only empty entries ends
// up empty.
TEST(Clear_Empty_Indices, drops_only_empty_entries) {
  std::map<Uint32_Index, std::vector<int>> items = {
      {Uint32_Index(1u), {}}, {Uint32_Index(2u), {5}}, {Uint32_Index(3u), {}}};
  clear_empty_indices(items);
  EXPECT_EQ(items, (std::map<Uint32_Index, std::vector<int>>{{Uint32_Index(2u), {5}}}));
  std::map<Uint32_Index, std::vector<int>> empty_only = {{Uint32_Index(1u), {}}};
  clear_empty_indices(empty_only);
  EXPECT_TRUE(empty_only.empty());
}

}  // namespace
