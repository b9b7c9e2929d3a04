// The tests whether a relation holds given members, and the collectors of
// the parent relations of nodes, ways and relations with their role and id
// restrictions.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "elements/collect_items.h"
#include "elements/collect_parent_relations.h"
#include "elements/parent_child_helpers.h"
#include "elements/predicates.h"
#include "elements/relation_member_roles.h"
#include "tests/elements/recursion_town.h"
#include "tests/query/runtime_fakes.h"

namespace {

using namespace tessel::members;

// Checks the parent predicates on one relation: a member matches only with the same id and type,
// and with the same role when a role is given. Then checks it combined with an own-id filter.
TEST(Parent_Relation_Predicates, match_members_by_type_id_role_and_own_id) {
  // Relation 7 holds node 5 (role 1), way 5 (role 2) and relation 9 (role 1).
  const Relation_Skeleton relation(
      Uint32_Index(7u), {{Uint64(5u), Relation_Entry::NODE, 1}, {Uint64(5u), Relation_Entry::WAY, 2},
                         {Uint64(9u), Relation_Entry::RELATION, 1}},
      {}, {});
  struct Case {
    const char* what;
    std::vector<Uint64> members;
    uint32_t type;
    // Selects the predicate in the loop: a negative role uses the role-free predicate, any other
    // value uses the role predicate with that role id.
    int role;  // -1: any role
    bool matches;
  };
  // "id of another type" shows that id 9 as a node does not match relation member 9, and "way
  // under another role" that way 5 fails under role 1.
  const Case cases[] = {
      {"node listed", {Uint64(4u), Uint64(5u)}, Relation_Entry::NODE, -1, true},
      {"empty list", {}, Relation_Entry::NODE, -1, false},
      {"id of another type", {Uint64(9u)}, Relation_Entry::NODE, -1, false},
      {"relation listed", {Uint64(9u)}, Relation_Entry::RELATION, -1, true},
      {"way with its role", {Uint64(5u)}, Relation_Entry::WAY, 2, true},
      {"way under another role", {Uint64(5u)}, Relation_Entry::WAY, 1, false},
      {"node with its role", {Uint64(5u)}, Relation_Entry::NODE, 1, true},
  };
  for (const Case& c : cases) {
    const bool matched =
        c.role < 0 ? Get_Parent_Rels_Predicate(c.members, c.type).match(relation)
                   : Get_Parent_Rels_Role_Predicate(c.members, c.type, uint32_t(c.role))
                         .match(relation);
    EXPECT_EQ(matched, c.matches) << c.what;
  }

  const std::vector<Uint64> nodes = {Uint64(5u)};
  const std::vector<Uint32_Index> own = {Uint32_Index(7u)};
  using Listed = Id_Predicate<Relation_Skeleton>;
  const Get_Parent_Rels_Predicate parent(nodes, Relation_Entry::NODE);
  // Relation 7 is listed, and it holds node 5, so both parts match.
  EXPECT_TRUE((And_Predicate<Relation_Skeleton, Listed, Get_Parent_Rels_Predicate>(Listed(own),
                                                                                   parent)
                   .match(relation)));
  // Its own id excluded, a relation never matches, whatever it holds.
  EXPECT_FALSE((And_Predicate<Relation_Skeleton, Not_Predicate<Relation_Skeleton, Listed>,
                              Get_Parent_Rels_Predicate>(
                    Not_Predicate<Relation_Skeleton, Listed>(Listed(own)), parent)
                    .match(relation)));
}

// Flattens an index-to-relations map to the set of relation ids, so the results compare without
// regard to the index they were found under.
template <typename Map>
std::set<uint32_t> ids_of(const Map& relations) {
  std::set<uint32_t> ids;
  for (const auto& entry : relations)
    for (const auto& relation : entry.second) ids.insert(relation.id.value);
  return ids;
}

class Parent_Relations : public testing::Test {
 protected:
  // One small database is built for all tests of the suite and shared by them.
  static void SetUpTestSuite() { town = new Recursion_Town(); }
  static void TearDownTestSuite() { delete town; }

