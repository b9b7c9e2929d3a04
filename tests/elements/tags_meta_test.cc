// Tags per version from the tag store and a print chunk, the tags of a
// print chunk and of chunks asked again, metadata
// lookups by date, and id-to-index lookups with several historic indexes.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "elements/chunk_tags.h"
#include "elements/coarse_tags.h"
#include "elements/element_kinds.h"
#include "elements/get_indexes.h"
#include "elements/meta_collector.h"
#include "elements/tag_store.h"
#include "storage/block_backend.h"
#include "storage/transaction.h"
#include "tests/elements/small_database.h"

namespace {

using namespace tessel::db_builder;

// Both way indexes are turned into coarse values by `coarse_of`, which key the tag records; the
// tests file tags under the coarse value of the index the way lies in.
const Uint31_Index kWayIndex(0x1000u);
const Uint31_Index kOtherIndex(0x2004u);

// Each historic version must get the tags it had before it expired, both from `Tag_Store` and from
// a `Chunk_Tags` gather. Way 5 has a=1, b=2 now; 'a' was absent before 20 and b was 5 before 30.
// So the version expiring at 10 has only b=5, the one at 25 has b=5 and a=1, the one at 40 has the
// current tags, and way 6 at 20 has none.
TEST(Attic_Tags, EachVersionGetsTheTagsItHad) {
  Database_Content content;
  const uint32_t coarse = coarse_of(kWayIndex.value);
  const Uint32_Index way(5u);
  content.ways.tags_local[Tag_Index_Local(coarse, "a", "1")] = {way};
  content.ways.tags_local[Tag_Index_Local(coarse, "b", "2")] = {way};
  content.ways.tags_local_attic[Tag_Index_Local(coarse, "a", void_tag_value())] = {
      Attic<Uint32_Index>(way, 20)};
  content.ways.tags_local_attic[Tag_Index_Local(coarse, "b", "5")] = {Attic<Uint32_Index>(way, 30)};
  // Way 6 had no tags before 20.
  content.ways.tags_local[Tag_Index_Local(coarse, "c", "3")] = {Uint32_Index(6u)};
  content.ways.tags_local_attic[Tag_Index_Local(coarse, "c", void_tag_value())] = {
      Attic<Uint32_Index>(Uint32_Index(6u), 20)};
  Small_Database db(content);

  // Three versions of way 5 expire at 10, 25 and 40; the one at 20 is way 6. `cases` refers to
  // them by position in this vector.
  std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>> versions;
  for (uint64_t expiry : {10, 25, 40, 20})
    versions[kWayIndex].emplace_back(Way_Skeleton(expiry == 20 ? Uint32_Index(6u) : way), expiry);
  const struct {
    size_t position;
    Tag_List expected;
  } cases[] = {
      {0, {{"b", "5"}}},
      {1, {{"b", "5"}, {"a", "1"}}},
      {2, {{"a", "1"}, {"b", "2"}}},
      {3, {}},
  };
  // The store is asked only after `prefetch_all` has read the tags of every version in the map.
  Tag_Store<Uint31_Index, Way_Skeleton> cursor(*db.transaction);
  cursor.prefetch_all(versions);
  // The chunk has the versions at places of their own, and an untagged one.
  using Wanted_Version = Chunk_Tags<Uint32_Index>::Wanted_Version;
  std::vector<Wanted_Version> wanted;
  for (size_t position = 0; position < versions[kWayIndex].size(); ++position) {
    const Attic<Way_Skeleton>& version = versions[kWayIndex][position];
    // Version at position p goes to slot p+1, which leaves slot 0 to way 7, a way with no tags at
    // all.
    wanted.push_back({coarse, Attic<Uint32_Index>(version.id, version.timestamp),
                      uint32_t(position + 1)});
  }
  wanted.push_back({coarse, Attic<Uint32_Index>(Uint32_Index(7u), 10), 0});
  // The wanted list must be sorted, by coarse value and id, before a gather.
  std::sort(wanted.begin(), wanted.end());
  Chunk_Tags<Uint32_Index> chunk;
  chunk.gather_attic(*db.transaction, Element_Kind<Way_Skeleton>::tags_local(),
                     Element_Kind<Way_Skeleton>::attic_tags_local(), wanted,
                     uint32_t(wanted.size()));
  // Way 7 has no tag records, so its slot yields null rather than an empty list.
  EXPECT_EQ(chunk.tags_of(0), nullptr) << "a version never tagged";
  for (const auto& c : cases) {
    const Attic<Way_Skeleton>& version = versions[kWayIndex][c.position];
    const Tag_List* tags = cursor.get(kWayIndex, version);
    ASSERT_NE(tags, nullptr) << "version " << version.timestamp;
    EXPECT_EQ(*tags, c.expected) << "version " << version.timestamp;
    tags = chunk.tags_of(uint32_t(c.position + 1));
    ASSERT_NE(tags, nullptr) << "chunk: version " << version.timestamp;
    EXPECT_EQ(*tags, c.expected) << "chunk: version " << version.timestamp;
  }
}

// Ways 1 and 2 carry k=low under the coarse value of `kWayIndex`, way 3 carries k=high under that
// of `kOtherIndex`.
class Current_Tags : public testing::Test {
 protected:
  static Database_Content content() {
    Database_Content content;
    content.ways.tags_local[Tag_Index_Local(coarse_of(kWayIndex.value), "k", "low")] = {
        Uint32_Index(1u), Uint32_Index(2u)};
    content.ways.tags_local[Tag_Index_Local(coarse_of(kOtherIndex.value), "k", "high")] = {
        Uint32_Index(3u)};
    return content;
  }
  // `source` must be declared before `db`: members are built in declaration order, and `db` writes
  // from `source` when it is built.
  Database_Content source = content();
  Small_Database db{source};
  std::map<Uint31_Index, std::vector<Way_Skeleton>> ways = {
      {kWayIndex, {Way_Skeleton(Uint32_Index(1u)), Way_Skeleton(Uint32_Index(2u))}},
      {kOtherIndex, {Way_Skeleton(Uint32_Index(3u))}}};
};

TEST_F(Current_Tags, AnyVisitingOrderGivesTheSameTags) {
  Tag_Store<Uint31_Index, Way_Skeleton> store(*db.transaction);
  // Before `prefetch_all` nothing is read, so even a tagged way yields null.
  EXPECT_EQ(store.get(kWayIndex, ways[kWayIndex][0]), nullptr) << "a fresh store holds nothing";
  store.prefetch_all(ways);
  // Indexes alternate and way 3 comes twice, so the store is not read in order.
  const std::vector<std::pair<Uint31_Index, uint32_t>> visits = {
      {kOtherIndex, 3}, {kWayIndex, 1}, {kOtherIndex, 3}, {kWayIndex, 2}};
  for (const auto& visit : visits) {
    const Tag_List* tags = store.get(visit.first, Way_Skeleton(Uint32_Index(visit.second)));
    ASSERT_NE(tags, nullptr) << visit.second;
    EXPECT_EQ(*tags, (Tag_List{{"k", visit.second == 3 ? "high" : "low"}}));
  }
  // 0x5000 is not a key of `ways`, so nothing was prefetched for it.
  EXPECT_EQ(store.get(Uint31_Index(0x5000u), Way_Skeleton(Uint32_Index(3u))), nullptr)
      << "a coarse index outside the map";
}

TEST_F(Current_Tags, ANewChunkForgetsThePreviousOne) {
  using Wanted = Chunk_Tags<Uint32_Index>::Wanted;
  using Wanted_Version = Chunk_Tags<Uint32_Index>::Wanted_Version;
  const uint32_t low = coarse_of(kWayIndex.value), high = coarse_of(kOtherIndex.value);
  Chunk_Tags<Uint32_Index> chunk;
  // Fills slots 0 and 1 with the tags of ways 1 and 2.
  chunk.gather(*db.transaction, Element_Kind<Way_Skeleton>::tags_local(),
               {{low, Uint32_Index(1u), 0}, {low, Uint32_Index(2u), 1}}, 2);
  EXPECT_NE(chunk.tags_of(1), nullptr);
  // The second gather names slot 1 only; slot 0 must read null afterwards, so nothing from the
  // first gather may remain.
  chunk.gather(*db.transaction, Element_Kind<Way_Skeleton>::tags_local(),
               {{high, Uint32_Index(3u), 1}}, 2);
  EXPECT_EQ(chunk.tags_of(0), nullptr);
  ASSERT_NE(chunk.tags_of(1), nullptr);
  EXPECT_EQ(*chunk.tags_of(1), (Tag_List{{"k", "high"}}));
  // The same for historic versions, which take the current tags here.
  chunk.gather_attic(*db.transaction, Element_Kind<Way_Skeleton>::tags_local(),
                     Element_Kind<Way_Skeleton>::attic_tags_local(),
                     std::vector<Wanted_Version>{{low, Attic<Uint32_Index>(Uint32_Index(2u), 5), 0}},
                     2);
  ASSERT_NE(chunk.tags_of(0), nullptr);
  EXPECT_EQ(*chunk.tags_of(0), (Tag_List{{"k", "low"}}));
  EXPECT_EQ(chunk.tags_of(1), nullptr);
}

// A chunk holds the tags of its places only, in file order per element;
// a pair shared by several elements or read again in a later chunk gives
// each the same text, and the reused list shrinks and grows between them.
TEST(Chunk_Tags, EachPlaceGetsItsOwnTagsInFileOrder) {
  // Way 1 has three pairs, ways 1, 2 and 9 share one, and way 4 has a pair under each coarse
  // value.
  Database_Content content;
  const uint32_t low = coarse_of(kWayIndex.value), high = coarse_of(kOtherIndex.value);
  content.ways.tags_local[Tag_Index_Local(low, "a", "shared")] = {Uint32_Index(1u), Uint32_Index(2u),
                                                                  Uint32_Index(9u)};
  content.ways.tags_local[Tag_Index_Local(low, "b", "a value longer than a short string")] = {
      Uint32_Index(1u)};
  content.ways.tags_local[Tag_Index_Local(low, "c", "3")] = {Uint32_Index(1u), Uint32_Index(4u)};
  // Way 4 lies under the other coarse index: its tags filed under the first one are not its own.
  content.ways.tags_local[Tag_Index_Local(high, "d", "4")] = {Uint32_Index(4u)};
  Small_Database db(content);

  using Wanted = Chunk_Tags<Uint32_Index>::Wanted;
  const struct {
    std::vector<Wanted> wanted;  // sorted by coarse index and id
    uint32_t slots;
    std::vector<Tag_List> expected;  // by slot; empty: no tags
  } cases[] = {
      {{{low, Uint32_Index(1u), 2}, {low, Uint32_Index(2u), 0}, {high, Uint32_Index(4u), 1}},
       4,
       {{{"a", "shared"}},
        {{"d", "4"}},
        {{"a", "shared"}, {"b", "a value longer than a short string"}, {"c", "3"}},
        {}}},
      {{{low, Uint32_Index(3u), 0}, {low, Uint32_Index(9u), 1}}, 2, {{}, {{"a", "shared"}}}},
      {{}, 0, {}},
  };
  // One `Chunk_Tags` serves every case, so each gather must replace what the previous one left.
  Chunk_Tags<Uint32_Index> chunk;
  for (const auto& c : cases) {
    chunk.gather(*db.transaction, Element_Kind<Way_Skeleton>::tags_local(), c.wanted, c.slots);
    for (uint32_t slot = 0; slot < c.slots; ++slot) {
      const Tag_List* tags = chunk.tags_of(slot);
      // An empty expected list means the slot must yield null.
      if (c.expected[slot].empty()) {
        EXPECT_EQ(tags, nullptr) << "slot " << slot;
        continue;
      }
      ASSERT_NE(tags, nullptr) << "slot " << slot;
      EXPECT_EQ(*tags, c.expected[slot]) << "slot " << slot;
    }
  }
}

// Repeated gathers of the same coarse indexes, as a loop that prints on
// every pass does them: the first walks, the second decodes each coarse index
// whole and keeps it in the request's block cache, later ones take it from
// there; every round gives the same tags.
class Repeated_Chunk_Tags : public testing::Test {
 protected:
  using Wanted = Chunk_Tags<Uint32_Index>::Wanted;
  // Used directly as coarse values both in the tag records and in the cache lookups of `kept`.
  static constexpr uint32_t low = 0x1000u, high = 0x2000u;

