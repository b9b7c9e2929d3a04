// Long id lists match exactly their ids; the size a collector reports is what
// summing its result gives; range collection pauses near the memory limit at
// index changes only and resumes where it stopped; map filters keep every
// index; the set context prepares only what its usage bits ask for.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "elements/collect_items.h"
#include "elements/filter_items.h"
#include "elements/predicates.h"
#include "elements/set_with_context.h"
#include "query/evaluation_context.h"
#include "tests/elements/small_database.h"
#include "tests/storage/blank_geometry.h"

namespace {

using namespace tessel::db_builder;
using Node_Map = std::map<Uint32_Index, std::vector<Node_Skeleton>>;

constexpr uint32_t kTiles = 6;
// Six tiles of 100000 nodes each, large enough for the memory check to pause range collection.
constexpr uint32_t kNodesPerTile = 100000;

Database_Content many_nodes() {
  Database_Content content;
  uint64_t id = 1;
  for (uint32_t tile = 1; tile <= kTiles; ++tile)
    for (uint32_t i = 0; i < kNodesPerTile; ++i)
      content.nodes.current[Uint32_Index(tile << 8)].insert(Node_Skeleton(Uint64(id++), i));
  return content;
}

TEST(Range_Collection, PausesBetweenIndexesAndResumesWithoutLossOrRepeat) {
  Database_Content content = many_nodes();
  Small_Database db(content);
  Named_Statement stmt("test", 1);
  Node_Map sample;
  sample[Uint32_Index(1u)].resize(200000);
  // The limit is twice what eval_map reports for 200000 nodes under one index. With that limit the
  // first call is expected to stop before the fourth tile.
  db.rman->max_allowed_space = 2 * eval_map(sample);
  const std::set<std::pair<Uint32_Index, Uint32_Index>> ranges = {
      {Uint32_Index(0u), Uint32_Index(0xFFFFFFFFu)}};

  Node_Map collected;
  Uint32_Index lower = ranges.begin()->first;
  std::vector<uint32_t> resume_points;
  bool paused = true;
  while (paused) {
    // A caller hands on what each call gathered before reading on.
    Node_Map part;
    // Each call moves lower to where it stopped and returns true if it paused before the end of
    // the ranges.
    paused = collect_items_range(&stmt, *db.rman, ranges, Trivial_Predicate<Node_Skeleton>(),
                                 lower, part);
    for (auto& entry : part) {
      // An index that shows up in two parts would mean a pause split it.
      EXPECT_EQ(collected.count(entry.first), 0u) << "index " << entry.first.value << " split";
      collected[entry.first] = std::move(entry.second);
    }
    if (paused) resume_points.push_back(lower.value);
  }
  // Exactly one pause, resuming at tile 0x400.
  EXPECT_EQ(resume_points, std::vector<uint32_t>{4u << 8});
  ASSERT_EQ(collected.size(), kTiles);
  for (const auto& entry : collected) EXPECT_EQ(entry.second.size(), kNodesPerTile);

  Node_Map unchecked;
  Uint32_Index from = ranges.begin()->first;
  // With a null statement there is no memory check, so everything arrives in one call.
  EXPECT_FALSE(collect_items_range(nullptr, *db.rman, ranges, Trivial_Predicate<Node_Skeleton>(),
                                   from, unchecked))
      << "without a statement there is no pause";
  EXPECT_EQ(unchecked.size(), kTiles);
}

// The size a collector reports at its checks is kept as it appends; it must
// stay what summing the result gives, also for a result that held elements
// before and for elements under an index it already had.
TEST(Result_Appender, SizeIsWhatSummingTheResultGives) {
  Node_Map nodes;
  nodes[Uint32_Index(5u)] = {Node_Skeleton(Uint64(1u), 0)};
  nodes[Uint32_Index(9u)] = {Node_Skeleton(Uint64(2u), 0), Node_Skeleton(Uint64(3u), 0)};
  Result_Appender<Uint32_Index, Node_Skeleton> appender(nodes);
  // Includes repeated indexes (1 and 7), indexes already present (5 and 9), and an index below
  // earlier ones (3 after 12). The reported size must stay right through each of these cases.
  const uint32_t appended_under[] = {1, 1, 5, 7, 7, 7, 9, 12, 3};
  for (const uint32_t index : appended_under) {
    appender.append(Uint32_Index(index), Node_Skeleton(Uint64(100u + index), 0));
    EXPECT_EQ(appender.size(), eval_map(nodes)) << "after index " << index;
  }
  // The distinct indexes are 1, 3, 5, 7, 9 and 12.
  EXPECT_EQ(nodes.size(), 6u);
  EXPECT_EQ(nodes[Uint32_Index(7u)].size(), 3u);

  std::map<Uint31_Index, std::vector<Way_Skeleton>> ways;
  Result_Appender<Uint31_Index, Way_Skeleton> way_appender(ways);
  way_appender.append(Uint31_Index(4u), Way_Skeleton(Uint32_Index(1u)));
  way_appender.append(Uint31_Index(4u), Way_Skeleton(Uint32_Index(2u)));
  EXPECT_EQ(way_appender.size(), eval_map(ways));
  // Appending under an index below one already present.
  way_appender.append(Uint31_Index(2u), Way_Skeleton(Uint32_Index(3u)));
  EXPECT_EQ(way_appender.size(), eval_map(ways));
}

TEST(Range_Collection, EmptyOrPassedRangesCollectNothing) {
  Database_Content content;
  content.nodes.current[Uint32_Index(0x100u)] = {Node_Skeleton(Uint64(1u), 0)};
  Small_Database db(content);
  const struct {
    std::set<std::pair<Uint32_Index, Uint32_Index>> ranges;
    uint32_t lower;
  } cases[] = {
      {{}, 0},
      {{{Uint32_Index(0x200u), Uint32_Index(0x300u)}}, 0x200},
      {{{Uint32_Index(0x000u), Uint32_Index(0x200u)}}, 0x101},
  };
  for (const auto& c : cases) {
    Node_Map result;
    Uint32_Index lower(c.lower);
    EXPECT_FALSE(collect_items_range(nullptr, *db.rman, c.ranges,
                                     Trivial_Predicate<Node_Skeleton>(), lower, result));
    EXPECT_TRUE(result.empty());
  }
}

TEST(Filter_Items, KeepsOrderAndEveryIndex) {
  // Index 1 holds id 3, id 1 and id 3 again, with lower words 0, 0 and 1. Index 3 is empty, so the
  // tests can check that empty indexes survive filtering.
  Node_Map map = {{Uint32_Index(1u), {Node_Skeleton(Uint64(3u), 0), Node_Skeleton(Uint64(1u), 0),
                                      Node_Skeleton(Uint64(3u), 1)}},
                  {Uint32_Index(2u), {Node_Skeleton(Uint64(2u), 0)}},
                  {Uint32_Index(3u), {}}};
  const struct {
    std::vector<Uint64> ids;
    bool negate;
    // Maps each index to the lower words of the nodes it keeps. Every index stays in the map even
    // when all its nodes are filtered out.
    std::map<uint32_t, std::vector<uint32_t>> expected;  // index -> lower words
  } cases[] = {
      {{Uint64(3u)}, false, {{1, {0, 1}}, {2, {}}, {3, {}}}},
      {{Uint64(3u)}, true, {{1, {0}}, {2, {0}}, {3, {}}}},
      {{}, false, {{1, {}}, {2, {}}, {3, {}}}},
      {{}, true, {{1, {0, 0, 1}}, {2, {0}}, {3, {}}}},
  };
  for (const auto& c : cases) {
    Node_Map filtered = map;
    const Id_Predicate<Node_Skeleton> ids(c.ids);
    if (c.negate)
      filter_items(Not_Predicate<Node_Skeleton, Id_Predicate<Node_Skeleton>>(ids), filtered);
    else
      filter_items(ids, filtered);
    std::map<uint32_t, std::vector<uint32_t>> found;
    for (const auto& entry : filtered) {
      std::vector<uint32_t>& words = found[entry.first.value];
      for (const Node_Skeleton& node : entry.second) words.push_back(node.lower_word);
    }
    EXPECT_EQ(found, c.expected);
  }
}

// Long lists answer through bits: exact ones for ids close together, a
// hash for spread ones. Every listed id and its neighbours, and the ends of
// the id range, must match exactly as the list says.
TEST(Id_Predicate, LongListsMatchExactlyTheListedIds) {
  const auto spaced = [](uint64_t first, uint64_t step, size_t count) {
    std::vector<Uint64> ids;
    for (size_t i = 0; i < count; ++i) ids.push_back(Uint64(first + i * step));
    return ids;
  };
  std::vector<Uint64> ends = spaced(1, 3, 5000);
  // Puts 0 at the front and the largest id at the back, to test both ends of the id range.
  ends.push_back(Uint64(~uint64_t(0)));
  ends.insert(ends.begin(), Uint64(0u));
  std::vector<Uint64> two_clusters = spaced(1000, 2, 3000);
  const std::vector<Uint64> far = spaced(uint64_t(1) << 40, 2, 3000);
  two_clusters.insert(two_clusters.end(), far.begin(), far.end());
  const std::vector<std::vector<Uint64>> lists = {
      spaced(100, 1, 5000),               // dense
      spaced(7, 61, 6000),                // close enough for exact bits
      spaced(5, 1000003, 5000),           // spread: hashed bits
      ends,                               // 0 and the largest id
      two_clusters,                       // two dense parts far apart
      spaced(~uint64_t(0) - 9999, 2, 5000),  // at the top of the range
  };
  for (const std::vector<Uint64>& ids : lists) {
    const Id_Predicate<Node_Skeleton> listed(ids);
    const std::set<uint64_t> oracle = [&ids] {
      std::set<uint64_t> values;
      for (const Uint64& id : ids) values.insert(id.value);
      return values;
    }();
    // Besides the ends, each listed id is probed along with its two neighbours. For 0, the lower
    // neighbour wraps to the largest id, which is also listed.
    std::vector<uint64_t> probes = {0, 1, 2, ~uint64_t(0), ~uint64_t(0) - 1};
    for (const Uint64& id : ids)
      for (uint64_t probe : {id.value - 1, id.value, id.value + 1}) probes.push_back(probe);
    for (uint64_t probe : probes) {
      const Node_Skeleton node(Uint64(probe), 0);
      // The predicate must agree with the oracle set on every probe: no extra match and no miss.
      EXPECT_EQ(listed.match(node), oracle.count(probe) == 1)
          << "id " << probe << " in a list from " << ids.front().value;
    }
  }
}

class Test_Geometry : public Blank_Geometry {
 public:
  // Returns a fresh Test_Geometry, which is enough for the derived element to own a geometry.
  std::unique_ptr<Opaque_Geometry> clone() const override {
    return std::make_unique<Test_Geometry>();
  }
};

TEST(Set_Context, PreparesOnlyWhatTheUsageBitsAskFor) {
  Database_Content content;
  const Uint32_Index tile(0x100u);
  content.nodes.tags_local[Tag_Index_Local(tile.value, "k", "v")] = {Uint64(1u)};
  // Node 1 gets metadata with version 3, the value checked below.
  content.nodes.meta[Uint31_Index(tile.value)] = {
      OSM_Element_Metadata_Skeleton<Uint64>(Uint64(1u), 3, 30, 4, 5)};
  Small_Database db(content);
  Set set;
  set.nodes[tile] = {Node_Skeleton(Uint64(1u), 0)};
  set.areas[Uint31_Index(0x100u)] = {Area_Skeleton(9, {})};
  // A derived element that carries tags and a geometry of its own.
  set.deriveds[Uint31_Index(0u)].emplace_back(
      "d", Uint64(2u), Tag_List{{"x", "y"}}, std::make_unique<Test_Geometry>());
  Named_Statement stmt("test", 1);
  const struct {
    uint32_t usage;
    bool tags;
    bool meta;
  } cases[] = {
      {Set_Usage::TAGS, true, false},
      {Set_Usage::META, false, true},
      {Set_Usage::SKELETON, false, false},
      {Set_Usage::TAGS | Set_Usage::META | Set_Usage::GEOMETRY, true, true},
  };
  for (const auto& c : cases) {
    Set_With_Context context;
    context.prefetch(c.usage, set, stmt, *db.rman);
    // A fresh context per case, so what was prepared for one usage cannot leak into the next.
    const auto node = context.get_context(tile, set.nodes[tile][0]);
    EXPECT_EQ(node.tags != nullptr, c.tags) << c.usage;
    EXPECT_EQ(node.meta != nullptr, c.meta) << c.usage;
    if (node.meta) {
      EXPECT_EQ(node.meta->version, 3u);
    }
    // This holds for every case, because none of the usage bits in the table asks for user names.
    EXPECT_EQ(node.user_name, nullptr) << "no user names were requested";
    EXPECT_EQ(node.geometry != nullptr, (c.usage & Set_Usage::GEOMETRY) != 0) << c.usage;
    const auto area = context.get_context(Uint31_Index(0x100u), set.areas.begin()->second[0]);
    // The area's geometry is null in every case, even when the GEOMETRY bit is set.
    EXPECT_EQ(area.geometry, nullptr);
    const auto& derived_element = set.deriveds.begin()->second[0];
    const auto derived = context.get_context(Uint31_Index(0u), derived_element);
    // A derived element's context points at the geometry it owns, whatever the usage bits say.
    EXPECT_EQ(derived.geometry, derived_element.geometry.get()) << "its own geometry, always";
    EXPECT_EQ(derived.tags != nullptr, c.tags);
    // A derived element's metadata is always null, even when META is requested.
    EXPECT_EQ(derived.meta, nullptr);
  }
}

}  // namespace
