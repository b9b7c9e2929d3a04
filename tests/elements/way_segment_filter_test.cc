/*
 * Checks two things: how tile indexes of a way's points become segment indexes, and how ways kept
 * in an index-keyed map are pruned against a set of index ranges. calc_segment_idxs and
 * segment_idxs turn neighbouring positions into compound indexes, sorted and without repeats.
 * filter_ways_by_ranges edits the map in place. Plain and level 1 entries inside the ranges stay
 * whole. Larger compound entries keep only the ways with a segment in the ranges. Entries outside
 * are emptied but keep their keys. One fixture builds a small box and indexes inside, outside and
 * above it, and every TEST_F shares it.
 */
#include "elements/way_segment_filter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "elements/bbox_ranges.h"
#include "elements/index_arith.h"
#include "storage/element_records.h"
#include "storage/index_types.h"

namespace {

using tessel::coord_detail::interleave;
using Ranges31 = std::set<std::pair<Uint31_Index, Uint31_Index>>;

// Unwraps each index to its raw value so that gmock matchers can compare it with plain unsigned
// literals.
std::vector<uint32_t> values(const std::vector<Uint31_Index>& indexes) {
  std::vector<uint32_t> result;
  for (const Uint31_Index& index : indexes) result.push_back(index.value);
  return result;
}

// An index comes only from a segment whose ends lie in different tiles: no points, one point, or
// two points a ten-thousandth of a degree apart all give an empty result.
TEST(Segment_Idxs, FewerThanTwoPositionsOrOneTileGiveNothing) {
  EXPECT_TRUE(segment_idxs({}).empty());
  EXPECT_TRUE(segment_idxs({encode_coord(50.0, 7.0)}).empty());
  EXPECT_TRUE(segment_idxs({encode_coord(50.0, 7.0), encode_coord(50.0001, 7.0001)}).empty());
}

TEST(Segment_Idxs, NeighbourTilesGiveTheLevel1IndexOfTheSmallerCorner) {
  // Rows 0x1401 and 0x1402 lie in different level 1 blocks: the block of the
  // smaller row names the pair.
  const uint32_t a = interleave(0x1401, 0x46e1);
  const uint32_t b = interleave(0x1402, 0x46e2);
  // The pair is passed in reverse order ({b, a}), so the result does not depend on direction. The
  // expected index ORs the level 1 marker onto the interleave of both coordinates with their
  // lowest bit cleared: 0x1401 becomes 0x1400 and 0x46e1 becomes 0x46e0.
  EXPECT_THAT(values(calc_segment_idxs({b, a})),
              ::testing::ElementsAre(0x80000001u | interleave(0x1400, 0x46e0)));
  // Rows 0x1402 and 0x1403 with one column already share a block, so the expected corner is the
  // smaller tile itself.
  EXPECT_THAT(values(calc_segment_idxs({interleave(0x1402, 0x46e2), interleave(0x1403, 0x46e2)})),
              ::testing::ElementsAre(0x80000001u | interleave(0x1402, 0x46e2)));
}

TEST(Segment_Idxs, SortedWithoutRepeats) {
  const uint32_t a = interleave(0x1401, 0x46e1);
  const uint32_t b = interleave(0x1402, 0x46e2);
  const uint32_t far = interleave(0x1500, 0x46e2);
  // a-b, b-a and a-b again collapse into one index. The jump from b to far (row 0x1500) spans too
  // many rows for a level 1 pair and adds one more, so the result holds two.
  const auto result = calc_segment_idxs({a, b, a, b, far});
  EXPECT_EQ(result.size(), 2u);  // one pair of neighbours, one long segment
  EXPECT_TRUE(std::is_sorted(result.begin(), result.end()));
}

// Builds a way with the given id and coordinates and an empty middle argument; the filter tests
// look only at the id and the geometry.
Way_Skeleton way(uint32_t id, std::vector<Quad_Coord> geometry) {
  return Way_Skeleton(Uint32_Index(id), {}, std::move(geometry));
}

// Lists the ids in stored order, so ElementsAre checks both which ways survive and that their
// order is kept.
std::vector<uint32_t> ids(const std::vector<Way_Skeleton>& ways) {
  std::vector<uint32_t> result;
  for (const Way_Skeleton& w : ways) result.push_back(w.id.value);
  return result;
}

// The box 50..50.01, 7..7.01 and indexes in and around it.
class Way_Range_Filter : public ::testing::Test {
 protected:
  // The range set every fixture test filters against. inside_tile falls in it; outside_tile, at
  // 51, 8, does not.
  const Ranges31 ranges = calc_parents(get_ranges_32(50, 50.01, 7, 7.01));
  const uint32_t inside_tile = tile_index(50.005, 7.005);
  const uint32_t outside_tile = tile_index(51, 8);
  // Clears the two low bits of the tile and sets the level 1 marker, which names the level 1 block
  // that holds the box's centre.
  const uint32_t level1_inside = 0x80000001u | (inside_tile & 0x7ffffffcu);
  // A level 3 index whose area holds the box.
  const uint32_t level3 = calc_index({tile_index(49.9, 6.9), tile_index(50.1, 7.1)});
  // A segment inside the box and one far from it, both under level3.
  const std::vector<Quad_Coord> crossing = {encode_coord(50.005, 6.99),
                                            encode_coord(50.005, 7.02)};
  // elsewhere lies under level3 but outside the box. crossing runs west to east through the box at
  // latitude 50.005.
  const std::vector<Quad_Coord> elsewhere = {encode_coord(49.91, 6.91),
                                             encode_coord(49.92, 6.92)};
};

// The tests below need level3 to be a compound index above level 1; these asserts fail early if
// calc_index gives something else.
TEST_F(Way_Range_Filter, Level3IndexIsCompoundOfLevelTwoOrMore) {
  ASSERT_EQ(level3 & 0x80000001u, 0x80000000u);
  ASSERT_NE(level3, 0x80000080u);
}

TEST_F(Way_Range_Filter, PlainAndLevel1EntriesInsideStayWhole) {
  std::map<Uint31_Index, std::vector<Way_Skeleton>> ways;
  // Way 2's geometry lies outside the box, yet it is expected to stay: a plain tile inside the
  // ranges keeps every way without looking at geometry.
  ways[Uint31_Index(inside_tile)] = {way(1, {}), way(2, elsewhere)};
  ways[Uint31_Index(level1_inside)] = {way(3, {})};
  filter_ways_by_ranges(ways, ranges);
  EXPECT_THAT(ids(ways[Uint31_Index(inside_tile)]), ::testing::ElementsAre(1u, 2u));
  EXPECT_THAT(ids(ways[Uint31_Index(level1_inside)]), ::testing::ElementsAre(3u));
}

TEST_F(Way_Range_Filter, LargerCompoundEntriesKeepOnlyWaysWithASegmentInTheRanges) {
  std::map<Uint31_Index, std::vector<Way_Skeleton>> ways;
  // Only way 5 has a segment in the box. Way 4 lies elsewhere, way 6 has no points, and way 7
  // repeats a single point, so it has no segment to test.
  ways[Uint31_Index(level3)] = {way(4, elsewhere), way(5, crossing), way(6, {}),
                                way(7, {crossing[0], crossing[0]})};
  filter_ways_by_ranges(ways, ranges);
  EXPECT_THAT(ids(ways[Uint31_Index(level3)]), ::testing::ElementsAre(5u));
}

TEST_F(Way_Range_Filter, EntriesOutsideTheRangesAreEmptiedNotRemoved) {
  std::map<Uint31_Index, std::vector<Way_Skeleton>> ways;
  // These keys sit before, between and after the ranges, so the filter's position in the range set
  // is checked at all three places.
  ways[Uint31_Index(0x10u)] = {way(8, {})};            // before the first range
  ways[Uint31_Index(outside_tile)] = {way(9, {})};     // between ranges
  ways[Uint31_Index(0x7ffffff0u)] = {way(10, {})};     // after the last range
  ways[Uint31_Index(inside_tile)] = {way(11, {})};
  filter_ways_by_ranges(ways, ranges);
  // The size check shows that filtered-out keys remain in the map with empty vectors rather than
  // being erased.
  ASSERT_EQ(ways.size(), 4u);
  EXPECT_TRUE(ways[Uint31_Index(0x10u)].empty());
  EXPECT_TRUE(ways[Uint31_Index(outside_tile)].empty());
  EXPECT_TRUE(ways[Uint31_Index(0x7ffffff0u)].empty());
  EXPECT_THAT(ids(ways[Uint31_Index(inside_tile)]), ::testing::ElementsAre(11u));
}

TEST_F(Way_Range_Filter, EmptyRangesEmptyEveryEntry) {
  std::map<Uint31_Index, std::vector<Way_Skeleton>> ways;
  ways[Uint31_Index(inside_tile)] = {way(1, {})};
  // With no ranges at all, nothing can match, so every entry is emptied and the key is still kept.
  filter_ways_by_ranges(ways, Ranges31{});
  ASSERT_EQ(ways.size(), 1u);
  EXPECT_TRUE(ways.begin()->second.empty());
}

TEST_F(Way_Range_Filter, HistoricVersionsAreTestedByTheirWayPart) {
  std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>> ways;
  // The Attic wrapper is filtered by the way it wraps. The surviving element must still carry its
  // own timestamp, 200.
  ways[Uint31_Index(level3)] = {Attic<Way_Skeleton>(way(4, elsewhere), 100),
                                Attic<Way_Skeleton>(way(5, crossing), 200)};
  ways[Uint31_Index(outside_tile)] = {Attic<Way_Skeleton>(way(9, {}), 300)};
  filter_ways_by_ranges(ways, ranges);
  ASSERT_EQ(ways[Uint31_Index(level3)].size(), 1u);
  EXPECT_EQ(ways[Uint31_Index(level3)][0].id.value, 5u);
  EXPECT_EQ(ways[Uint31_Index(level3)][0].timestamp, 200u);
  EXPECT_TRUE(ways[Uint31_Index(outside_tile)].empty());
}

TEST_F(Way_Range_Filter, WaysUnderSeveralCompoundEntriesShareOneForwardCursor) {
  // Two compound entries in ascending order, each with a way through the box.
  const uint32_t level2 = calc_index({tile_index(50.0, 6.99), tile_index(50.02, 7.02)});
  ASSERT_EQ(level2 & 0x80000001u, 0x80000000u);
  std::map<Uint31_Index, std::vector<Way_Skeleton>> ways;
  ways[Uint31_Index(level3)] = {way(1, crossing)};
  ways[Uint31_Index(level2)] = {way(2, crossing), way(3, {})};
  // Both entries must keep their crossing way, so the one forward pass over the ranges must not
  // move past the box while handling the first entry.
  filter_ways_by_ranges(ways, ranges);
  EXPECT_THAT(ids(ways[Uint31_Index(level3)]), ::testing::ElementsAre(1u));
  EXPECT_THAT(ids(ways[Uint31_Index(level2)]), ::testing::ElementsAre(2u));
}

}  // namespace