  static Database_Content content() {
    Database_Content content;
    content.ways.tags_local[Tag_Index_Local(low, "a", "shared")] = {
        Uint32_Index(1u), Uint32_Index(2u), Uint32_Index(9u)};
    content.ways.tags_local[Tag_Index_Local(low, "b", "a value longer than a short string")] = {
        Uint32_Index(1u)};
    content.ways.tags_local[Tag_Index_Local(low, "c", "3")] = {Uint32_Index(1u), Uint32_Index(4u)};
    content.ways.tags_local[Tag_Index_Local(high, "d", "4")] = {Uint32_Index(4u)};
    return content;
  }

  // Gathers `wanted` (all elements of one round) and compares each place's tags.
  static void expect_round(Chunk_Tags<Uint32_Index>& chunk, Transaction& transaction,
                           const std::vector<Wanted>& wanted,
                           const std::vector<Tag_List>& expected, const std::string& round) {
    // The slot count is the length of `expected`, so every slot, named or not, is checked.
    chunk.gather(transaction, Element_Kind<Way_Skeleton>::tags_local(), wanted,
                 uint32_t(expected.size()));
    for (uint32_t slot = 0; slot < expected.size(); ++slot) {
      const Tag_List* tags = chunk.tags_of(slot);
      if (expected[slot].empty()) {
        EXPECT_EQ(tags, nullptr) << round << " slot " << slot;
        continue;
      }
      ASSERT_NE(tags, nullptr) << round << " slot " << slot;
      EXPECT_EQ(*tags, expected[slot]) << round << " slot " << slot;
    }
  }

