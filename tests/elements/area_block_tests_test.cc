// The point, segment, midpoint and relation tests against outline pieces
// stored as area blocks.

#include "elements/area_block_tests.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "elements/id_sorted_lists.h"

namespace {

// South-west corner of the block all fixtures lie in.
constexpr uint32_t LAT0 = 963u << 20;
// Both corner values are whole multiples of 2^20. LAT0 is 963 · 2^20 = 1009778688 and LON0 is 190
// · 2^20 = 199229440. The fixture offsets below stay under 100 units from this corner.
constexpr int32_t LON0 = 190 << 20;

// The XOR flips the sign bit of the longitude, which turns the signed value into the unsigned form
// that encode_coord takes.
Quad_Coord at(uint32_t dlat, uint32_t dlon) {
  return encode_coord(LAT0 + dlat, (uint32_t(LON0) + dlon) ^ 0x80000000u);
}
// BLOCK is the corner's upper word with its low byte cleared. block() stores exactly that low byte
// with each point, so BLOCK together with a stored point gives back the full coordinate.
const uint32_t BLOCK = at(0, 0).upper_word & 0xFFFFFF00u;

// An area block through the offsets (latitude, longitude) from the corner.
Area_Block block(const std::vector<std::pair<uint32_t, uint32_t>>& offsets) {
  Area_Block result;
  for (const auto& [dlat, dlon] : offsets) {
    const Quad_Coord c = at(dlat, dlon);
    // Each stored point puts the low byte of the upper word into bits 32 to 39, above the 32-bit
    // lower word. The rest of the upper word is passed separately as the block index, which is why
    // check_area_block receives BLOCK.
    result.points.push_back(uint64_t(c.upper_word & 0xFFu) << 32 | c.lower_word);
  }
  return result;
}

// The outline is closed by repeating its first point. Its four edges, two along the parallels at
// offsets 10 and 90 and two along meridians, are therefore all segments of one block.
const Area_Block square = block({{10, 10}, {10, 90}, {90, 90}, {90, 10}, {10, 10}});

// Each case places a point against an outline block. The cases expect 1 whenever the point lies on
// the outline, including block points, segment ends and meridian segments, and 6 or 0 elsewhere.
// Blocks with fewer than two points hold no segment and expect 0.
TEST(CheckAreaBlock, GivesTheParityContributionOrTheBorder) {
  struct Case {
    const char* what;
    Area_Block outline;
    uint32_t dlat, dlon;
    int expected;
  };
  // tip_north rises to the vertex (20, 50) and falls away on the far side, while touching rises to
  // the same vertex and turns back west. The point (50, 50) is directly north of that vertex, and
  // the cases expect 6 for the first outline and 0 for the second.
  const Area_Block tip_north = block({{10, 10}, {20, 50}, {10, 90}});
  const Area_Block touching = block({{10, 10}, {20, 50}, {10, 20}});
  const std::vector<Case> cases = {
      {"on a block point", square, 10, 10, 1},
      {"on a segment", square, 10, 50, 1},
      {"on a meridian segment", square, 50, 90, 1},
      {"on a meridian segment's end", square, 90, 10, 1},
      {"inside", square, 50, 50, 6},
      {"north of everything", square, 95, 50, 0},
      {"south of everything", square, 5, 50, 0},
      {"east of everything", square, 50, 95, 0},
      {"north of a vertex the outline passes", tip_north, 50, 50, 6},
      {"north of a vertex the outline only touches", touching, 50, 50, 0},
      {"single point", block({{10, 10}}), 10, 10, 0},
      {"no point", block({}), 10, 10, 0},
  };
  for (const Case& c : cases) {
    const Quad_Coord p = at(c.dlat, c.dlon);
    // The point goes in as a decoded latitude and a signed longitude, which undoes the sign-bit
    // flip in at(). The outline goes in as stored points together with BLOCK.
    EXPECT_EQ(check_area_block(BLOCK, c.outline, decode_ilat(p),
                               int32_t(decode_ulon(p) ^ 0x80000000u)),
              c.expected)
        << c.what;
  }
}

// Every case lists the first segment with its west end first, while the second segment may run
// either way. Crossings expect 8, collinear overlap expects 1, and a meeting only at an end point
// expects 0. A meridian segment from (6, 5) to (10, 5) also expects 0, because the first segment
// is at latitude 5 where its longitude is 5.
TEST(OrderedAIntersectsInner, CrossingsParallelsAndSharedEnds) {
  struct Case {
    const char* what;
    uint32_t a_lat, a_lon, b_lat, b_lon, c_lat, c_lon, d_lat, d_lon;
    int expected;
  };
  const std::vector<Case> cases = {
      {"cross in the middle", 0, 0, 10, 10, 10, 0, 0, 10, 8},
      {"second runs east to west", 0, 0, 10, 10, 0, 10, 10, 0, 8},
      {"second's west end south of the first's", 5, 0, 5, 10, 0, 2, 10, 8, 8},
      {"meet only at a shared end", 0, 0, 10, 10, 20, 0, 10, 10, 0},
      {"meet at the first's west end", 10, 0, 20, 10, 10, 0, 0, 10, 0},
      {"collinear overlap", 0, 0, 10, 10, 5, 5, 15, 15, 1},
      {"parallel apart", 0, 0, 10, 10, 5, 0, 15, 10, 0},
      {"second along a meridian through", 0, 0, 10, 10, 0, 5, 10, 5, 8},
      {"second along a meridian, missing", 0, 0, 10, 10, 6, 5, 10, 5, 0},
      {"no common longitudes", 0, 0, 10, 10, 0, 20, 10, 30, 0},
  };
  // Adding 0x80000000 wraps modulo 2^32, so it flips the top bit just like the XOR in at(); this
  // gives the unsigned longitudes.
  for (const Case& c : cases)
    EXPECT_EQ(ordered_a_intersects_inner(c.a_lat, c.a_lon + 0x80000000u, c.b_lat,
                                         c.b_lon + 0x80000000u, c.c_lat, c.c_lon + 0x80000000u,
                                         c.d_lat, c.d_lon + 0x80000000u),
              c.expected)
        << c.what;
}

// The cases expect the same codes as for single segment pairs. The result is 8 when a segment of
// one block crosses one of the other, 1 for overlap along one line, and 0 when the ways only meet
// at an end or vertex. Either block having fewer than two points also gives 0.
TEST(IntersectsInner, FirstDecidingSegmentPairOfTwoBlocks) {
  struct Case {
    const char* what;
    Area_Block first, second;
    int expected;
  };
  const std::vector<Case> cases = {
      {"crossing polylines", block({{0, 0}, {20, 20}, {40, 0}}), block({{30, 0}, {30, 40}}), 8},
      {"apart", block({{0, 0}, {20, 20}}), block({{30, 0}, {30, 40}}), 0},
      {"meridian way through a segment", block({{0, 50}, {100, 50}}), block({{50, 0}, {50, 100}}),
       8},
      {"meridian way reaching an area vertex", block({{0, 50}, {50, 50}}),
       block({{50, 50}, {60, 100}}), 0},
      {"overlap along one meridian", block({{0, 50}, {60, 50}}), block({{40, 50}, {90, 50}}), 1},
      {"end to end along one meridian", block({{0, 50}, {40, 50}}), block({{40, 50}, {90, 50}}),
       0},
      {"collinear overlap", block({{0, 0}, {10, 10}}), block({{5, 5}, {15, 15}}), 1},
      {"first has one point", block({{30, 20}}), block({{30, 0}, {30, 40}}), 0},
      {"second has no point", block({{0, 0}, {20, 20}}), block({}), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(intersects_inner(c.first, c.second), c.expected) << c.what;
}

// has_inner_points tests the midpoints of the first block's segments against the square and folds
// each answer into state in place. Starting from 0, one inside midpoint gives 6 and a second one
// brings it back to 0. A start of 6 with one inside midpoint also ends at 0, so state can be
// carried from block to block.
TEST(HasInnerPoints, FoldsTheMidpointAnswersIntoOneState) {
  struct Case {
    const char* what;
    Area_Block first;
    int start, expected;
  };
  const std::vector<Case> cases = {
      {"midpoint inside", block({{50, 20}, {50, 80}}), 0, 6},
      {"midpoint outside", block({{95, 20}, {95, 80}}), 0, 0},
      {"midpoint on the outline", block({{10, 20}, {10, 80}}), 0, 1},
      {"two midpoints inside cancel", block({{50, 20}, {50, 80}, {60, 20}}), 0, 0},
      {"carries the state of earlier blocks", block({{50, 20}, {50, 80}}), 6, 0},
  };
  for (const Case& c : cases) {
    int state = c.start;
    has_inner_points(c.first, square, state);
    EXPECT_EQ(state, c.expected) << c.what;
  }
}

// as<Relation> turns a built Relation_Skeleton into the element type under test, either a plain
// copy or an Attic stamped 100. This lets one test body cover both current and historic relations.
template <typename Relation>
Relation as(const Relation_Skeleton& relation);
template <>
Relation_Skeleton as(const Relation_Skeleton& relation) { return relation; }
template <>
Attic<Relation_Skeleton> as(const Relation_Skeleton& relation) { return {relation, 100}; }

template <typename Relation>
void keeps_relations_with_a_listed_node_or_way_member() {
  // The listed members are node ids 5 and 3 and way id 8. The relations reuse 5 and 8 under the
  // wrong member kind, which shows that both the id and the kind must match.
  const std::vector<Node_Skeleton> nodes = {Node_Skeleton(Uint64(5u), 0),
                                            Node_Skeleton(Uint64(3u), 0)};
  std::vector<Way_Skeleton> ways = {Way_Skeleton(Uint32_Index(8u))};
  std::vector<std::pair<Uint32_Index, const Node_Skeleton*>> nodes_by_id;
  for (const Node_Skeleton& node : nodes) nodes_by_id.emplace_back(Uint32_Index(0u), &node);
  // The pairs are put into node id order before the call. The pointers refer into nodes, which
  // stays unchanged for the whole test.
  std::sort(nodes_by_id.begin(), nodes_by_id.end(), Order_By_Node_Id());
  const std::vector<std::pair<Uint31_Index, const Way_Skeleton*>> ways_by_id = {
      {Uint31_Index(0u), &ways[0]}};

  auto relation = [](uint32_t id, std::vector<Relation_Entry> members) {
    Relation_Skeleton result{Uint32_Index(id)};
    result.members = std::move(members);
    return as<Relation>(result);
  };
  std::map<Uint31_Index, std::vector<Relation>> relations;
  // Relation 1 is kept through node 3 despite the unlisted way 9, and relation 3 is kept through
  // way 8. Relation 2 names 5 only as a relation and relation 4 names 8 only as a node, so both
  // are dropped, as is the memberless relation 5.
  relations[Uint31_Index(1u)] = {
      relation(1, {Relation_Entry(Uint64(9u), Relation_Entry::WAY, 0),
                   Relation_Entry(Uint64(3u), Relation_Entry::NODE, 0)}),
      relation(2, {Relation_Entry(Uint64(5u), Relation_Entry::RELATION, 0)}),
      relation(3, {Relation_Entry(Uint64(1u), Relation_Entry::NODE, 0),
                   Relation_Entry(Uint64(8u), Relation_Entry::WAY, 0)}),
      relation(4, {Relation_Entry(Uint64(8u), Relation_Entry::NODE, 0)})};
  relations[Uint31_Index(2u)] = {relation(5, {})};
  filter_relations_expensive(nodes_by_id, ways_by_id, relations);

  // Emptying every relation under index 2 leaves that map entry in place, holding an empty vector.
  ASSERT_EQ(relations.size(), 2u) << "emptied entries stay";
  std::vector<uint32_t> kept;
  for (const Relation& r : relations[Uint31_Index(1u)]) kept.push_back(r.id.value);
  EXPECT_EQ(kept, (std::vector<uint32_t>{1, 3}));
  EXPECT_TRUE(relations[Uint31_Index(2u)].empty());
}

TEST(FilterRelationsExpensive, KeepsRelationsWithAListedNodeOrWayMember) {
  keeps_relations_with_a_listed_node_or_way_member<Relation_Skeleton>();
}

TEST(FilterRelationsExpensive, HistoricRelationsAlike) {
  keeps_relations_with_a_listed_node_or_way_member<Attic<Relation_Skeleton>>();
}

}  // namespace
