/*
 * Tests the set operations on maps of element vectors keyed by index: `indexed_set_union` and
 * `indexed_set_difference` on current node skeletons and on historic `Attic` versions, the byte
 * estimate and element count of a `Set`, and `Set`'s swap, move, self-assignment and `sort`. The
 * helpers turn plain maps of ids, or of (id, expiry) pairs, into skeleton maps and back, so each
 * case is written and checked as numbers. Each test builds a fresh target from its case, runs one
 * operation on it and compares the target, read back into plain form, with the expected map.
 */
#include "elements/set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Ids = std::map<uint32_t, std::vector<uint64_t>>;
using Versions = std::map<uint32_t, std::vector<std::pair<uint64_t, uint64_t>>>;
using Node_Map = std::map<Uint32_Index, std::vector<Node_Skeleton>>;
using Attic_Map = std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>>;

// Keeps the given id order per index, so unsorted input stays unsorted; the second constructor
// argument is id*7, e.g. 21 for id 3.
Node_Map make_nodes(const Ids& ids) {
  Node_Map result;
  for (const auto& [index, list] : ids) {
    auto& vec = result[Uint32_Index(index)];
    for (uint64_t id : list) vec.emplace_back(Uint64(id), uint32_t(id * 7));
  }
  return result;
}

// An index whose vector is empty still gets an entry with an empty list, which is how the expected
// maps state empty entries such as {2, {}}.
Ids ids_of(const Node_Map& map) {
  Ids result;
  for (const auto& [index, vec] : map) {
    auto& list = result[index.value];
    for (const auto& node : vec) list.push_back(node.id.value);
  }
  return result;
}

// Every version gets a skeleton of its id and 0, with the expiry as the `Attic` timestamp; the
// list order is kept.
Attic_Map make_attic(const Versions& versions) {
  Attic_Map result;
  for (const auto& [index, list] : versions) {
    auto& vec = result[Uint32_Index(index)];
    for (auto [id, expiry] : list) vec.emplace_back(Node_Skeleton(Uint64(id), 0), expiry);
  }
  return result;
}

// Reads back (id, timestamp) in stored order, so a check also sees the order the operation left.
Versions versions_of(const Attic_Map& map) {
  Versions result;
  for (const auto& [index, vec] : map) {
    auto& list = result[index.value];
    for (const auto& node : vec) list.emplace_back(node.id.value, node.timestamp);
  }
  return result;
}

// Names the case in test listings instead of dumping its bytes.
template <typename Case>
void print_case(const Case& c, std::ostream* os) {
  *os << c.name;
}

// For example, range(2, 65, 2) gives the 65 even ids 2, 4, ..., 130.
std::vector<uint64_t> range(uint64_t first, uint64_t count, uint64_t step = 1) {
  std::vector<uint64_t> result;
  for (uint64_t i = 0; i < count; ++i) result.push_back(first + i * step);
  return result;
}

// Inserts at the lower bound, so a sorted list stays sorted and an id already present is kept
// twice; `ids` is taken by value and the copy returned.
std::vector<uint64_t> with(std::vector<uint64_t> ids, uint64_t id) {
  ids.insert(std::lower_bound(ids.begin(), ids.end(), id), id);
  return ids;
}

// `expected` is the target after the union, and `added` is the result the union must return.
struct Union_Case {
  std::string name;
  Ids target;
  Ids source;
  Ids expected;
  bool added;
};
void PrintTo(const Union_Case& c, std::ostream* os) { print_case(c, os); }

class Union_Of_Current : public testing::TestWithParam<Union_Case> {};

TEST_P(Union_Of_Current, AddsMissingElementsAndTellsWhetherAnythingWasAdded) {
  const Union_Case& c = GetParam();
  Node_Map target = make_nodes(c.target);
  EXPECT_EQ(indexed_set_union(target, make_nodes(c.source)), c.added);
  EXPECT_EQ(ids_of(target), c.expected);
}

// 65 even ids: large enough for the single-element path; 64 is not.
const std::vector<uint64_t> big = range(2, 65, 2);
// `big` ends at 130 and `edge` at 128; both hold 40 but not 41, which is what the same-id and
// new-id cases below rely on.
const std::vector<uint64_t> edge = range(2, 64, 2);

