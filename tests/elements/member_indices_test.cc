// Where members are looked for: node index ranges and way and relation
// index lists from the relations' and ways' own indexes, their stored
// index lists and positions, and the id-to-index maps; the nodes read
// with given ids and ranges; role ids by name.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "elements/child_ranges.h"
#include "elements/member_indices.h"
#include "elements/member_maps.h"
#include "elements/relation_member_roles.h"
#include "tests/elements/member_database.h"

namespace {

using namespace tessel::members;

// Checks where member lookups are pointed on the Member_Database fixture: node index ranges, way
// and relation index lists, the id-to-index lookups, the paired current and historic node read,
// and role ids by name. The suite builds the database and its current Set once, and records the
// tiles of nodes 1, 4, 3 and 5 as tile_a, tile_b, tile_c and tile_f, which every test reads. SetUp
// resets the manager's date to NOW before each test, because some tests move the shared manager to
// Member_Database::between() and that date would otherwise leak into later tests. index_of_way and
// index_of_relation find an element's index by filtering the current set with only. tiles turns
// each tile number t into the one-tile range [t, t+1).
class Member_Indices : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new Member_Database();
    all = new Set(db->current());
    tile_a = db->tile_of_node(1);
    tile_b = db->tile_of_node(4);
    tile_c = db->tile_of_node(3);
    tile_f = db->tile_of_node(5);
  }
  static void TearDownTestSuite() {
    delete all;
    delete db;
  }
  void SetUp() override { db->rman->set_desired_timestamp(Timestamp::NOW); }

  static Uint31_Index index_of_way(uint32_t id) { return only(all->ways, {id}).begin()->first; }
  static Uint31_Index index_of_relation(uint32_t id) {
    return only(all->relations, {id}).begin()->first;
  }

  static Node_Ranges tiles(std::vector<uint32_t> tiles) {
    Node_Ranges ranges;
    for (uint32_t tile : tiles) ranges.insert({Uint32_Index(tile), Uint32_Index(tile + 1)});
    return ranges;
  }

  static Member_Database* db;
  static Set* all;
  static uint32_t tile_a, tile_b, tile_c, tile_f;
  Named_Statement stmt{"members", 1};
};

// The static members need these out-of-class definitions; they stay null or zero until
// SetUpTestSuite runs.
Member_Database* Member_Indices::db = nullptr;
Set* Member_Indices::all = nullptr;
uint32_t Member_Indices::tile_a = 0;
uint32_t Member_Indices::tile_b = 0;
uint32_t Member_Indices::tile_c = 0;
uint32_t Member_Indices::tile_f = 0;

// Guards the layout the later tests rely on. Ways 10 and 12 sit in single tiles, and ways 11, 14
// and 15 stand under indexes whose 0x80000001 bits come out as 0x80000000. Way 11 has geometry and
// way 15 has none. Relations 20 and 22 stand under indexes whose 0x80000003 bits come out as
// 0x80000000, and relation 23 is in tile C.
TEST_F(Member_Indices, FixtureHasTheIntendedShapes) {
  EXPECT_EQ(index_of_way(10).value, tile_a);
  EXPECT_EQ(index_of_way(12).value, tile_c);
  for (uint32_t way : {11u, 14u, 15u})
    EXPECT_EQ(index_of_way(way).value & 0x80000001u, 0x80000000u) << "w" << way;
  EXPECT_FALSE(only(all->ways, {11}).begin()->second.front().geometry.empty());
  EXPECT_TRUE(only(all->ways, {15}).begin()->second.front().geometry.empty());
  for (uint32_t relation : {20u, 22u})
    EXPECT_EQ(index_of_relation(relation).value & 0x80000003u, 0x80000000u) << "r" << relation;
  EXPECT_EQ(index_of_relation(23).value, tile_c);
}

