// Reading members: the member nodes, ways and relations of relations, the
// nodes of ways, the ways of relations and of nodes, and the whole
// downward expansion of a set, now and at a past date, against osmium's
// referenced objects and time filter.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "elements/add_nw_member_objects.h"
#include "elements/collect_items_by_timestamp.h"
#include "elements/collect_ways.h"
#include "elements/filter_attic_elements.h"
#include "elements/relation_members.h"
#include "elements/relation_member_roles.h"
#include "elements/way_members.h"
#include "tests/elements/member_database.h"

namespace {

using namespace tessel::members;

// Flattens a map of vectors to a set of ids, so comparisons ignore index, order and repeats.
template <typename Index, typename Element>
std::set<uint64_t> ids_of(const std::map<Index, std::vector<Element>>& elements) {
  std::set<uint64_t> ids;
  for (const auto& entry : elements)
    for (const Element& element : entry.second) ids.insert(element.id.value);
  return ids;
}

// Node id with its fixed-point position, as osmium would write it.
using Positions = std::map<uint64_t, std::pair<uint32_t, uint32_t>>;

// Rebuilds each node's fixed-point position from its map key and lower word. It fails if a node id
// turns up twice, for example once as current and once as historic.
template <typename Node>
void add_positions(Positions& positions,
                   const std::map<Uint32_Index, std::vector<Node>>& nodes) {
  for (const auto& entry : nodes)
    for (const Node& node : entry.second) {
      const Quad_Coord coord(entry.first.value, node.lower_word);
      EXPECT_TRUE(positions.emplace(node.id.value, std::make_pair(decode_ilat(coord),
                                                                  decode_ulon(coord)))
                      .second)
          << "node " << node.id.value << " twice";
    }
}

// Positions as written by osmium. A node with several versions in the data keeps the last one
// read.
Positions positions_of(const tessel::db_builder::Osm_Data& data) {
  Positions positions;
  for (const auto& node : data.nodes) positions[node.id] = {node.ilat, node.ulon};
  return positions;
}

class Member_Collection : public testing::Test {
 protected:
  // The database is built once and shared by every test in the suite; tests only read it, apart
  // from the desired timestamp.
  static void SetUpTestSuite() {
    db = new Member_Database();
    all = new Set(db->current());
  }
  // `all` is deleted first, before the database it was read from.
  static void TearDownTestSuite() {
    delete all;
    delete db;
  }
  // Some tests move the shared resource manager to a past date; resetting here keeps one test's
  // date from leaking into the next.
  void SetUp() override { db->rman->set_desired_timestamp(Timestamp::NOW); }

  // The relations and ways with the given ids as valid at the request's
  // date, current and historic.
  static Set input_at_date(const std::vector<uint32_t>& relation_ids,
                           const std::vector<uint32_t>& way_ids) {
    // Collects the listed relations and ways, current and historic, then keeps only the versions
    // valid at the date already set on the resource manager. Callers set that date before calling.
    Named_Statement stmt("input", 1);
    std::vector<Uint32_Index> relations, ways;
    for (uint32_t id : relation_ids) relations.emplace_back(id);
    for (uint32_t id : way_ids) ways.emplace_back(id);
    Set set;
    collect_items_flat_by_timestamp(stmt, *db->rman, Id_Predicate<Relation_Skeleton>(relations),
                                    set.relations, set.attic_relations);
    collect_items_flat_by_timestamp(stmt, *db->rman, Id_Predicate<Way_Skeleton>(ways), set.ways,
                                    set.attic_ways);
    const uint64_t date = db->rman->get_desired_timestamp();
    filter_attic_elements(*db->rman, date, set.relations, set.attic_relations);
    filter_attic_elements(*db->rman, date, set.ways, set.attic_ways);
    return set;
  }