// Union counts duplicates: {3} with {3, 3} gives {3, 3}, one copy added. The large-target cases
// put 41 between 40 and 42, 1 at the front and 1000 at the end. The last lambda names each test
// after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, Union_Of_Current,
    testing::Values(
        Union_Case{"EmptySource", {{1, {5}}}, {}, {{1, {5}}}, false},
        Union_Case{"SourceWithEmptyVectorsOnly", {{1, {5}}}, {{2, {}}}, {{1, {5}}}, false},
        Union_Case{"MissingIndexIsCopied", {{1, {5}}}, {{2, {3, 4}}}, {{1, {5}}, {2, {3, 4}}}, true},
        Union_Case{"EmptyTargetVectorIsFilled", {{2, {}}}, {{2, {3}}}, {{2, {3}}}, true},
        Union_Case{"MergeInterleaves", {{1, {1, 4, 9}}}, {{1, {2, 4, 10}}}, {{1, {1, 2, 4, 9, 10}}}, true},
        Union_Case{"NothingNew", {{1, {1, 2}}}, {{1, {2}}}, {{1, {1, 2}}}, false},
        Union_Case{"DuplicatesKeepTheLargerCount", {{1, {3}}}, {{1, {3, 3}}}, {{1, {3, 3}}}, true},
        Union_Case{"LargeTargetSameId", {{1, big}}, {{1, {40}}}, {{1, big}}, false},
        Union_Case{"LargeTargetInsertInMiddle", {{1, big}}, {{1, {41}}}, {{1, with(big, 41)}}, true},
        Union_Case{"LargeTargetInsertInFront", {{1, big}}, {{1, {1}}}, {{1, with(big, 1)}}, true},
        Union_Case{"LargeTargetAppend", {{1, big}}, {{1, {1000}}}, {{1, with(big, 1000)}}, true},
        Union_Case{"SixtyFourTargetSameIdMerges", {{1, edge}}, {{1, {40}}}, {{1, edge}}, false},
        Union_Case{"SixtyFourTargetNewId", {{1, edge}}, {{1, {41}}}, {{1, with(edge, 41)}}, true}),
    [](const auto& info) { return info.param.name; });

struct Attic_Union_Case {
  std::string name;
  Versions target;
  Versions source;
  Versions expected;
  bool added;
};
void PrintTo(const Attic_Union_Case& c, std::ostream* os) { print_case(c, os); }

class Union_Of_Historic : public testing::TestWithParam<Attic_Union_Case> {};

// Historic versions are equal only when id and expiry both match, so (7, 10) and (7, 20) both
// stay.
TEST_P(Union_Of_Historic, KeepsEveryVersionWhateverTheVectorSize) {
  const Attic_Union_Case& c = GetParam();
  Attic_Map target = make_attic(c.target);
  EXPECT_EQ(indexed_set_union(target, make_attic(c.source)), c.added);
  EXPECT_EQ(versions_of(target), c.expected);
}

// Pairs each id with the same expiry, e.g. versions({2, 4}, 10) gives (2, 10), (4, 10).
std::vector<std::pair<uint64_t, uint64_t>> versions(std::vector<uint64_t> ids, uint64_t expiry) {
  std::vector<std::pair<uint64_t, uint64_t>> result;
  for (uint64_t id : ids) result.emplace_back(id, expiry);
  return result;
}

// Pairs compare by id, then expiry, so plus(versions(big, 10), {40, 20}) puts (40, 20) right after
// (40, 10).
std::vector<std::pair<uint64_t, uint64_t>> plus(std::vector<std::pair<uint64_t, uint64_t>> list,
                                                std::pair<uint64_t, uint64_t> version) {
  list.insert(std::lower_bound(list.begin(), list.end(), version), version);
  return list;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Union_Of_Historic,
    testing::Values(
        Attic_Union_Case{"OtherExpiryShortVector", {{1, {{7, 10}}}}, {{1, {{7, 20}}}},
                         {{1, {{7, 10}, {7, 20}}}}, true},
        Attic_Union_Case{"OtherExpiryLargeVector", {{1, versions(big, 10)}}, {{1, {{40, 20}}}},
                         {{1, plus(versions(big, 10), {40, 20})}}, true},
        Attic_Union_Case{"SameVersionShortVector", {{1, {{7, 10}, {7, 20}}}}, {{1, {{7, 20}}}},
                         {{1, {{7, 10}, {7, 20}}}}, false},
        Attic_Union_Case{"SameVersionLargeVector", {{1, versions(big, 10)}}, {{1, {{40, 10}}}},
                         {{1, versions(big, 10)}}, false},
        Attic_Union_Case{"SeveralVersionsMerged", {{1, {{3, 5}, {7, 10}}}},
                         {{1, {{3, 6}, {7, 10}, {7, 30}}}},
                         {{1, {{3, 5}, {3, 6}, {7, 10}, {7, 30}}}}, true}),
    [](const auto& info) { return info.param.name; });

