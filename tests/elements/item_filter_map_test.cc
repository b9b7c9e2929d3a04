/*
 * Tests item_filter_map, which trims each vector of a filtered map to the elements the reference
 * map holds under the same index. It covers current node skeletons and historic versions. The
 * helpers build both maps from plain ids. The lower word of each node records which map it came
 * from, so the test can see whose copy survived.
 */
#include "elements/item_filter_map.h"

#include "storage/element_records.h"
#include "storage/index_types.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace {

using Ids = std::map<uint32_t, std::vector<uint64_t>>;
using Node_Map = std::map<Uint32_Index, std::vector<Node_Skeleton>>;
using Versions = std::map<uint32_t, std::vector<std::pair<uint64_t, uint64_t>>>;
using Attic_Map = std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>>;

// The lower word tells which map a surviving element was copied from.
Node_Map make_nodes(const Ids& ids, uint32_t origin) {
  // Each index gets its own vector. An index with an empty id list still appears, with an empty
  // vector.
  Node_Map result;
  for (const auto& [index, list] : ids) {
    auto& vec = result[Uint32_Index(index)];
    for (uint64_t id : list) vec.emplace_back(Uint64(id), origin);
  }
  return result;
}

// Historic versions carry lower word 0, so only the id and the timestamp tell them apart.
Attic_Map make_attic(const Versions& versions) {
  Attic_Map result;
  for (const auto& [index, list] : versions) {
    auto& vec = result[Uint32_Index(index)];
    for (auto [id, when] : list) vec.emplace_back(Node_Skeleton(Uint64(id), 0), when);
  }
  return result;
}

// Named rows for the current-node table; the name prefixes every failure message.
struct Case {
  const char* name;
  Ids filtered;
  Ids reference;
  Ids expected;  // an index with an empty list stays in the map
};

TEST(ItemFilterMap, KeepsWhatTheReferenceHoldsAtTheSameIndex) {
  const Case cases[] = {
      {"disjoint indexes empty the vector but keep the index", {{1, {5}}}, {{2, {5}}}, {{1, {}}}},
      {"same id under another index is not kept", {{1, {5, 6}}}, {{1, {6}}, {2, {5}}}, {{1, {6}}}},
      {"survivors follow the reference's order", {{1, {9, 3, 7}}}, {{1, {7, 3}}}, {{1, {7, 3}}}},
      {"empty reference", {{1, {1}}, {2, {2}}}, {}, {{1, {}}, {2, {}}}},
      {"the filtered map gains no index", {}, {{1, {1}}}, {}},
  };
  // The filtered map is tagged 1 and the reference 2. A survivor carrying 2 shows that the kept
  // element is the reference's copy, in the reference's order.
  for (const Case& c : cases) {
    Node_Map filtered = make_nodes(c.filtered, 1);
    item_filter_map(filtered, make_nodes(c.reference, 2));
    // Turns the result back into plain ids, keeping indexes whose vectors were emptied, so
    // `expected` can list them with {}.
    Ids got;
    for (const auto& [index, vec] : filtered) {
      auto& list = got[index.value];
      for (const auto& node : vec) {
        list.push_back(node.id.value);
        EXPECT_EQ(node.lower_word, 2u) << c.name << ": not the reference's copy";
      }
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Node 5 at 100 and node 6 at 100 have no match in the reference, which holds 5 at 200 and 6 at
// 300. Only 5 at 200 survives, so matching compares timestamps as well as ids.
TEST(ItemFilterMap, HistoricVersionsDifferByTimestamp) {
  Attic_Map filtered = make_attic({{1, {{5, 100}, {5, 200}, {6, 100}}}});
  item_filter_map(filtered, make_attic({{1, {{5, 200}, {6, 300}}}}));
  // ASSERT ends the test here if the vector is not of size one, before the element is read.
  ASSERT_EQ(filtered.at(Uint32_Index(1u)).size(), 1u);
  EXPECT_EQ(filtered.at(Uint32_Index(1u))[0].timestamp, 200u);
}

}  // namespace