  // What the block cache of `transaction` holds for the coarse index.
  enum class Kept { nothing, mark, mark_too_large, decoded };
  // Looks up the part the cache holds for this coarse value of the tags file and tells it apart by
  // its dynamic type: decoded tags, an ask mark, or a mark with `too_large` set.
  static Kept kept(Transaction& transaction, uint32_t coarse) {
    auto* index = dynamic_cast<File_Blocks_Index<Tag_Index_Local>*>(
        transaction.data_index(Element_Kind<Way_Skeleton>::tags_local()));
    Block_Cache* cache = transaction.block_cache();
    const auto part = cache->find_part(cache->file_id(index->get_data_file_name()), coarse);
    if (dynamic_cast<const Coarse_Tags<Uint32_Index>*>(part.get())) return Kept::decoded;
    if (const auto* mark = dynamic_cast<const Coarse_Tags_Asked*>(part.get()))
      return mark->too_large ? Kept::mark_too_large : Kept::mark;
    return Kept::nothing;
  }

  Database_Content source = content();
  Small_Database db{source};
  // Way 4 lies under `high`: its tags filed under `low` are not its own. Way 1
  // stands twice, as a chunk of current and historic versions may have it.
  const std::vector<Wanted> wanted = {{low, Uint32_Index(1u), 2},
                                      {low, Uint32_Index(1u), 4},
                                      {low, Uint32_Index(2u), 0},
                                      {low, Uint32_Index(3u), 3},
                                      {high, Uint32_Index(4u), 1}};
  const std::vector<Tag_List> expected = {
      {{"a", "shared"}},
      {{"d", "4"}},
      {{"a", "shared"}, {"b", "a value longer than a short string"}, {"c", "3"}},
      {},
      {{"a", "shared"}, {"b", "a value longer than a short string"}, {"c", "3"}}};
};

// The cache must hold a mark for both coarse values after the first round and decoded tags after
// the second and third.
TEST_F(Repeated_Chunk_Tags, AskedAgainACoarseIndexIsKeptDecodedAndGivesTheSameTags) {
  Chunk_Tags<Uint32_Index> chunk;
  const struct {
    const char* round;
    Kept after;
  } rounds[] = {{"first", Kept::mark}, {"second", Kept::decoded}, {"third", Kept::decoded}};
  for (const auto& r : rounds) {
    expect_round(chunk, *db.transaction, wanted, expected, r.round);
    EXPECT_EQ(kept(*db.transaction, low), r.after) << r.round;
    EXPECT_EQ(kept(*db.transaction, high), r.after) << r.round;
  }
  // A later pass that wants one element of a kept coarse index.
  expect_round(chunk, *db.transaction, {{low, Uint32_Index(9u), 0}}, {{{"a", "shared"}}},
               "one element");
  // What the cache holds must stay within its room.
  EXPECT_LE(db.transaction->block_cache()->held_bytes(), db.transaction->block_cache()->room());
}

TEST_F(Repeated_Chunk_Tags, ACoarseIndexTooLargeForTheCacheIsWalkedOnEveryAsk) {
  // Room for the marks, not for a decoded coarse index.
  db.transaction->block_cache()->set_room(sizeof(Coarse_Tags<Uint32_Index>) / 2);
  Chunk_Tags<Uint32_Index> chunk;
  for (const char* round : {"first", "second", "third"})
    expect_round(chunk, *db.transaction, wanted, expected, round);
  EXPECT_EQ(kept(*db.transaction, low), Kept::mark_too_large);
}

TEST_F(Repeated_Chunk_Tags, AWriteOfTheSameTransactionDropsTheKeptTags) {
  // A transaction of its own on the same directory, so writes through it reach the cache the
  // gathers filled.
  Nonsynced_Transaction transaction(true, false, db.db_dir, "");
  Chunk_Tags<Uint32_Index> chunk;
  expect_round(chunk, transaction, wanted, expected, "first");
  expect_round(chunk, transaction, wanted, expected, "second");
  // Two rounds leave `low` decoded, so the writes below meet kept tags.
  ASSERT_EQ(kept(transaction, low), Kept::decoded);

  using Tag_Backend = Block_Backend<Tag_Index_Local, Uint32_Index>;
  // Each call opens a fresh backend on the tags file of this transaction and applies the deletions
  // and insertions.
  const auto update = [&](const Tag_Backend::Batch& to_delete,
                          const Tag_Backend::Batch& to_insert) {
    Tag_Backend backend(transaction.data_index(Element_Kind<Way_Skeleton>::tags_local()));
    Empty_Update_Logger<Tag_Index_Local, Uint32_Index> logger;
    backend.update(to_delete, to_insert, logger);
  };
  // A rewritten block.
  update({{Tag_Index_Local(low, "c", "3"), {Uint32_Index(1u)}}}, {});
  std::vector<Tag_List> changed = expected;
  changed[2] = changed[4] = {{"a", "shared"}, {"b", "a value longer than a short string"}};
  expect_round(chunk, transaction, wanted, changed, "after a rewrite");

  // A block dropped whole: no page is written.
  Tag_Backend::Batch all;
  {
    Tag_Backend backend(transaction.data_index(Element_Kind<Way_Skeleton>::tags_local()));
    for (auto it = backend.begin_flat(); !(it == backend.end_flat()); ++it)
      all[it.index()].insert(it.object());
  }
  // One round after the rewrite so that `low` is decoded and kept again before the drop.
  expect_round(chunk, transaction, wanted, changed, "before the drop");
  ASSERT_EQ(kept(transaction, low), Kept::decoded);
  update(all, {});
  // With no records left, every slot must yield null.
  expect_round(chunk, transaction, wanted, std::vector<Tag_List>(expected.size()),
               "after the drop");
}

TEST(Metadata, TheVersionCurrentJustBeforeTheDate) {
  Database_Content content;
  using Meta = OSM_Element_Metadata_Skeleton<Uint32_Index>;
  // Way 5 has version 2 at 20 now and version 1 at 10 in the attic; way 7, with version 4 at 40,
  // lies under the other index.
  content.ways.meta[kWayIndex] = {Meta(Uint32_Index(5u), 2, 20, 2, 1)};
  content.ways.meta_attic[kWayIndex] = {Meta(Uint32_Index(5u), 1, 10, 1, 1)};
  content.ways.meta[kOtherIndex] = {Meta(Uint32_Index(7u), 4, 40, 4, 1)};
  Small_Database db(content);
  std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>> ways = {
      {kWayIndex, {}}, {kOtherIndex, {}}};
  // `both` reads the current and historic metadata files, `current` the current one only.
  Attic_Meta_Collector<Uint31_Index, Way_Skeleton> both(
      ways, *db.transaction, meta_settings().WAYS_META, attic_settings().WAYS_META);
  Meta_Collector<Uint31_Index, Uint32_Index> current(ways, *db.transaction,
                                                    meta_settings().WAYS_META);
  const struct {
    Uint31_Index index;
    uint32_t id;
    uint64_t date;
    uint32_t expected_version;  // 0: none
  } cases[] = {
      {kWayIndex, 5, 21, 2}, {kWayIndex, 5, 20, 1}, {kWayIndex, 5, 11, 1},
      {kWayIndex, 5, 10, 0}, {kOtherIndex, 7, Timestamp::NOW, 4},
      {kWayIndex, 5, Timestamp::NOW, 2}, {kOtherIndex, 5, Timestamp::NOW, 0},
  };
  for (const auto& c : cases) {
    const Meta* found = both.get(c.index, Uint32_Index(c.id), c.date);
    EXPECT_EQ(found ? found->version : 0u, c.expected_version) << c.id << " at " << c.date;
  }
  const Meta* first = current.get(kWayIndex, Uint32_Index(5u));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->version, 2u);
  // Made with no file, the collector yields null for every ask.
  Meta_Collector<Uint31_Index, Uint32_Index> inert(ways, *db.transaction, nullptr);
  EXPECT_EQ(inert.get(kWayIndex, Uint32_Index(5u)), nullptr);
}