// Target and source are the same object here; the union must report nothing added and leave the
// three ids as they were.
TEST(Union, OfAMapWithItselfChangesNothing) {
  Node_Map map = make_nodes({{1, {1, 2, 3}}});
  EXPECT_FALSE(indexed_set_union(map, map));
  EXPECT_EQ(ids_of(map), (Ids{{1, {1, 2, 3}}}));
}

struct Difference_Case {
  std::string name;
  Ids target;
  Ids subtrahend;
  Ids expected;
};
void PrintTo(const Difference_Case& c, std::ostream* os) { print_case(c, os); }

class Difference_Of_Current : public testing::TestWithParam<Difference_Case> {};

// Each element of the subtrahend removes at most one equal element of the target.
TEST_P(Difference_Of_Current, RemovesOneForOne) {
  const Difference_Case& c = GetParam();
  Node_Map target = make_nodes(c.target);
  indexed_set_difference(target, make_nodes(c.subtrahend));
  EXPECT_EQ(ids_of(target), c.expected);
}

// {1, 1, 1, 2} minus {1, 2, 2} leaves {1, 1}: one 1 and the single 2 cancel, the second 2 finds
// nothing. A subtrahend index missing from the target leaves an empty entry there, and the target
// comes out sorted: {9, 3, 6} minus {6} gives {3, 9}.
INSTANTIATE_TEST_SUITE_P(
    Cases, Difference_Of_Current,
    testing::Values(
        Difference_Case{"MissingIndexLeavesEmptyEntry", {{1, {4}}}, {{2, {4}}}, {{1, {4}}, {2, {}}}},
        Difference_Case{"EqualCopyEmptiesEveryEntry", {{1, {1, 2}}, {3, {5}}},
                        {{1, {1, 2}}, {3, {5}}}, {{1, {}}, {3, {}}}},
        Difference_Case{"CountsCancelOneForOne", {{1, {1, 1, 1, 2}}}, {{1, {1, 2, 2}}}, {{1, {1, 1}}}},
        Difference_Case{"UnsortedTargetIsSorted", {{1, {9, 3, 6}}}, {{1, {6}}}, {{1, {3, 9}}}},
        Difference_Case{"AbsentElementsPassedOver", {{1, {2, 4}}}, {{1, {1, 3, 5}}}, {{1, {2, 4}}}},
        Difference_Case{"IndexesOnlyInTargetStay", {{1, {2}}, {2, {2}}}, {{2, {2}}}, {{1, {2}}, {2, {}}}},
        Difference_Case{"EmptySubtrahendVectorStillMakesEntry", {}, {{5, {}}}, {{5, {}}}}),
    [](const auto& info) { return info.param.name; });

// With target and subtrahend the same map, every entry is kept but emptied.
TEST(Difference, OfAMapFromItselfEmptiesEveryEntry) {
  Node_Map map = make_nodes({{1, {1, 2}}, {2, {3}}});
  indexed_set_difference(map, map);
  EXPECT_EQ(ids_of(map), (Ids{{1, {}}, {2, {}}}));
}

// (7, 20) cancels its equal, (8, 11) finds no (8, 10) to cancel, and the rest comes back sorted by
// id then expiry.
TEST(Difference, HistoricVersionsCancelOnlyWithTheSameExpiry) {
  Attic_Map target = make_attic({{1, {{7, 20}, {7, 10}, {8, 10}}}});
  indexed_set_difference(target, make_attic({{1, {{7, 20}, {8, 11}}}}));
  EXPECT_EQ(versions_of(target), (Versions{{1, {{7, 10}, {8, 10}}}}));
}

// `fill` puts the case's entries into an empty `Set`; `bytes` is what `eval_set` must give and
// `count` what `count_set` must give.
struct Estimate_Case {
  std::string name;
  void (*fill)(Set&);
  uint64_t bytes;
  uint32_t count;
};
void PrintTo(const Estimate_Case& c, std::ostream* os) { print_case(c, os); }

class Set_Estimate : public testing::TestWithParam<Estimate_Case> {};

TEST_P(Set_Estimate, CountsIndexEntriesAndElementsOfTheCountedMaps) {
  Set set;
  GetParam().fill(set);
  EXPECT_EQ(eval_set(set), GetParam().bytes);
  EXPECT_EQ(count_set(set), GetParam().count);
}