  // The current elements with the given ids.
  template <typename Skeleton, typename Index>
  static std::map<Index, std::vector<Skeleton>> named(const std::set<uint64_t>& ids) {
    // Reads all current elements of the kind and keeps those with the given ids, grouped under the
    // index they were stored at. This is the input form collect_relations takes.
    std::map<Index, std::vector<Skeleton>> all;
    collect_items_flat(stmt, *town->rman, Element_Kind<Skeleton>::current(),
                       Trivial_Predicate<Skeleton>(), all);
    std::map<Index, std::vector<Skeleton>> result;
    for (const auto& entry : all)
      for (const Skeleton& element : entry.second)
        if (ids.count(element.id.value)) result[entry.first].push_back(element);
    return result;
  }

  static Recursion_Town* town;
  static Named_Statement stmt;
};

Recursion_Town* Parent_Relations::town = nullptr;
Named_Statement Parent_Relations::stmt{"parents", 1};

TEST_F(Parent_Relations, are_found_with_their_restrictions) {
  Transaction& transaction = *town->transaction;
  // Role ids are looked up in the database, since the restrictions compare ids, not role texts.
  const uint32_t sub = determine_role_id(transaction, "sub");
  const uint32_t empty = determine_role_id(transaction, "");
  const uint32_t stop = determine_role_id(transaction, "stop");
  const std::vector<Uint32_Index> r20 = {Uint32_Index(20u)};
  const auto r21 = named<Relation_Skeleton, Uint31_Index>({21});
  const auto n1_n3 = named<Node_Skeleton, Uint32_Index>({1, 3});
  const auto w10_w11 = named<Way_Skeleton, Uint31_Index>({10, 11});
  struct Case {
    const char* what;
    Parent_Restriction restriction;
    std::set<uint32_t> of_relation, of_nodes, of_ways;
  };
  // A restriction is {listed relation ids, whether the list excludes them, role}. For example,
  // unrestricted parents of r21 are r20 (holds it as "sub") and r22. For n1 and n3 only r20 holds
  // n1, and for w10 and w11 r20 holds w10 and r23 holds w11. With r20 and the empty role, only w10
  // qualifies; r21 is "sub" and n1 is "stop".
  const Case cases[] = {
      {"unrestricted", {}, {20, 22}, {20}, {20, 23}},
      {"a role", {nullptr, false, &sub}, {20}, {}, {}},
      {"another role", {nullptr, false, &empty}, {22}, {}, {20}},
      {"the role of a node", {nullptr, false, &stop}, {}, {20}, {}},
      {"listed parents", {&r20, false, nullptr}, {20}, {20}, {20}},
      {"unlisted parents", {&r20, true, nullptr}, {22}, {}, {23}},
      {"listed with a role", {&r20, false, &empty}, {}, {}, {20}},
  };
  for (const Case& c : cases) {
    Relation_Map found;
    collect_relations(stmt, *town->rman, r21, found, c.restriction);
    EXPECT_EQ(ids_of(found), c.of_relation) << c.what;
    // Each collect_relations call adds to `found`, so it is cleared between the three sources.
    found.clear();
    collect_relations(stmt, *town->rman, n1_n3, Relation_Entry::NODE, found, c.restriction);
    EXPECT_EQ(ids_of(found), c.of_nodes) << c.what;
    found.clear();
    collect_relations(stmt, *town->rman, w10_w11, Relation_Entry::WAY, found, c.restriction);
    EXPECT_EQ(ids_of(found), c.of_ways) << c.what;
  }
  // Without sources nothing is found, neither by the scan nor at the world
  // index alone.
  Relation_Map found;
  // Both calls write into the same map, so the empty result covers both empty sources.
  collect_relations(stmt, *town->rman, Relation_Map(), found);
  collect_relations(stmt, *town->rman, Node_Map(), Relation_Entry::NODE, found);
  EXPECT_TRUE(ids_of(found).empty());
}

}  // namespace