// A loop that prints one element per pass makes and resets a collector on
// every pass: only an ask reads the file, and a reset one reads it anew.
TEST(Metadata, ACollectorReadsTheFileOnlyWhenAsked) {
  Database_Content content;
  using Meta = OSM_Element_Metadata_Skeleton<Uint32_Index>;
  // Way 5 has two entries under `kWayIndex`.
  content.ways.meta[kWayIndex] = {Meta(Uint32_Index(5u), 2, 20, 2, 1),
                                  Meta(Uint32_Index(4u), 1, 30, 3, 1),
                                  Meta(Uint32_Index(5u), 1, 10, 1, 1)};
  content.ways.meta[kOtherIndex] = {Meta(Uint32_Index(7u), 4, 40, 4, 1)};
  Small_Database db(content);
  // With no room in the block cache, every ask reads the file, so the read counter shows each
  // read.
  db.transaction->block_cache()->set_room(0);
  std::map<Uint31_Index, std::vector<Way_Skeleton>> ways = {{kWayIndex, {}}, {kOtherIndex, {}}};
  const uint32_t before = global_read_counter();
  Meta_Collector<Uint31_Index, Uint32_Index> meta(ways, *db.transaction,
                                                  meta_settings().WAYS_META);
  // Making the collector and resetting it must read nothing.
  meta.reset();
  EXPECT_EQ(global_read_counter() - before, 0u) << "made and reset, not asked";
  const struct {
    Uint31_Index index;
    uint32_t id;
    uint32_t expected_version;  // 0: none
  } asks[] = {{kWayIndex, 5, 1}, {kWayIndex, 4, 1}, {kOtherIndex, 7, 4}, {kWayIndex, 7, 0}};
  for (const auto& ask : asks) {
    const Meta* found = meta.get(ask.index, Uint32_Index(ask.id));
    EXPECT_EQ(found ? found->version : 0u, ask.expected_version) << ask.id;
  }
  const uint32_t asked = global_read_counter() - before;
  EXPECT_GT(asked, 0u);
  meta.reset();
  // A reset alone reads nothing.
  EXPECT_EQ(global_read_counter() - before, asked) << "reset, not asked";
  // The first ask after the reset reads anew; at date 15 only version 1, dated 10, lies before it.
  const Meta* found = meta.get(kWayIndex, Uint32_Index(5u), 15);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->version, 1u);
}

