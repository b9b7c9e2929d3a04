// Lookups by id lists and by index ranges on a real extract return exactly
// the elements of the file that they name, with their tags and metadata.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "elements/collect_items.h"
#include "elements/get_indexes.h"
#include "query/resource_manager.h"
#include "tests/elements/element_state.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/osm_file_reader.h"
#include "tests/query/runtime_fakes.h"
#include "tests/testing/db_builder/cached_database.h"

namespace {

using namespace tessel::db_builder;
using namespace tessel::element_state;

// Checks lookups against the monaco.osm.pbf extract in the shared data directory: by id lists
// through get_indexes_ and collect_items_discrete, by node tile ranges, and by splitting a full
// way scan into two index ranges. The suite reads the file and opens a cached database built from
// it once. If the file is missing, SetUpTestSuite leaves every pointer null and SetUp skips each
// test. described turns results into State maps with tags and metadata, and they are compared with
// expected_state of the file's versions, cut by expected_of to the requested ids.
const std::string kExtract = std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf";

class Monaco_Lookup : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    struct stat info;
    if (stat(kExtract.c_str(), &info) != 0) return;
    input = new Osm_Data(read_osm_file(kExtract));
    // The lambda hands the parsed data to cached_database, so input must be read before this line.
    dir = new Cached_Dir{cached_database(kExtract, [] { return *input; })};
    transaction = new Nonsynced_Transaction(false, false, dir->dir(), "");
    rman = new Resource_Manager(*transaction, nullptr, nullptr, &errors);
  }
  // The manager goes first, then the transaction it works on, then the data and the directory;
  // deleting the null pointers left when the file is missing does nothing.
  static void TearDownTestSuite() {
    delete rman;
    delete transaction;
    delete input;
    delete dir;
  }
  void SetUp() override {
    if (!dir) GTEST_SKIP() << "no extract at " << kExtract;
  }

  // The described elements of `set`, all kinds together keyed by kind.
  static std::map<int, State> described(const Set& set) {
    Named_Statement stmt("test", 1);
    Set_With_Context context;
    // Tags and metadata are fetched for the whole set in one step before add_state reads them from
    // the context.
    context.prefetch(Set_Usage::TAGS | Set_Usage::META, set, stmt, *rman);
    std::map<int, State> result;
    // Keys 1, 2 and 3 hold nodes, ways and relations, the keys the tests read back.
    add_state(result[1], set.nodes, context);
    add_state(result[2], set.ways, context);
    add_state(result[3], set.relations, context);
    return result;
  }

  template <typename Version>
  static State expected_of(const std::vector<Version>& versions, const std::set<uint64_t>& ids) {
    State all = expected_state(versions);
    State result;
    // Ids that the file lacks are skipped, so a requested absent id must also be absent from the
    // lookup result.
    for (uint64_t id : ids)
      if (all.count(id)) result[id] = all[id];
    return result;
  }

  template <typename Version>
  static std::set<uint64_t> sample_ids(const std::vector<Version>& versions, size_t count,
                                       uint32_t seed) {
    std::mt19937 random(seed);
    std::set<uint64_t> ids;
    // Draws with replacement, so the set may hold fewer than count ids. The fixed seed makes each
    // case repeatable, and an empty version list gives an empty set.
    for (size_t i = 0; i < count && !versions.empty(); ++i)
      ids.insert(versions[random() % versions.size()].id);
    return ids;
  }

  static Cached_Dir* dir;
  static Osm_Data* input;
  static Nonsynced_Transaction* transaction;
  static Recording_Error_Output errors;
  static Resource_Manager* rman;
};

Cached_Dir* Monaco_Lookup::dir = nullptr;
Osm_Data* Monaco_Lookup::input = nullptr;
Nonsynced_Transaction* Monaco_Lookup::transaction = nullptr;
Recording_Error_Output Monaco_Lookup::errors;
Resource_Manager* Monaco_Lookup::rman = nullptr;

template <typename Skeleton, typename Index>
void collect_by_ids(Resource_Manager& rman, const std::set<uint64_t>& wanted,
                    std::map<Index, std::vector<Skeleton>>& result) {
  std::vector<typename Skeleton::Id_Type> ids;
  for (uint64_t id : wanted) ids.emplace_back(id);
  // The index list is checked to be sorted before collect_items_discrete reads it. Id_Predicate
  // then narrows what is stored at those indexes to the requested ids.
  const std::vector<Index> indexes = get_indexes_<Index, Skeleton>(ids, rman);
  ASSERT_TRUE(std::is_sorted(indexes.begin(), indexes.end()));
  collect_items_discrete(nullptr, rman, Element_Kind<Skeleton>::current(), indexes,
                         Id_Predicate<Skeleton>(ids), result);
}