// Each index entry costs 64 bytes; each element costs 8 for nodes, 128 for ways and areas, 192 for
// relations, 16 for attic nodes, 136 for attic ways and 200 for attic relations. An entry with an
// empty vector costs 64 and counts 0, and `deriveds` adds to neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, Set_Estimate,
    testing::Values(
        Estimate_Case{"Empty", [](Set&) {}, 0, 0},
        Estimate_Case{"EmptyVector", [](Set& s) { s.ways[Uint31_Index(1u)]; }, 64, 0},
        Estimate_Case{"Nodes", [](Set& s) { s.nodes[Uint32_Index(1u)].resize(3); }, 64 + 3 * 8, 3},
        Estimate_Case{"Ways", [](Set& s) { s.ways[Uint31_Index(1u)].resize(2); }, 64 + 2 * 128, 2},
        Estimate_Case{"Relations", [](Set& s) { s.relations[Uint31_Index(1u)].resize(1); }, 64 + 192, 1},
        Estimate_Case{"AtticNodes", [](Set& s) { s.attic_nodes[Uint32_Index(1u)].resize(1); }, 64 + 16, 1},
        Estimate_Case{"AtticWays", [](Set& s) { s.attic_ways[Uint31_Index(1u)].resize(1); }, 64 + 136, 1},
        Estimate_Case{"AtticRelations",
                      [](Set& s) { s.attic_relations[Uint31_Index(1u)].resize(1); }, 64 + 200, 1},
        Estimate_Case{"Areas", [](Set& s) { s.areas[Uint31_Index(1u)].resize(2); }, 64 + 256, 2},
        Estimate_Case{"DerivedsNotCounted",
                      [](Set& s) { s.deriveds[Uint31_Index(1u)].resize(5); }, 0, 0},
        Estimate_Case{"SeveralIndexes",
                      [](Set& s) {
                        // Three index entries and three elements: 3*64 + 8 + 8 + 128 = 336 bytes,
                        // count 3.
                        s.nodes[Uint32_Index(1u)].resize(1);
                        s.nodes[Uint32_Index(2u)].resize(1);
                        s.ways[Uint31_Index(3u)].resize(1);
                      },
                      3 * 64 + 8 + 8 + 128, 3}),
    [](const auto& info) { return info.param.name; });

TEST(Set_Values, SwapMoveAndSelfAssignment) {
  Set a;
  a.nodes = make_nodes({{1, {1, 2}}});
  a.areas[Uint31_Index(4u)].emplace_back(9, std::vector<Uint31_Index>{});
  Set b;
  b.ways[Uint31_Index(2u)].emplace_back(Uint32_Index(5u));

  // Swap exchanges every map: `a` takes the one way entry and `b` the nodes and the area with id
  // 9.
  a.swap(b);
  EXPECT_TRUE(a.nodes.empty());
  EXPECT_EQ(a.ways.size(), 1u);
  EXPECT_EQ(ids_of(b.nodes), (Ids{{1, {1, 2}}}));
  EXPECT_EQ(b.areas.at(Uint31_Index(4u)).front().id, 9u);

  const Set& same = b;
  // Self-assignment through a const reference must leave `b`'s nodes as they were.
  b = same;
  EXPECT_EQ(ids_of(b.nodes), (Ids{{1, {1, 2}}}));

  Set c;
  // After the move `b` must hold no nodes and no areas, and its estimate must be 0.
  c = std::move(b);
  EXPECT_EQ(ids_of(c.nodes), (Ids{{1, {1, 2}}}));
  EXPECT_TRUE(b.nodes.empty());
  EXPECT_TRUE(b.areas.empty());
  EXPECT_EQ(eval_set(b), 0u);
}

TEST(Set_Values, SortOrdersHistoricVersionsByIdThenExpiry) {
  Set set;
  set.attic_nodes = make_attic({{1, {{9, 1}, {3, 8}, {3, 2}}}});
  set.nodes = make_nodes({{1, {5, 1, 3}}, {2, {}}});
  // `sort` orders each vector: attic versions by id, then expiry, current nodes by id; the empty
  // entry for index 2 is kept.
  sort(set);
  EXPECT_EQ(versions_of(set.attic_nodes), (Versions{{1, {{3, 2}, {3, 8}, {9, 1}}}}));
  EXPECT_EQ(ids_of(set.nodes), (Ids{{1, {1, 3, 5}}, {2, {}}}));
}

}  // namespace