// Way-to-index lookups for nodes: the current map gives 0x100 and 0x200, while node 1 also has
// historic indexes 0x300 and 0x100.
TEST(Id_Lookup, HistoricIndexesFromTheMapAndTheIndexList) {
  Database_Content content;
  content.nodes.current_map = {{Uint64(1u), Uint32_Index(0x100u)}, {Uint64(2u), Uint32_Index(0x200u)}};
  content.nodes.attic_map = {{Uint64(1u), Uint32_Index(0xFFu)}, {Uint64(2u), Uint32_Index(0x200u)}};
  content.nodes.attic_indexes[Uint64(1u)] = {Uint32_Index(0x300u), Uint32_Index(0x100u)};
  Small_Database db(content);
  const struct {
    std::vector<uint64_t> ids;
    bool history;
    std::vector<uint32_t> expected;
  } cases[] = {
      {{}, true, {}},
      {{1, 2}, false, {0x100, 0x200}},
      {{2, 1, 2}, true, {0x100, 0x200, 0x300}},
      // Unknown ids, also beyond every map block, read as index 0.
      {{3, uint64_t(1) << 50}, true, {0}},
  };
  for (const auto& c : cases) {
    std::vector<Uint64> ids;
    for (uint64_t id : c.ids) ids.emplace_back(id);
    std::vector<uint32_t> found;
    for (const Uint32_Index& index : get_indexes_<Uint32_Index, Node_Skeleton>(ids, *db.rman, c.history))
      found.push_back(index.value);
    EXPECT_EQ(found, c.expected);
  }
  // Asking the resource manager for a past date makes the plain lookup include historic indexes as
  // well.
  db.rman->set_desired_timestamp(Timestamp::pack(2020, 1, 1, 0, 0, 0));
  const std::vector<Uint64> one = {Uint64(1u)};
  const auto past = get_indexes_<Uint32_Index, Node_Skeleton>(one, *db.rman);
  EXPECT_EQ(past.size(), 2u)
      << "a past date adds the historic indexes";
}

}  // namespace