TEST_F(Member_Indices, RelationNodeMembersAreLookedForInTheirTiles) {
  const Relation_Map r20 = only(all->relations, {20});
  EXPECT_EQ(relation_node_member_indices<Relation_Skeleton>(&stmt, *db->rman, r20.begin(),
                                                            r20.end()),
            tiles({tile_a, tile_f}))
      << "compound: from the stored node index list";
  const Relation_Map r23 = only(all->relations, {23});
  EXPECT_EQ(relation_node_member_indices<Relation_Skeleton>(nullptr, *db->rman, r23.begin(),
                                                            r23.end()),
            tiles({tile_c}))
      << "plain: the relation's own tile";

  // Several relations of one plain index; a compound relation without a
  // node index list adds nothing, whatever its members.
  Relation_Skeleton with_node(Uint32_Index(70u), {Relation_Entry(Uint64(1u), 1, 0)}, {}, {});
  // The two copies under tile C collapse into one range, and the relation under the compound index
  // adds nothing, leaving just tile C.
  Relation_Map hand_made = {{Uint31_Index(tile_c), {with_node, with_node}},
                            {Uint31_Index(0x80000004u | tile_a), {with_node}}};
  EXPECT_EQ(relation_node_member_indices<Relation_Skeleton>(nullptr, *db->rman,
                                                            hand_made.begin(), hand_made.end()),
            tiles({tile_c}));

  // The historic version of r22 lies in A, the current one spans A and B.
  Attic_Relation_Map attic = {
      {Uint31_Index(tile_c), {Attic<Relation_Skeleton>(with_node, Timestamp::NOW - 1)}}};
  const Relation_Map r22 = only(all->relations, {22});
  // Current and historic relations combine into one range set: r22's tiles A and B plus tile C of
  // the historic relation.
  EXPECT_EQ(relation_node_member_indices<Relation_Skeleton>(
                &stmt, *db->rman, r22.begin(), r22.end(), attic.begin(), attic.end()),
            tiles({tile_a, tile_b, tile_c}));
  // The attic-only instantiation sees only the historic relation and yields tile C.
  EXPECT_EQ(relation_node_member_indices<Attic<Relation_Skeleton>>(&stmt, *db->rman,
                                                                   attic.begin(), attic.end()),
            tiles({tile_c}));
}

TEST_F(Member_Indices, RelationWayMembersAreLookedForAtTheirIndexes) {
  const Relation_Map r20 = only(all->relations, {20});
  // The expected list is sorted and deduplicated, so member ways that share an index appear once.
  std::vector<Uint31_Index> expected = {index_of_way(10), index_of_way(11), index_of_way(13)};
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  EXPECT_EQ(relation_way_member_indices<Relation_Skeleton>(&stmt, *db->rman, r20.begin(),
                                                           r20.end()),
            expected);
  const Relation_Map r23 = only(all->relations, {23});
  // For a plain relation the expected way indexes come from calc_children over its own tile, not
  // from its members' indexes.
  EXPECT_EQ(relation_way_member_indices<Relation_Skeleton>(nullptr, *db->rman, r23.begin(),
                                                           r23.end()),
            calc_children({tile_c}));
}

TEST_F(Member_Indices, WayNodesAreLookedForInTheWaysTilesOrStoredPositions) {
  // Way 10 gives its own tile A. Ways 11 and 14 stand under compound indexes and give two tiles
  // each. Way 15, compound with no geometry, gives no range at all.
  const struct {
    uint32_t way;
    Node_Ranges expected;
  } cases[] = {
      {10, tiles({tile_a})},
      {11, tiles({tile_a, tile_c})},
      {14, tiles({tile_b, tile_f})},
      {15, {}},  // compound without stored positions
  };
  for (const auto& c : cases) {
    const Way_Map ways = only(all->ways, {c.way});
    EXPECT_EQ(way_nd_indices(&stmt, *db->rman, ways.begin(), ways.end()), c.expected)
        << "w" << c.way;
  }
  const Way_Map ways = only(all->ways, {10});
  Attic_Way_Map attic;
  // Way 14 is copied into the history map with date 5, so the combined call adds its tiles B and F
  // to way 10's tile A.
  attic[index_of_way(14)].emplace_back(only(all->ways, {14}).begin()->second.front(), 5u);
  EXPECT_EQ(way_nd_indices(nullptr, *db->rman, ways.begin(), ways.end(), attic.begin(),
                           attic.end()),
            tiles({tile_a, tile_b, tile_f}));
}