TEST_F(Monaco_Lookup, IdListsFindExactlyTheNamedElements) {
  // Ids of the file, ids the file lacks, and ids beyond every map block.
  struct Case {
    uint32_t seed;
    size_t count;
    std::vector<uint64_t> absent;
  } cases[] = {
      {1, 1, {}},
      {2, 50, {1, 3}},
      {3, 2000, {(uint64_t(1) << 50) + 7, 0xFFFFFFF0u}},
  };
  for (const Case& c : cases) {
    std::set<uint64_t> nodes = sample_ids(input->nodes, c.count, c.seed);
    std::set<uint64_t> ways = sample_ids(input->ways, c.count, c.seed);
    std::set<uint64_t> relations = sample_ids(input->relations, c.count, c.seed);
    // Absent ids go to ways and relations only when they fit in 32 bits, so the id (1 << 50) + 7
    // is tried as a node alone.
    for (uint64_t id : c.absent) {
      nodes.insert(id);
      if (id <= 0xFFFFFFFFu) {
        ways.insert(id);
        relations.insert(id);
      }
    }
    Set set;
    collect_by_ids<Node_Skeleton>(*rman, nodes, set.nodes);
    collect_by_ids<Way_Skeleton>(*rman, ways, set.ways);
    collect_by_ids<Relation_Skeleton>(*rman, relations, set.relations);
    auto found = described(set);
    EXPECT_EQ(found[1], expected_of(input->nodes, nodes)) << "seed " << c.seed;
    EXPECT_EQ(found[2], expected_of(input->ways, ways)) << "seed " << c.seed;
    EXPECT_EQ(found[3], expected_of(input->relations, relations)) << "seed " << c.seed;
  }
}

TEST_F(Monaco_Lookup, IndexRangesFindTheNodesOfTheirTiles) {
  std::vector<uint32_t> tiles;
  for (const Node_Version& node : input->nodes)
    tiles.push_back(encode_coord(node.ilat, node.ulon).upper_word);
  std::sort(tiles.begin(), tiles.end());
  tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
  ASSERT_GT(tiles.size(), 10u);
  // With more than ten distinct tiles, the picks at one fifth, one third, one half and four fifths
  // are strictly increasing. For example, 11 tiles give positions 2, 3, 5 and 8, so [a,b) and
  // [c,d) are disjoint and not empty.
  const uint32_t a = tiles[tiles.size() / 5], b = tiles[tiles.size() / 3];
  const uint32_t c = tiles[tiles.size() / 2], d = tiles[tiles.size() * 4 / 5];
  const std::vector<std::set<std::pair<Uint32_Index, Uint32_Index>>> range_sets = {
      {},
      {{Uint32_Index(a), Uint32_Index(a + 1)}},
      {{Uint32_Index(a), Uint32_Index(b)}, {Uint32_Index(c), Uint32_Index(d)}},
      {{Uint32_Index(0u), Uint32_Index(0xFFFFFFFFu)}},
  };
  for (const auto& ranges : range_sets) {
    Set set;
    // lower starts at the first range's start, or 0 when there are no ranges, and is passed by
    // reference.
    Uint32_Index lower = ranges.empty() ? Uint32_Index(0u) : ranges.begin()->first;
    EXPECT_FALSE(collect_items_range(nullptr, *rman, ranges, Trivial_Predicate<Node_Skeleton>(),
                                     lower, set.nodes));
    std::set<uint64_t> inside;
    for (const Node_Version& node : input->nodes) {
      const uint32_t tile = encode_coord(node.ilat, node.ulon).upper_word;
      for (const auto& range : ranges)
        if (range.first.value <= tile && tile < range.second.value) inside.insert(node.id);
    }
    EXPECT_EQ(described(set)[1], expected_of(input->nodes, inside))
        << ranges.size() << " ranges";
  }
}

TEST_F(Monaco_Lookup, WayRangesSplitAFullScanWithoutLossOrOverlap) {
  Named_Statement stmt("test", 1);
  Set all;
  collect_items_flat(stmt, *rman, osm_base_settings().WAYS, Trivial_Predicate<Way_Skeleton>(),
                     all.ways);
  ASSERT_GT(all.ways.size(), 4u);
  std::vector<Uint31_Index> indexes;
  for (const auto& entry : all.ways) indexes.push_back(entry.first);
  // The index of the middle map entry serves as the shared bound, so the low range ends where the
  // high range starts.
  const Uint31_Index middle = indexes[indexes.size() / 2];
  const std::set<std::pair<Uint31_Index, Uint31_Index>> low = {{Uint31_Index(0u), middle}};
  const std::set<std::pair<Uint31_Index, Uint31_Index>> high = {
      {middle, Uint31_Index(0xFFFFFFFFu)}};
  Set split;
  Uint31_Index lower = low.begin()->first;
  collect_items_range(nullptr, *rman, low, Trivial_Predicate<Way_Skeleton>(), lower, split.ways);
  // lower is set afresh to the high range's start before the second read.
  lower = high.begin()->first;
  collect_items_range(nullptr, *rman, high, Trivial_Predicate<Way_Skeleton>(), lower, split.ways);
  // The highest compound index lies above the last range end.
  split.ways.erase(Uint31_Index(0xFFFFFFFFu));
  all.ways.erase(Uint31_Index(0xFFFFFFFFu));
  EXPECT_EQ(described(split)[2], described(all)[2]);
  // The full scan itself must equal every way of the file.
  EXPECT_EQ(described(all)[2], expected_state(input->ways));
}

}  // namespace
