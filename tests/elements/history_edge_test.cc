// The dated collection on hand-made records: which version is valid at a
// date, how failed rebuilds and duplicates are reported, and how the
// metadata and undeleted files correct the candidates.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "elements/collect_items_by_timestamp.h"
#include "elements/filter_attic_elements.h"
#include "elements/history_merge.h"
#include "elements/keep_matching_skeletons.h"
#include "elements/predicates.h"
#include "tests/elements/small_database.h"

namespace {

using namespace tessel::db_builder;
using Versions = std::vector<std::pair<uint64_t, uint64_t>>;  // id, expiry

// A single tile shared by every node test; the node attic map is keyed by the same value as a
// Uint31_Index, while the collected maps come back keyed by this Uint32_Index.
const Uint32_Index kTile(0x1000u);
const Uint31_Index kWayIndex(0x1000u);

// Flattens both maps into (id, expiry) pairs: all current entries first with Timestamp::NOW as
// their expiry, then all attic entries with their own timestamp, each in map order and then vector
// order. The expected lists in the tests follow that order, so current ids always come before
// historic ones.
template <typename Current, typename Attic_Map>
Versions versions_of(const Current& current, const Attic_Map& attic) {
  Versions result;
  for (const auto& entry : current)
    for (const auto& element : entry.second) result.emplace_back(element.id.value, Timestamp::NOW);
  for (const auto& entry : attic)
    for (const auto& element : entry.second) result.emplace_back(element.id.value, element.timestamp);
  return result;
}

// Traced at date 20: node 1's attic expiry of 20 is not after the date, so its current version
// stays. Node 2 has expiries 30 and 40 and keeps 30. Node 3 exists only now, and node 4 exists
// only in the attic, valid until 25. At date 45 no expiry is later than the date, so node 4 has no
// valid version and vanishes.
TEST(Node_Merge, KeepsPerIdTheVersionWithTheSmallestExpiryAfterTheDate) {
  Database_Content content;
  content.nodes.current[kTile] = {Node_Skeleton(Uint64(1u), 1), Node_Skeleton(Uint64(2u), 2),
                                  Node_Skeleton(Uint64(3u), 3)};
  content.nodes.attic[Uint31_Index(kTile.value)] = {
      Attic<Node_Skeleton>(Node_Skeleton(Uint64(1u), 10), 20),
      Attic<Node_Skeleton>(Node_Skeleton(Uint64(2u), 20), 30),
      Attic<Node_Skeleton>(Node_Skeleton(Uint64(2u), 21), 40),
      Attic<Node_Skeleton>(Node_Skeleton(Uint64(4u), 40), 25)};
  Small_Database db(content);
  const struct {
    uint64_t date;
    Versions expected;
  } cases[] = {
      // An expiry equal to the date is no longer valid at it.
      {20, {{1, Timestamp::NOW}, {3, Timestamp::NOW}, {2, 30}, {4, 25}}},
      {19, {{3, Timestamp::NOW}, {1, 20}, {2, 30}, {4, 25}}},
      {30, {{1, Timestamp::NOW}, {3, Timestamp::NOW}, {2, 40}}},
      {45, {{1, Timestamp::NOW}, {2, Timestamp::NOW}, {3, Timestamp::NOW}}},
  };
  for (const auto& c : cases) {
    std::map<Uint32_Index, std::vector<Node_Skeleton>> current;
    std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>> attic;
    const std::vector<Uint32_Index> indexes = {kTile};
    collect_items_discrete_by_timestamp(nullptr, *db.rman, indexes,
                                        Trivial_Predicate<Node_Skeleton>(), c.date, current,
                                        attic);
    EXPECT_EQ(versions_of(current, attic), c.expected) << "at " << c.date;
    // Both result maps keep the tile's key even when its vector ends up empty, as the attic vector
    // does at date 45.
    EXPECT_EQ(current.count(kTile), 1u);
    EXPECT_EQ(attic.count(kTile), 1u);
  }
  // The collection at these dates never reports an error.
  EXPECT_TRUE(db.errors.runtime_errors.empty());
}

// At date 10, node 1's valid version is the attic one (expiry 20 is after 10), so its current
// record is dropped before the predicate runs. Node 2 is valid now but fails the id predicate.
TEST(Node_Merge, ThePredicateChoosesAmongValidVersionsOnly) {
  Database_Content content;
  content.nodes.current[kTile] = {Node_Skeleton(Uint64(1u), 1), Node_Skeleton(Uint64(2u), 2)};
  content.nodes.attic[Uint31_Index(kTile.value)] = {
      Attic<Node_Skeleton>(Node_Skeleton(Uint64(1u), 10), 20)};
  Small_Database db(content);
  const std::vector<Uint64> ids = {Uint64(1u)};
  std::map<Uint32_Index, std::vector<Node_Skeleton>> current;
  std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>> attic;
  const std::vector<Uint32_Index> indexes = {kTile};
  collect_items_discrete_by_timestamp(nullptr, *db.rman, indexes, Id_Predicate<Node_Skeleton>(ids),
                                      10, current, attic);
  EXPECT_EQ(versions_of(current, attic), (Versions{{1, 20}}));
}

// Reports one error per adjacent equal pair, not per id: three copies of 7 give two messages, two
// copies of 8 give one, and 9 gives none. NOW is printed by name, while a packed date is printed
// as an ISO time. The empty database only supplies the resource manager and its error list.
TEST(Duplicate_Versions, EachAdjacentEqualPairIsReported) {
  Database_Content content;
  Small_Database db(content);
  const Valid_Versions<Uint64> versions = {
      {Uint64(7u), Timestamp::NOW}, {Uint64(7u), Timestamp::NOW}, {Uint64(7u), Timestamp::NOW},
      {Uint64(8u), Timestamp::pack(2020, 1, 2, 3, 4, 5)},
      {Uint64(8u), Timestamp::pack(2020, 1, 2, 3, 4, 5)}, {Uint64(9u), 5}};
  check_for_duplicated_objects<Node_Skeleton>(versions, *db.rman);
  EXPECT_EQ(db.errors.runtime_errors,
            (std::vector<std::string>{"Node 7 appears multiple times at timestamp NOW",
                                      "Node 7 appears multiple times at timestamp NOW",
                                      "Node 8 appears multiple times at timestamp 2020-01-02T03:04:05Z"}));
}

// A partial delta that drops the node at list position 0 and inserts node 100 there. The geometry
// removals are passed through unchanged, so the caller chooses whether the geometry stays
// consistent.
Way_Delta change_delta(uint32_t id, std::vector<uint32_t> geom_removed) {
  Way_Delta delta;
  delta.id = Uint32_Index(id);
  delta.full = false;
  delta.nds_removed = {0};
  delta.nds_added = {{0, Uint64(100u)}};
  delta.geom_removed = std::move(geom_removed);
  return delta;
}

TEST(Way_Rebuild, FailuresAreReportedAndTheNextOlderDeltaUsesTheSameBase) {
  Database_Content content;
  // Four equal coordinates in the test tile, one for each node of way 5.
  std::vector<Quad_Coord> geometry(4, Quad_Coord(kTile.value, 1));
  content.ways.current[kWayIndex] = {
      Way_Skeleton(Uint32_Index(5u), {Uint64(1u), Uint64(2u), Uint64(3u), Uint64(4u)}, geometry)};
  // Way 5: the newest delta breaks the geometry, the older one applies to
  // the current record. Way 6 has no current record to apply its change to.
  content.ways.attic[kWayIndex] = {
      Attic<Way_Delta>(change_delta(5, {0}), Timestamp::pack(2021, 1, 1, 0, 0, 0)),
      Attic<Way_Delta>(change_delta(5, {}), Timestamp::pack(2020, 1, 1, 0, 0, 0)),
      Attic<Way_Delta>(change_delta(6, {}), Timestamp::pack(2020, 1, 1, 0, 0, 0))};
  Small_Database db(content);
  std::map<Uint31_Index, std::vector<Way_Skeleton>> current;
  std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>> attic;
  const std::vector<Uint31_Index> indexes = {kWayIndex};
  collect_items_discrete_by_timestamp(nullptr, *db.rman, indexes,
                                      Trivial_Predicate<Way_Skeleton>(),
                                      Timestamp::pack(2019, 1, 1, 0, 0, 0), current, attic);
  // Exactly two failures: the newest delta of way 5 and the only delta of way 6.
  ASSERT_EQ(db.errors.runtime_errors.size(), 2u);
  // rfind at position 0 is a prefix test, so only the text up to "Bad geometry for way " is
  // compared and the rest of the message may vary.
  EXPECT_EQ(db.errors.runtime_errors[0].rfind(
                "Way 5 cannot be expanded at timestamp 2021-01-01T00:00:00Z: Bad geometry for way ", 0),
            0u)
      << db.errors.runtime_errors[0];
  // Way 6 has no current record as its base, and that gives this shorter message ending in a full
  // stop.
  EXPECT_EQ(db.errors.runtime_errors[1], "Way 6 cannot be expanded at timestamp 2020-01-01T00:00:00Z.");
  // The older delta of way 5 applied to the current record, not to the
  // failed version; the current record itself is no longer valid.
  ASSERT_EQ(attic[kWayIndex].size(), 1u);
  const Attic<Way_Skeleton>& rebuilt = attic[kWayIndex][0];
  EXPECT_EQ(rebuilt.id.value, 5u);
  EXPECT_EQ(rebuilt.timestamp, Timestamp::pack(2020, 1, 1, 0, 0, 0));
  EXPECT_EQ(rebuilt.nds, (std::vector<Uint64>{Uint64(100u), Uint64(2u), Uint64(3u), Uint64(4u)}));
  // The current record expires at the 2020 delta, so it is not valid at 2019.
  EXPECT_TRUE(current[kWayIndex].empty());
}

using Node_Maps = std::pair<std::map<Uint32_Index, std::vector<Node_Skeleton>>,
                            std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>>>;

// Builds the two input maps. For a current element the pair's second value is used as its index,
// not as an expiry. Each historic version is filed under index id % 2 with a skeleton position of
// 0.
Node_Maps node_maps(const Versions& current_ids, const Versions& attic_versions) {
  Node_Maps maps;
  for (const auto& v : current_ids)
    maps.first[Uint32_Index(uint32_t(v.second))].emplace_back(Uint64(v.first), 0u);
  for (const auto& v : attic_versions)
    maps.second[Uint32_Index(uint32_t(v.first % 2))].emplace_back(Node_Skeleton(Uint64(v.first), 0),
                                                                   v.second);
  return maps;
}

// The in-place form and the form that merges into a single attic map must select the same versions
// for every case.
TEST(Keep_Matching, OneVersionPerElementAcrossIndexes) {
  // Current elements (id, index) and historic versions (id, expiry); a
  // historic version lies under index id % 2.
  const struct {
    Versions current;
    Versions attic;
    uint64_t date;
    Versions expected;
  } cases[] = {
      {{{1, 5}}, {{1, 20}}, 10, {{1, 20}}},
      {{{1, 5}}, {{1, 10}}, 10, {{1, Timestamp::NOW}}},
      {{}, {{1, 10}}, 10, {}},
      {{}, {{1, 30}, {1, 20}, {3, 20}}, 10, {{1, 20}, {3, 20}}},
      {{{2, 5}}, {{2, 20}, {2, 20}}, 10, {{2, 20}, {2, 20}}},
      {{{1, 5}, {2, 6}}, {{1, 20}}, Timestamp::NOW, {{1, Timestamp::NOW}, {2, Timestamp::NOW}}},
  };
  for (const auto& c : cases) {
    Node_Maps in_place = node_maps(c.current, c.attic);
    keep_matching_skeletons(in_place.first, in_place.second, c.date);
    EXPECT_EQ(versions_of(in_place.first, in_place.second), c.expected);
    // The in-place form empties vectors but keeps every attic index that was there before.
    EXPECT_EQ(in_place.second.size(), node_maps(c.current, c.attic).second.size())
        << "no index is erased";
    const Node_Maps source = node_maps(c.current, c.attic);
    std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>> merged;
    // The merged form writes each kept current element as an attic entry. Its order is not fixed,
    // so both lists are sorted before they are compared, and none of its index vectors may be left
    // empty.
    keep_matching_skeletons(merged, source.first, source.second, c.date);
    Versions merged_versions = versions_of(std::map<Uint32_Index, std::vector<Node_Skeleton>>(), merged);
    std::sort(merged_versions.begin(), merged_versions.end());
    Versions expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(merged_versions, expected);
    for (const auto& entry : merged) EXPECT_FALSE(entry.second.empty());
  }
}

// Produces one Node per valid version across all indexes, sorted by id. The upper word of each
// coordinate is the index the version came from, and the lower word is the skeleton's stored
// position. The tags are left empty.
TEST(Keep_Matching, NodeListHoldsTheValidVersionsWithTheirPositionsSortedById) {
  std::map<Uint32_Index, std::vector<Node_Skeleton>> current;
  std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>> attic;
  current[Uint32_Index(6u)] = {Node_Skeleton(Uint64(5u), 50)};
  current[Uint32_Index(7u)] = {Node_Skeleton(Uint64(1u), 10), Node_Skeleton(Uint64(3u), 30)};
  // Node 1 moved away from index 2 at 20; node 4 was deleted at 15.
  attic[Uint32_Index(2u)] = {Attic<Node_Skeleton>(Node_Skeleton(Uint64(1u), 11), 20),
                             Attic<Node_Skeleton>(Node_Skeleton(Uint64(4u), 40), 15)};
  const struct {
    uint64_t date;
    std::vector<std::tuple<uint64_t, uint32_t, uint32_t>> expected;  // id, upper, lower
  } cases[] = {
      {10, {{1, 2, 11}, {3, 7, 30}, {4, 2, 40}, {5, 6, 50}}},
      {15, {{1, 2, 11}, {3, 7, 30}, {5, 6, 50}}},
      {20, {{1, 7, 10}, {3, 7, 30}, {5, 6, 50}}},
      {Timestamp::NOW, {{1, 7, 10}, {3, 7, 30}, {5, 6, 50}}},
  };
  for (const auto& c : cases) {
    // The stale node 99 must be gone after each call, which shows that the list is replaced.
    std::vector<Node> nodes = {Node(Uint64(99u), Quad_Coord(1, 1))};  // replaced, not appended to
    keep_matching_skeletons(nodes, current, attic, c.date);
    std::vector<std::tuple<uint64_t, uint32_t, uint32_t>> got;
    for (const Node& node : nodes) {
      got.emplace_back(node.id.value, node.coord.upper_word, node.coord.lower_word);
      EXPECT_TRUE(node.tags.empty());
    }
    EXPECT_EQ(got, c.expected) << "at " << c.date;
  }
  std::vector<Node> none;
  // With empty maps the result is empty.
  keep_matching_skeletons(none, {}, {}, 10);
  EXPECT_TRUE(none.empty());
}

// Every case starts with all four ids as current candidates. Traced at 15: node 1's newer version
// is dated 30, so it becomes historic with expiry 30. Node 2 is gone until its undeleted record at
// 25. Node 3, made exactly at 15, stays current, and node 4 is dropped until 50. At 5 nothing
// exists yet.
TEST(Attic_Filter, MetadataAndUndeletedRecordsCorrectTheCandidates) {
  Database_Content content;
  const Uint31_Index meta_index(kTile.value);
  using Meta = OSM_Element_Metadata_Skeleton<Uint64>;
  // 1: made at 10, changed at 30. 2: made at 10, deleted and back at 25.
  // 3: made at 15 exactly. 4: made only at 50.
  content.nodes.meta_attic[meta_index] = {Meta(Uint64(1u), 1, 10, 1, 1), Meta(Uint64(2u), 1, 10, 1, 1)};
  content.nodes.meta[meta_index] = {Meta(Uint64(1u), 2, 30, 2, 1), Meta(Uint64(2u), 3, 25, 3, 1),
                                    Meta(Uint64(3u), 1, 15, 4, 1), Meta(Uint64(4u), 1, 50, 5, 1)};
  content.nodes.undeleted[meta_index] = {Attic<Uint64>(Uint64(2u), 25)};
  Small_Database db(content);
  const struct {
    uint64_t date;
    Versions expected;
  } cases[] = {
      {15, {{3, Timestamp::NOW}, {1, 30}}},
      {25, {{2, Timestamp::NOW}, {3, Timestamp::NOW}, {1, 30}}},
      {60, {{1, Timestamp::NOW}, {2, Timestamp::NOW}, {3, Timestamp::NOW}, {4, Timestamp::NOW}}},
      {5, {}},
  };
  for (const auto& c : cases) {
    std::map<Uint32_Index, std::vector<Node_Skeleton>> current;
    std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>> attic;
    for (uint64_t id : {1, 2, 3, 4}) current[kTile].emplace_back(Uint64(id), 0u);
    filter_attic_elements(*db.rman, c.date, current, attic);
    Versions found = versions_of(current, attic);
    EXPECT_EQ(found, c.expected) << "at " << c.date;
  }
}

}  // namespace
