// Member id lists, way-node ids by position, the id sieve and the
// parent/child helpers, on hand-made elements: nothing is read.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "elements/member_ids.h"
#include "elements/parent_child_helpers.h"
#include "tests/elements/small_database.h"

namespace {

using Relation_Map = std::map<Uint31_Index, std::vector<Relation_Skeleton>>;
using Attic_Relation_Map = std::map<Uint31_Index, std::vector<Attic<Relation_Skeleton>>>;
using Way_Map = std::map<Uint31_Index, std::vector<Way_Skeleton>>;
using Attic_Way_Map = std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>>;

// Tests the id helpers on maps built by hand. It covers the relation member-id families for each
// member type, with and without a role filter, and way_nd_ids with and without node positions. It
// also covers sieve_first_arg as a multiset keep-or-remove, has_a_child_with_id with its
// parent-way predicate, and the child-id and parent-index extractors. The builders relation,
// member and way make skeletons from plain numbers. The two values overloads flatten returned ids
// to uint64_t so that expectations can be literal vectors. kStop and kPlatform are the role
// numbers the member filters compare against.
constexpr uint32_t kStop = 4;
constexpr uint32_t kPlatform = 7;

// Copies each id's value in order, so a result keeps its order and repeats when compared with a
// plain vector.
std::vector<uint64_t> values(const std::vector<Uint64>& ids) {
  std::vector<uint64_t> result;
  for (const auto& id : ids) result.push_back(id.value);
  return result;
}

std::vector<uint64_t> values(const std::vector<Uint32_Index>& ids) {
  std::vector<uint64_t> result;
  for (const auto& id : ids) result.push_back(id.value);
  return result;
}

// Only the id and members matter to these tests; the two trailing arguments are passed empty.
Relation_Skeleton relation(uint32_t id, std::vector<Relation_Entry> members) {
  return Relation_Skeleton(Uint32_Index(id), std::move(members), {}, {});
}

// Role defaults to 0, so a member built without a role never matches a kStop or kPlatform filter.
Relation_Entry member(uint64_t ref, uint32_t type, uint32_t role = 0) {
  return Relation_Entry(Uint64(ref), type, role);
}

// Widens each node id to Uint64 before building the way; the trailing argument is passed empty.
Way_Skeleton way(uint32_t id, std::vector<uint64_t> nds) {
  std::vector<Uint64> ids;
  for (uint64_t nd : nds) ids.emplace_back(nd);
  return Way_Skeleton(Uint32_Index(id), std::move(ids), {});
}

// The ids functions take the manager but never consult it.
class Member_Ids : public testing::Test {
 protected:
  // content is declared before db, so it is constructed first and is ready when Small_Database
  // receives it; swapping the two fields would hand db an unconstructed object.
  Member_Ids() : db(content) {}

  Resource_Manager& rman() { return *db.rman; }

  tessel::db_builder::Database_Content content;
  Small_Database db;