  static Member_Database* db;
  static Set* all;
  Named_Statement stmt{"members", 1};
};

Member_Database* Member_Collection::db = nullptr;
Set* Member_Collection::all = nullptr;

TEST_F(Member_Collection, RelationMembersByKindRoleAndIdFilter) {
  const Relation_Map relations = only(all->relations, {20, 21, 22, 23});
  const uint32_t stop = determine_role_id(*db->transaction, "stop");
  // No role gets this id, so asking for it must find nothing.
  const uint32_t unused = 0xFFFFFFFFu;
  const std::vector<Uint64> node_filter = {Uint64(1u), Uint64(2u)};
  const std::vector<Uint64> no_nodes;
  // A null filter means no id filter. An empty list keeps nothing, and keeps everything when
  // inverted. The dangling n996 of r20 never appears, and neither does n6 of r22 at its current B
  // position.
  const struct {
    const char* what;
    const std::vector<Uint64>* filter;
    bool invert;
    const uint32_t* role;
    std::set<uint64_t> expected;
  } node_cases[] = {
      {"all", nullptr, false, nullptr, {1, 2, 5, 6, 8}},
      {"stop", nullptr, false, &stop, {1, 2, 5, 6, 8}},
      {"listed", &node_filter, false, nullptr, {1, 2}},
      {"not listed", &node_filter, true, nullptr, {5, 6, 8}},
      {"empty list", &no_nodes, false, nullptr, {}},
      {"empty list inverted", &no_nodes, true, nullptr, {1, 2, 5, 6, 8}},
      {"unknown role", nullptr, false, &unused, {}},
  };
  for (const auto& c : node_cases) {
    EXPECT_EQ(ids_of(relation_node_members(&stmt, *db->rman, relations, nullptr, c.filter,
                                           c.invert, c.role)),
              c.expected)
        << c.what;
  }

  const uint32_t platform = determine_role_id(*db->transaction, "platform");
  EXPECT_EQ(ids_of(relation_way_members(&stmt, *db->rman, relations, nullptr, nullptr, false,
                                        nullptr)),
            (std::set<uint64_t>{10, 11, 12, 13}))
      << "the dangling way 997 is not found";
  // A null statement is accepted. Of r20's ways only w10 has role "platform".
  EXPECT_EQ(ids_of(relation_way_members(nullptr, *db->rman, relations, nullptr, nullptr, false,
                                        &platform)),
            std::set<uint64_t>{10});
  // Inverting the filter excludes w11 and w12 from the member ways 10 to 13.
  const std::vector<Uint32_Index> way_filter = {Uint32_Index(11u), Uint32_Index(12u)};
  EXPECT_EQ(ids_of(relation_way_members(&stmt, *db->rman, relations, nullptr, &way_filter, true,
                                        nullptr)),
            (std::set<uint64_t>{10, 13}));
  // Takes the statement by reference. The dangling r999 of r21 is left out.
  EXPECT_EQ(ids_of(relation_relation_members(stmt, *db->rman, relations, nullptr, nullptr, false,
                                             nullptr)),
            (std::set<uint64_t>{20, 22}));
  const uint32_t sub = determine_role_id(*db->transaction, "sub");
  EXPECT_EQ(ids_of(relation_relation_members(stmt, *db->rman, relations, nullptr, nullptr, false,
                                             &sub)),
            std::set<uint64_t>{22});

  // A relation whose members are all nodes has no way result.
  EXPECT_TRUE(relation_way_members(&stmt, *db->rman, only(all->relations, {21}), nullptr,
                                   nullptr, false, nullptr)
                  .empty());
}

TEST_F(Member_Collection, GivenRangesReplaceTheComputedIndexes) {
  const Relation_Map relations = only(all->relations, {20});
  // The range starts at node 1's tile and ends at the next index, so n5 in F is excluded.
  const uint32_t tile_a = db->tile_of_node(1);
  const Node_Ranges a = {{Uint32_Index(tile_a), Uint32_Index(tile_a + 1)}};
  EXPECT_EQ(ids_of(relation_node_members(&stmt, *db->rman, relations, &a, nullptr, false,
                                         nullptr)),
            std::set<uint64_t>{1})
      << "n5 lies outside the given range";
  // Given empty ranges, the result is empty rather than computed from the relations.
  const Node_Ranges empty_nodes;
  EXPECT_TRUE(relation_node_members(&stmt, *db->rman, relations, &empty_nodes, nullptr, false,
                                    nullptr)
                  .empty());

  // w10 lies in A. w13, also in A, shares its index, so both are found while w11 and w997 are not.
  const Uint31_Index w10 = only(all->ways, {10}).begin()->first;
  const Index_Ranges around_w10 = {{w10, Uint31_Index(w10.value + 1)}};
  EXPECT_EQ(ids_of(relation_way_members(&stmt, *db->rman, relations, &around_w10, nullptr, false,
                                        nullptr)),
            (std::set<uint64_t>{10, 13}));
  const Index_Ranges empty_ways;
  EXPECT_TRUE(relation_way_members(&stmt, *db->rman, relations, &empty_ways, nullptr, false,
                                   nullptr)
                  .empty());
  // A range covering every index returns the same relation members as no range.
  const Index_Ranges everything = {{Uint31_Index(0u), Uint31_Index(0xFFFFFFFFu)}};
  EXPECT_EQ(ids_of(relation_relation_members(stmt, *db->rman, only(all->relations, {21}),
                                             &everything, nullptr, false, nullptr)),
            (std::set<uint64_t>{20, 22}));
}

TEST_F(Member_Collection, RelationMembersAtAPastDate) {
  db->rman->set_desired_timestamp(Member_Database::between());
  const Set input = input_at_date({22}, {});
  ASSERT_EQ(ids_of(input.attic_relations), std::set<uint64_t>{22});

  // The form over current relations alone gives the members in their
  // versions of the date as well, without expiries: n6 moved since.
  const Relation_Map r22_now = only(all->relations, {22});
  // Given current r22 alone, the result holds the date's versions of n2 and n6.
  const Node_Map single_form =
      relation_node_members(&stmt, *db->rman, r22_now, nullptr, nullptr, false, nullptr);
  EXPECT_EQ(ids_of(single_form), (std::set<uint64_t>{2, 6}));
  // Given current and historic relations, the pair splits current versions (n2, unchanged) from
  // historic ones (n6, moved since).
  const auto pair = relation_node_members(&stmt, *db->rman, input.relations,
                                          input.attic_relations, nullptr, nullptr, false,
                                          nullptr);
  EXPECT_EQ(ids_of(pair.first), std::set<uint64_t>{2});
  EXPECT_EQ(ids_of(pair.second), std::set<uint64_t>{6});

  const Attic_Node_Map historic_form =
      relation_node_members(&stmt, *db->rman, input.attic_relations, nullptr);
  Positions found;
  add_positions(found, historic_form);
  std::string state_file;
  // Without a usable osmium, or if its time filter fails, the comparison with its state at the
  // date is skipped.
  if (!Member_Database::osmium_usable() ||
      !db->osmium_time_filter(Member_Database::between(), state_file))
    GTEST_SKIP() << "osmium time-filter not usable";
  const Positions expected = positions_of(tessel::db_builder::read_osm_file(state_file));
  EXPECT_EQ(found, (Positions{{2, expected.at(2)}, {6, expected.at(6)}}));
  Positions found_by_single_form;
  add_positions(found_by_single_form, single_form);
  // Both forms must place n2 and n6 exactly where osmium puts them at the date.
  EXPECT_EQ(found_by_single_form, found);
  // In the historic form, only n2's version is still current, and it is marked with
  // Timestamp::NOW.
  for (const auto& entry : historic_form)
    for (const auto& node : entry.second)
      EXPECT_EQ(node.timestamp == Timestamp::NOW, node.id.value == 2) << node.id.value;

  const Attic_Way_Map ways = relation_way_members(&stmt, *db->rman, input.attic_relations,
                                                  nullptr);
  ASSERT_EQ(ids_of(ways), std::set<uint64_t>{10});
  // The historic w10 resolves to its first version, with two node references.
  EXPECT_EQ(ways.begin()->second.front().nds.size(), 2u) << "w10 had two nodes then";
}

TEST_F(Member_Collection, WayMembersByPosition) {
  const Way_Map ways = only(all->ways, {10, 11, 13, 15});
  // Positions count from 1, and -1 is the last node. Position 0 finds nothing, and so does 4,
  // since none of these ways has four nodes. Missing nodes 999 and 998 drop out.
  const struct {
    std::vector<int> positions;
    std::set<uint64_t> expected;
  } cases[] = {
      {{1}, {1, 2, 7}},
      // w13 ends in a missing node; w15 in n4, but stores no positions
      // and lies at a compound index, so nothing names B.
      {{-1}, {3, 7}},
      {{2}, {2, 3}},
      {{0, 4}, {}},
  };
  // No historic ways go in, so no historic nodes come out.
  for (const auto& c : cases) {
    const auto nodes = way_members(&stmt, *db->rman, ways, Attic_Way_Map(), &c.positions,
                                   nullptr, nullptr, false);
    EXPECT_EQ(ids_of(nodes.first), c.expected) << testing::PrintToString(c.positions);
    EXPECT_TRUE(nodes.second.empty());
  }
  // Without positions, the inverted filter drops n2 from nodes 1, 2, 3, 7 and 4, and n4 stays
  // unfound.
  const std::vector<Uint64> filter = {Uint64(2u)};
  EXPECT_EQ(ids_of(way_members(nullptr, *db->rman, ways, Attic_Way_Map(), nullptr, nullptr,
                               &filter, true)
                       .first),
            (std::set<uint64_t>{1, 3, 7}))
      << "n4 of w15 is stored under B, which no stored position names";
}

TEST_F(Member_Collection, SmallWaysGetTheirNodesFromTheirTiles) {
  // The node references of w10, w11 and w12 list n2 and n3 twice each, but only five distinct ids
  // are counted.
  EXPECT_EQ(small_way_nd_ids(only(all->ways, {10, 11, 12})).size(), 5u);
  EXPECT_EQ(ids_of(small_way_members(&stmt, *db->rman, only(all->ways, {10, 11, 12}))),
            (std::set<uint64_t>{1, 2, 3, 7, 8}));
  // These ways sit at compound indexes, so there is no tile to read their nodes from.
  EXPECT_TRUE(small_way_members(&stmt, *db->rman, only(all->ways, {11, 14, 15})).empty())
      << "all at compound indexes";
  const Way_Map compound = only(all->ways, {11, 14});
  EXPECT_TRUE(
      small_way_nd_indices<Way_Skeleton>(&stmt, *db->rman, compound.begin(), compound.end())
          .empty());
}

// This overload replaces the output: w14, placed there beforehand, must be gone after each call.
TEST_F(Member_Collection, WaysByMembershipReplaceTheOutput) {
  const Relation_Map relations = only(all->relations, {20, 23});
  Way_Map result = only(all->ways, {14});
  // An empty id list with inversion excludes nothing. r20 gives w10, w11 and w13, and r23 gives
  // w12. The dangling w997 is not found.
  collect_ways(stmt, *db->rman, relations, Index_Ranges(), {}, true, result);
  EXPECT_EQ(ids_of(result), (std::set<uint64_t>{10, 11, 12, 13}))
      << "no ranges and no id filter: every member way";
  collect_ways(stmt, *db->rman, relations, Index_Ranges(), {Uint32_Index(12u)}, false, result);
  EXPECT_EQ(ids_of(result), std::set<uint64_t>{12});
  // Restricting to the empty role gives w11, w13 and w12; inversion then drops w12.
  collect_ways(stmt, *db->rman, relations, Index_Ranges(), {Uint32_Index(12u)}, true, result,
               determine_role_id(*db->transaction, ""));
  EXPECT_EQ(ids_of(result), (std::set<uint64_t>{11, 13}));

  db->rman->set_desired_timestamp(Member_Database::between());
  const Set input = input_at_date({22}, {});
  Attic_Way_Map attic_result;
  // At the past date r22 exists only as a historic version, so its member w10 goes to the historic
  // output and the current output is cleared.
  collect_ways(stmt, *db->rman, input.relations, input.attic_relations, Index_Ranges(), {}, false,
               result, attic_result);
  EXPECT_TRUE(ids_of(result).empty());
  EXPECT_EQ(ids_of(attic_result), std::set<uint64_t>{10});
}

// This overload adds to the output: w14 stays, joined by every way through n2.
TEST_F(Member_Collection, WaysByNodesAddToTheOutput) {
  const Node_Map n2 = {{Uint32_Index(db->tile_of_node(2)),
                        {Node_Skeleton(Uint64(2u), 0)}}};
  Way_Map result = only(all->ways, {14});
  collect_ways(stmt, *db->rman, n2, nullptr, result);
  EXPECT_EQ(ids_of(result), (std::set<uint64_t>{10, 11, 14, 15}));

  // Position 1 keeps only the ways that start at n2: w11 and w15, but not w10.
  const std::vector<int> first = {1};
  Way_Map starting;
  collect_ways(stmt, *db->rman, n2, &first, starting);
  EXPECT_EQ(ids_of(starting), (std::set<uint64_t>{11, 15}));

  // The ways through n2 are w10, w11 and w15. An id list without inversion keeps only listed ones;
  // with inversion it drops them.
  const struct {
    std::vector<Uint32_Index> ids;
    bool invert;
    std::set<uint64_t> expected;
  } cases[] = {
      {{Uint32_Index(10u), Uint32_Index(12u)}, false, {10}},
      {{Uint32_Index(10u), Uint32_Index(12u)}, true, {11, 15}},
      {{}, false, {}},
      {{}, true, {10, 11, 15}},
  };
  for (const auto& c : cases) {
    Way_Map found;
    collect_ways(stmt, *db->rman, n2, nullptr, found, c.ids, c.invert);
    EXPECT_EQ(ids_of(found), c.expected) << testing::PrintToString(c.ids.size()) << c.invert;
  }

  // At the past date n1 and n6 lie in A as historic versions.
  db->rman->set_desired_timestamp(Member_Database::between());
  // The node input is given only as historic versions; the empty current map contributes nothing.
  const Node_Map none;
  Attic_Node_Map n1_then = {{Uint32_Index(db->tile_of_node(1)),
                             {Attic<Node_Skeleton>(Node_Skeleton(Uint64(1u), 0), 1u)}}};
  Way_Map ways;
  Attic_Way_Map attic_ways;
  collect_ways(stmt, *db->rman, none, n1_then, nullptr, ways, attic_ways);
  EXPECT_EQ(ids_of(attic_ways), std::set<uint64_t>{10});
  // Excluding w10 leaves nothing new to add. w10, already in the output, stays, so this overload
  // also adds rather than replaces.
  collect_ways(stmt, *db->rman, none, n1_then, nullptr, ways, attic_ways,
               {Uint32_Index(10u)}, true);
  EXPECT_EQ(ids_of(attic_ways), std::set<uint64_t>{10}) << "nothing new added";
}

// add_nw_member_objects reaches what osmium's referenced objects reach,
// short of member relations.
TEST_F(Member_Collection, DownwardExpansionEqualsReferencedObjects) {
  if (!Member_Database::osmium_usable()) GTEST_SKIP() << "osmium not usable";
  const struct {
    uint64_t date;
    std::vector<uint32_t> relations, ways;
  } cases[] = {
      {Timestamp::NOW, {20, 22, 23}, {14, 15}},
      {Member_Database::between(), {20, 22, 23}, {14, 15}},
      {Timestamp::NOW, {}, {10, 13}},
      {Member_Database::between(), {22}, {}},
  };
  for (const auto& c : cases) {
    db->rman->set_desired_timestamp(c.date);
    const Set input = input_at_date(c.relations, c.ways);
    Set output;
    // r21 is placed in the output beforehand to check that the expansion leaves relations
    // untouched.
    output.relations = only(all->relations, {21});
    add_nw_member_objects(*db->rman, &stmt, input, output, nullptr, nullptr);

    std::string state_file;
    ASSERT_TRUE(db->osmium_time_filter(c.date, state_file));
    std::vector<std::string> relation_ids, all_ids;
    for (uint32_t id : c.relations) relation_ids.push_back("r" + std::to_string(id));
    all_ids = relation_ids;
    for (uint32_t id : c.ways) all_ids.push_back("w" + std::to_string(id));
    tessel::db_builder::Osm_Data reached, member_ways;
    // osmium's recursive closure of all inputs gives the nodes expected. The closure of the
    // relations alone gives the ways expected, since input ways are not copied to the output.
    ASSERT_TRUE(db->osmium_referenced(state_file, all_ids, reached));
    if (!relation_ids.empty()) {
      ASSERT_TRUE(db->osmium_referenced(state_file, relation_ids, member_ways));
    }

    const std::string what = c.date == Timestamp::NOW ? "now" : "then";
    // Current and historic nodes together must match osmium's nodes and positions, and no node may
    // appear in both.
    Positions found;
    add_positions(found, output.nodes);
    add_positions(found, output.attic_nodes);
    EXPECT_EQ(found, positions_of(reached)) << what;

    std::set<uint64_t> expected_ways;
    for (const auto& way : member_ways.ways) expected_ways.insert(way.id);
    std::set<uint64_t> ways = ids_of(output.ways);
    const std::set<uint64_t> attic = ids_of(output.attic_ways);
    ways.insert(attic.begin(), attic.end());
    EXPECT_EQ(ways, expected_ways) << what << ": member ways only";
    EXPECT_EQ(ids_of(output.relations), std::set<uint64_t>{21}) << "left alone";
  }
}

TEST_F(Member_Collection, NodeRangesRestrictOnlyRelationMembers) {
  const uint32_t tile_f = db->tile_of_node(5);
  // The range covers only node 5's tile, F.
  const Node_Ranges f = {{Uint32_Index(tile_f), Uint32_Index(tile_f + 1)}};
  Set input;
  input.relations = only(all->relations, {20});
  input.ways = only(all->ways, {12});
  Set output;
  // The range limits r20's direct node members to n5. Nodes of member ways and of the input way
  // w12 are read in full, so n1 still comes in through w10.
  add_nw_member_objects(*db->rman, &stmt, input, output, &f, nullptr);
  EXPECT_EQ(ids_of(output.nodes), (std::set<uint64_t>{1, 2, 3, 5, 7, 8}))
      << "n5 as the one relation node member in F; the ways' nodes unrestricted";
  // Only the relation's member ways are output; the input w12 is not copied.
  EXPECT_EQ(ids_of(output.ways), (std::set<uint64_t>{10, 11, 13}));

  Set only_ways;
  only_ways.ways = only(all->ways, {12});
  Set from_ways;
  // With ways alone as input, only their nodes come out and no ways.
  add_nw_member_objects(*db->rman, &stmt, only_ways, from_ways, nullptr, nullptr);
  EXPECT_EQ(ids_of(from_ways.nodes), (std::set<uint64_t>{3, 8}));
  EXPECT_TRUE(from_ways.ways.empty());
}

}  // namespace