// A dangling member reference or an id beyond every map holds nothing in
// the id-to-index map; it must not turn into an index to read.
TEST_F(Member_Indices, IdsTheMapsDoNotKnowAreSkipped) {
  // 999 is absent and 0xFFFFFFF0 lies beyond every map, so only relations 20, 21 and 22 yield
  // indexes, in ascending order.
  const std::vector<Uint32_Index> relation_ids = {Uint32_Index(20u), Uint32_Index(21u),
                                                  Uint32_Index(22u), Uint32_Index(999u),
                                                  Uint32_Index(0xFFFFFFF0u)};
  std::vector<Uint31_Index> expected = {index_of_relation(20), index_of_relation(21),
                                        index_of_relation(22)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(collect_relation_req(stmt, *db->rman, relation_ids), expected);
  EXPECT_EQ(collect_attic_relation_req(stmt, *db->rman, relation_ids), expected)
      << "at NOW the same as the current lookup";

  // Ways 997 and 0xFFFFFFF0 drop out the same way, leaving way 10's index; the first and last
  // arguments are passed empty.
  EXPECT_EQ(collect_way_req(&stmt, *db->rman, {}, {10u, 997u, 0xFFFFFFF0u}, {}),
            std::vector<Uint31_Index>{index_of_way(10)});
  // Node 996 is unknown, so only node 1's tile A joins the tile C passed as the last argument.
  EXPECT_EQ(collect_node_req(&stmt, *db->rman, {Uint64(1u), Uint64(996u)}, {tile_c}),
            tiles({tile_a, tile_c}));

  const Relation_Map r21 = only(all->relations, {21});
  std::vector<Uint31_Index> members = {index_of_relation(20), index_of_relation(22)};
  std::sort(members.begin(), members.end());
  // The expectation is the sorted pair of indexes of relations 20 and 22.
  EXPECT_EQ(relation_relation_member_indices(stmt, *db->rman, r21.begin(), r21.end()), members);
}

TEST_F(Member_Indices, HistoricRelationsAreLookedUpInTheHistoryMaps) {
  // Moves the shared manager into the history; SetUp moves it back to NOW for the next test.
  db->rman->set_desired_timestamp(Member_Database::between());
  const std::vector<Uint31_Index> indexes =
      collect_attic_relation_req(stmt, *db->rman, {Uint32_Index(22u), Uint32_Index(999u)});
  EXPECT_EQ(indexes.size(), 2u) << "current compound index and the old tile A";
  EXPECT_TRUE(std::binary_search(indexes.begin(), indexes.end(), Uint31_Index(tile_a)));
  EXPECT_TRUE(std::binary_search(indexes.begin(), indexes.end(), index_of_relation(22)));

  // Members of historic relations are looked up in both maps.
  Relation_Skeleton parent(Uint32_Index(21u), {Relation_Entry(Uint64(22u), 3, 0)}, {}, {});
  // With no current relations, the member 22 of this historic relation must be resolved through
  // the history lookup at the same date, so the result matches the list above.
  Attic_Relation_Map attic = {{Uint31_Index(0xfeu), {Attic<Relation_Skeleton>(parent, 7u)}}};
  const Relation_Map none;
  EXPECT_EQ(relation_relation_member_indices(stmt, *db->rman, none.begin(), none.end(),
                                             attic.begin(), attic.end()),
            indexes);
}

TEST_F(Member_Indices, PairedItemsRangeReadsTheVersionsValidAtTheDate) {
  const Node_Ranges ranges = tiles({tile_a, tile_b});
  const std::vector<Uint64> ids = {Uint64(1u), Uint64(6u)};
  // An empty id list, or an empty range set, gives two empty maps.
  const auto nothing = paired_items_range(&stmt, *db->rman, {}, ranges);
  EXPECT_TRUE(nothing.first.empty() && nothing.second.empty());
  const auto no_ranges = paired_items_range(&stmt, *db->rman, ids, {});
  EXPECT_TRUE(no_ranges.first.empty() && no_ranges.second.empty());

  // At NOW both nodes come back in the first, current map, and the second, historic map stays
  // empty.
  const auto now = paired_items_range(&stmt, *db->rman, ids, ranges);
  ASSERT_EQ(now.first.count(Uint32_Index(tile_b)), 1u);
  EXPECT_EQ(now.first.at(Uint32_Index(tile_a)).size(), 1u);
  EXPECT_EQ(now.first.at(Uint32_Index(tile_b)).front().id.value, 6u) << "n6 moved to B";
  EXPECT_TRUE(now.second.empty());

  // At the earlier date neither node has its current version yet. So the current map holds none,
  // and both are found in tile A of the historic map.
  db->rman->set_desired_timestamp(Member_Database::between());
  const auto then = paired_items_range(nullptr, *db->rman, ids, ranges);
  size_t current = 0;
  for (const auto& entry : then.first) current += entry.second.size();
  EXPECT_EQ(current, 0u) << "both nodes got their current version later";
  ASSERT_EQ(then.second.count(Uint32_Index(tile_a)), 1u);
  std::set<uint64_t> historic;
  for (const auto& node : then.second.at(Uint32_Index(tile_a))) historic.insert(node.id.value);
  EXPECT_EQ(historic, (std::set<uint64_t>{1, 6}));
}

TEST_F(Member_Indices, RoleIdsByName) {
  // The builder numbers the distinct roles in name order.
  const struct {
    const char* name;
    uint32_t id;
  } cases[] = {{"", 0}, {"platform", 1}, {"stop", 2}, {"sub", 3}, {"stops", 0xFFFFFFFFu},
               {"Stop", 0xFFFFFFFFu}};
  // Matching is exact and case-sensitive: the longer "stops" and the capitalized "Stop" both get
  // 0xFFFFFFFF.
  for (const auto& c : cases) EXPECT_EQ(determine_role_id(*db->transaction, c.name), c.id) << c.name;
  // Four distinct roles, counting the empty one.
  EXPECT_EQ(relation_member_roles(*db->transaction).size(), 4u);
}

}  // namespace