  // Two relations under two indexes, members in mixed order with repeats.
  const Relation_Map relations = {
      {Uint31_Index(0x100u),
       {relation(1, {member(30, Relation_Entry::NODE, kStop), member(5, Relation_Entry::WAY),
                     member(9, Relation_Entry::RELATION), member(10, Relation_Entry::NODE),
                     member(0x100000005ull, Relation_Entry::WAY, kPlatform)})}},
      {Uint31_Index(0x80000100u),
       {relation(2, {member(10, Relation_Entry::NODE, kStop), member(9, Relation_Entry::RELATION),
                     member(3, Relation_Entry::WAY, kStop),
                     member(2, Relation_Entry::RELATION, kStop)})}}};
};

TEST_F(Member_Ids, EachFamilyTakesItsTypeAndRole) {
  const uint32_t stop = kStop;
  const uint32_t platform = kPlatform;
  const uint32_t unused = 99;
  // The node members are 30 (stop) and 10 in relation 1, and 10 (stop) in relation 2. So both the
  // unfiltered and the stop-filtered calls give the ascending set {10, 30}.
  EXPECT_EQ(values(relation_node_member_ids<Relation_Skeleton>(rman(), relations, nullptr)),
            (std::vector<uint64_t>{10, 30}))
      << "node ids lose repeats";
  EXPECT_EQ(values(relation_node_member_ids<Relation_Skeleton>(rman(), relations, &stop)),
            (std::vector<uint64_t>{10, 30}));
  // Way ids are the low 32 bits of the reference.
  EXPECT_EQ(values(relation_way_member_ids<Relation_Skeleton>(rman(), relations, nullptr)),
            (std::vector<uint64_t>{3, 5}));
  // The way members 5, 0x100000005 (platform) and 3 (stop) reduce to 5, 5 and 3, giving {3, 5}
  // unfiltered. Only the 0x100000005 member carries kPlatform, so the filtered list is {5}.
  EXPECT_EQ(values(relation_way_member_ids<Relation_Skeleton>(rman(), relations, &platform)),
            (std::vector<uint64_t>{5}));
  // Relation 9 is a member of both relations and so appears twice, while 2 appears once with role
  // kStop. That is why the stop filter below leaves just {2}.
  EXPECT_EQ(values(relation_relation_member_ids(rman(), relations, nullptr)),
            (std::vector<uint64_t>{2, 9, 9}))
      << "relation ids keep their repeats";
  EXPECT_EQ(values(relation_relation_member_ids(rman(), relations, &stop)),
            (std::vector<uint64_t>{2}));
  // A role that no member carries, and an empty relation map, both give an empty list.
  EXPECT_TRUE(relation_node_member_ids<Relation_Skeleton>(rman(), relations, &unused).empty());
  EXPECT_TRUE(relation_way_member_ids<Relation_Skeleton>(rman(), Relation_Map(), nullptr).empty());
}

TEST_F(Member_Ids, HistoricRelationsAddTheirMembers) {
  Attic_Relation_Map attic;
  attic[Uint31_Index(0x200u)].emplace_back(
      relation(1, {member(1, Relation_Entry::NODE), member(30, Relation_Entry::NODE),
                   member(9, Relation_Entry::RELATION), member(8, Relation_Entry::WAY)}),
      uint64_t(1000));
  // The historic relation adds node 1 and way 8 and repeats node 30 and relation 9. Node and way
  // ids merge with the current ones without repeats, while relation 9 now appears three times.
  EXPECT_EQ(values(relation_node_member_ids<Relation_Skeleton>(rman(), relations, attic, nullptr)),
            (std::vector<uint64_t>{1, 10, 30}));
  EXPECT_EQ(values(relation_way_member_ids<Relation_Skeleton>(rman(), relations, attic, nullptr)),
            (std::vector<uint64_t>{3, 5, 8}));
  EXPECT_EQ(values(relation_relation_member_ids(rman(), relations, attic, nullptr)),
            (std::vector<uint64_t>{2, 9, 9, 9}));
  // Instantiated on Attic<Relation_Skeleton>, the single-map overload reads only the historic map,
  // so just way 8 comes back.
  EXPECT_EQ(values(relation_way_member_ids<Attic<Relation_Skeleton>>(rman(), attic, nullptr)),
            (std::vector<uint64_t>{8}));
}

TEST(Way_Nd_Ids, PositionsSelectFromEitherEnd) {
  const Way_Map ways = {{Uint31_Index(0x100u), {way(1, {11, 12, 13, 14}), way(2, {21})}}};
  // Positions count from 1 at the front and from -1 at the back. In the first case, 2 picks 12 and
  // -1 picks 14 and 21, while 0, -5 and 9 fall outside both ways. An empty position list selects
  // nothing, unlike the null pointer below, which selects every node.
  const struct {
    std::vector<int> positions;
    std::vector<uint64_t> ids;
  } cases[] = {
      {{-5, -1, 0, 2, 9}, {12, 14, 21}},  // the one-node way answers -1 too
      {{0, 5, -5}, {}},
      {{-4}, {11}},
      {{1}, {11, 21}},
      {{2, 3}, {12, 13}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(values(way_nd_ids(ways, &c.positions)), c.ids)
        << "positions " << testing::PrintToString(c.positions);
  }
  EXPECT_EQ(values(way_nd_ids(ways, nullptr)), (std::vector<uint64_t>{11, 12, 13, 14, 21}));
}

TEST(Way_Nd_Ids, HistoricWaysAddTheirNodesWithoutRepeats) {
  // Way 1 lists 14 twice and node 11 is shared by two ways, yet each id appears once in the
  // results.
  const Way_Map ways = {{Uint31_Index(0x100u), {way(1, {14, 11, 14})}},
                        {Uint31_Index(0x200u), {way(3, {11, 2})}}};
  // An empty history map gives the same result as the current-only overload.
  EXPECT_EQ(values(way_nd_ids(ways, Attic_Way_Map(), nullptr)), values(way_nd_ids(ways, nullptr)));
  Attic_Way_Map attic;
  attic[Uint31_Index(0x100u)].emplace_back(way(1, {7, 11}), uint64_t(5));
  EXPECT_EQ(values(way_nd_ids(ways, attic, nullptr)), (std::vector<uint64_t>{2, 7, 11, 14}));
  const std::vector<int> last = {-1};
  // With -1, each way gives its last node: current way 1 gives 14, way 3 gives 2 and the historic
  // way 1 gives 11.
  EXPECT_EQ(values(way_nd_ids(ways, attic, &last)), (std::vector<uint64_t>{2, 11, 14}));
}

TEST(Sieve_First_Arg, KeepsOrRemovesAsMultisets) {
  // The results behave as multisets. Keeping gives each id as often as it occurs in both lists, as
  // with three 2s against two 2s giving two. Removing takes away one occurrence per filter entry,
  // so {1,2,2,2,5} minus {2,2,5,7} leaves {1,2}. An empty filter keeps nothing or removes nothing.
  const struct {
    std::vector<uint32_t> ids, filter;
    bool invert;
    std::vector<uint32_t> expected;
  } cases[] = {
      {{1, 2, 2, 2, 5}, {2, 2, 5, 7}, false, {2, 2, 5}},
      {{1, 2, 2, 2, 5}, {2, 2, 5, 7}, true, {1, 2}},
      {{1, 2, 3}, {}, false, {}},
      {{1, 2, 3}, {}, true, {1, 2, 3}},
      {{}, {1}, true, {}},
      {{0x80000000u, 1}, {0x80000000u}, true, {1}},  // plain unsigned order
  };
  for (const auto& c : cases) {
    std::vector<Uint32_Index> ids;
    for (uint32_t v : c.ids) ids.emplace_back(v);
    // ids are sorted before the call, and each filter list is already written in ascending order.
    std::sort(ids.begin(), ids.end());
    std::vector<Uint32_Index> filter;
    for (uint32_t v : c.filter) filter.emplace_back(v);
    sieve_first_arg(ids, filter, c.invert);
    std::vector<uint32_t> got;
    for (const auto& id : ids) got.push_back(id.value);
    // Sorting the survivors makes the comparison independent of the order sieve_first_arg leaves
    // them in.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected) << testing::PrintToString(c.ids) << " by "
                               << testing::PrintToString(c.filter) << " invert " << c.invert;
  }
  // The same template works on Uint64 node ids, with the filter given as a braced temporary.
  std::vector<Uint64> nodes = {Uint64(3u), Uint64(4u)};
  sieve_first_arg(nodes, {Uint64(4u)}, false);
  EXPECT_EQ(values(nodes), std::vector<uint64_t>{4});
}

TEST(Has_A_Child_With_Id, PositionsCountFromBothEnds) {
  const Way_Skeleton four = way(1, {11, 12, 13, 14});
  // In the four-node way, 11 sits at 1 or -4 and 13 at 3 or -2. So {11, 13} misses the list
  // {-5,-1,0,2,9}, and {-3,3} names 12 and 13, not 11. An empty position list or an empty id list
  // never matches.
  const struct {
    std::vector<uint64_t> nodes;
    std::vector<int> positions;
    bool expected;
  } cases[] = {
      {{14}, {-5, -1, 0, 2, 9}, true},
      {{12}, {-5, -1, 0, 2, 9}, true},
      {{11, 13}, {-5, -1, 0, 2, 9}, false},
      {{11}, {-4}, true},
      {{11}, {1}, true},
      {{11}, {}, false},
      {{11}, {-3, 3}, false},
      {{}, {1, 2, 3, 4}, false},
  };
  for (const auto& c : cases) {
    std::vector<Uint64> nodes;
    for (uint64_t v : c.nodes) nodes.emplace_back(v);
    EXPECT_EQ(has_a_child_with_id(four, &c.positions, nodes), c.expected)
        << testing::PrintToString(c.nodes) << " at " << testing::PrintToString(c.positions);
  }
  // With null positions any node of the way counts, but an empty id list or a way without nodes
  // still gives false.
  EXPECT_TRUE(has_a_child_with_id(four, nullptr, {Uint64(13u)}));
  EXPECT_FALSE(has_a_child_with_id(four, nullptr, {}));
  EXPECT_FALSE(has_a_child_with_id(way(2, {}), nullptr, {Uint64(1u)}));

  const std::vector<Uint64> listed = {Uint64(21u)};
  const std::vector<int> first = {1};
  // The predicate applies the same rule to a whole way: with position 1 only a first node of 21
  // matches, and with null positions 21 matches anywhere.
  EXPECT_TRUE(Get_Parent_Ways_Predicate(listed, &first).match(way(2, {21})));
  EXPECT_FALSE(Get_Parent_Ways_Predicate(listed, &first).match(way(3, {20, 21})));
  EXPECT_TRUE(Get_Parent_Ways_Predicate(listed, nullptr).match(way(3, {20, 21})));
}

TEST(Extract_Ids, KeepRepeatsAndAddEnclosingIndexes) {
  std::map<Uint32_Index, std::vector<Node_Skeleton>> nodes;
  EXPECT_TRUE((extract_children_ids<Uint32_Index, Node_Skeleton, Uint64>(nodes).empty()));
  // Even for an empty map the parent set holds 0x80000080, which stays present once nodes are
  // added below.
  EXPECT_EQ(extract_parent_indices(nodes), std::set<Uint31_Index>{Uint31_Index(0x80000080u)});

  nodes[Uint32_Index(0x30000u)] = {Node_Skeleton(Uint64(9u), 0), Node_Skeleton(Uint64(4u), 0)};
  nodes[Uint32_Index(0x30001u)] = {Node_Skeleton(Uint64(9u), 0)};
  // A tile with an empty vector still contributes its index to the parents, as the loop below
  // checks.
  nodes[Uint32_Index(0x30003u)] = {};
  // Node 9 sits in two tiles and is listed twice, and the ids come back in ascending order.
  EXPECT_EQ(values(extract_children_ids<Uint32_Index, Node_Skeleton, Uint64>(nodes)),
            (std::vector<uint64_t>{4, 9, 9}));
  const std::set<Uint31_Index> parents = extract_parent_indices(nodes);
  for (uint32_t index : {0x30000u, 0x30001u, 0x30003u, 0x80000080u})
    EXPECT_EQ(parents.count(Uint31_Index(index)), 1u) << std::hex << index;
  // Tiles 0x30000 and 0x30003 share one level-1 square (tag bit 0).
  EXPECT_EQ(parents.count(Uint31_Index(0x80030001u)), 1u);

  // Relation 7 stands under two indexes and is kept twice; the template arguments give the index,
  // skeleton and id types.
  Relation_Map relations = {{Uint31_Index(1u), {relation(7, {})}},
                            {Uint31_Index(2u), {relation(7, {}), relation(3, {})}}};
  EXPECT_EQ(values(extract_children_ids<Uint31_Index, Relation_Skeleton, Uint32_Index>(relations)),
            (std::vector<uint64_t>{3, 7, 7}));
}

}  // namespace
