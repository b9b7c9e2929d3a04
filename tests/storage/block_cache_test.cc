/*
 * Tests Block_Cache first on its own, then through transactions reading a database. The first half
 * inserts blocks of one fixed capacity into a cache whose room is a multiple of their footprint.
 * It checks least-recently-used dropping, separation by file, decoded parts sharing the same room,
 * and that a held block outlives its removal. The second half writes a node file and reads it back
 * through transactions, using global_read_counter and the kernel's rchar figure. These show that a
 * repeated read within one transaction costs no block read, that a new transaction starts empty,
 * and that pages reused by later writes are not read stale.
 */
#include "storage/block_cache.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "storage/block_backend.h"
#include "storage/index_types.h"
#include "storage/random_file.h"
#include "storage/settings.h"
#include "storage/transaction.h"
#include "tests/storage/temp_dir.h"

namespace {

// ---- The cache on its own -------------------------------------------------

constexpr uint64_t capacity = 1000;
// Rooms below are whole multiples of this figure, so they hold an exact count of capacity-sized
// blocks.
const uint64_t footprint = Cached_Block::footprint(capacity);

// The first byte marks the block, so a test can tell which one a find returned.
std::shared_ptr<const Cached_Block> block_of(unsigned char mark) {
  auto block = std::make_shared<Cached_Block>(capacity);
  block->bytes.ptr[0] = mark;
  return block;
}

// The pages of file 0 the cache still keeps, each found once (which makes
// it the most recently used; the pages are asked in ascending order).
std::vector<uint32_t> kept_pages(Block_Cache& cache, uint32_t up_to) {
  // Each find renews its page, so calling this reorders the cache; tests call it only after the
  // steps whose order they check.
  std::vector<uint32_t> pages;
  for (uint32_t page = 0; page <= up_to; ++page)
    if (cache.find(0, page))
      pages.push_back(page);
  return pages;
}

// For example, step 2 inserts page 2, while step -3 finds page 2 and step -1 finds page 0.
struct Order_Case {
  const char* name;
  // Steps: a page number inserts that page of file 0, -1 - page finds it.
  std::vector<int> steps;
  std::vector<uint32_t> kept;
};

class Cache_Order : public ::testing::TestWithParam<Order_Case> {};

// The room takes three blocks, and held bytes must stay within it after every step. For example,
// {1, 2, 3, -3, -2, 4} finds pages 2 and then 1, leaving page 3 the oldest, so inserting 4 drops
// it and keeps {1, 2, 4}.
TEST_P(Cache_Order, drops_the_least_recently_used_block_beyond_its_room) {
  const Order_Case& c = GetParam();
  Block_Cache cache(3 * footprint);
  for (int step : c.steps) {
    if (step >= 0)
      cache.insert(0, uint32_t(step), block_of(uint8_t(step)));
    else
      EXPECT_TRUE(cache.find(0, uint32_t(-1 - step))) << "page " << -1 - step;
    EXPECT_LE(cache.held_bytes(), cache.room());
  }
  // Pages 0 to 9 cover every page the rows use.
  EXPECT_EQ(kept_pages(cache, 9), c.kept);
  EXPECT_EQ(cache.held_bytes(), c.kept.size() * footprint);
}

// In the last row, page 1 inserted again takes no extra room and becomes the newest, so inserting
// 4 drops page 2 instead.
INSTANTIATE_TEST_SUITE_P(
    Steps, Cache_Order,
    ::testing::Values(
        Order_Case{"fills_up_to_its_room", {1, 2, 3}, {1, 2, 3}},
        Order_Case{"oldest_insert_goes_first", {1, 2, 3, 4, 5}, {3, 4, 5}},
        Order_Case{"a_found_block_is_kept_over_older_ones", {1, 2, 3, -3, -2, 4}, {1, 2, 4}},
        Order_Case{"inserting_again_counts_once_and_renews", {1, 2, 3, 1, 4}, {1, 3, 4}}),
    [](const ::testing::TestParamInfo<Order_Case>& info) { return std::string(info.param.name); });

// The room is one and a half footprints. The second block, of twice the capacity, is refused, and
// page 1, already held, is not dropped to make way for it.
TEST(Block_Cache, keeps_nothing_larger_than_its_room_and_keeps_what_it_has) {
  Block_Cache cache(footprint + footprint / 2);
  cache.insert(0, 1, block_of(1));
  cache.insert(0, 2, std::make_shared<Cached_Block>(2 * capacity));
  EXPECT_TRUE(cache.find(0, 1));
  EXPECT_FALSE(cache.find(0, 2));
  EXPECT_EQ(cache.held_bytes(), footprint);
}

TEST(Block_Cache, shrinking_the_room_drops_the_oldest_until_it_fits) {
  Block_Cache cache(4 * footprint);
  for (uint32_t page = 1; page <= 4; ++page)
    cache.insert(0, page, block_of(uint8_t(page)));
  // Two footprints and one byte leave room for two blocks only, so the two oldest, pages 1 and 2,
  // go.
  cache.set_room(2 * footprint + 1);
  EXPECT_EQ(cache.held_bytes(), 2 * footprint);
  EXPECT_EQ(kept_pages(cache, 9), (std::vector<uint32_t>{3, 4}));
  cache.set_room(0);
  EXPECT_EQ(cache.held_bytes(), 0u);
  EXPECT_EQ(cache.block_count(), 0u);
}

// file_id returns the same id for the same name, so the two page-5 entries are distinct and are
// told apart by their mark.
TEST(Block_Cache, files_are_apart_and_forgotten_one_by_one) {
  Block_Cache cache(10 * footprint);
  const uint32_t nodes = cache.file_id("db/nodes.bin");
  const uint32_t ways = cache.file_id("db/ways.bin");
  EXPECT_NE(nodes, ways);
  EXPECT_EQ(cache.file_id("db/nodes.bin"), nodes);
  cache.insert(nodes, 5, block_of('n'));
  cache.insert(ways, 5, block_of('w'));
  EXPECT_EQ(cache.find(nodes, 5)->bytes.ptr[0], 'n');
  EXPECT_EQ(cache.find(ways, 5)->bytes.ptr[0], 'w');

  cache.forget_file(nodes);
  EXPECT_FALSE(cache.find(nodes, 5));
  EXPECT_TRUE(cache.find(ways, 5));
  EXPECT_EQ(cache.held_bytes(), footprint);
  cache.clear();
  EXPECT_FALSE(cache.find(ways, 5));
  EXPECT_EQ(cache.held_bytes(), 0u);
}

// A decoded part whose footprint the test sets, so it takes an exact share of the room.
struct Part_Of_Size : Decoded_Part {
  explicit Part_Of_Size(uint64_t bytes_) : bytes(bytes_) {}
  uint64_t footprint() const override { return bytes; }
  uint64_t bytes;
};

// Decoded parts live beside the blocks: under the same room and order of
// use, apart from a block of the same number, and gone with their file.
TEST(Block_Cache, decoded_parts_share_the_room_and_go_with_their_file) {
  Block_Cache cache(3 * footprint);
  const uint32_t tags = cache.file_id("db/tags.bin");
  const uint32_t other = cache.file_id("db/other.bin");
  cache.insert(tags, 5, block_of('b'));
  cache.insert_part(tags, 5, std::make_shared<Part_Of_Size>(footprint));
  // A block and a part may share file and page; each is found only through its own call.
  EXPECT_EQ(cache.find(tags, 5)->bytes.ptr[0], 'b');
  EXPECT_EQ(cache.find_part(tags, 5)->footprint(), footprint);
  EXPECT_FALSE(cache.find_part(tags, 6));
  EXPECT_FALSE(cache.find_part(other, 5));
  EXPECT_EQ(cache.held_bytes(), 2 * footprint);

  // The block was used last: the part, older, makes room for two blocks.
  cache.find(tags, 5);
  // The find just before makes the block newer than the part. Other page 1 fills the room to three
  // footprints, and other page 2 then drops the part.
  cache.insert(other, 1, block_of('o'));
  cache.insert(other, 2, block_of('o'));
  EXPECT_FALSE(cache.find_part(tags, 5));
  // This find also renews the block at tags 5, leaving other page 1 the oldest. That is why the
  // 10-byte part below drops other page 1 and not this block.
  EXPECT_TRUE(cache.find(tags, 5));
  EXPECT_EQ(cache.held_bytes(), 3 * footprint);

  cache.insert_part(tags, 7, std::make_shared<Part_Of_Size>(10));
  EXPECT_FALSE(cache.find(other, 1)) << "the oldest block made room for the part";
  cache.insert_part(tags, 8, std::make_shared<Part_Of_Size>(4 * footprint));
  EXPECT_FALSE(cache.find_part(tags, 8)) << "a part larger than the room is not kept";
  // Forgetting tags takes both the block at 5 and the part at 7, leaving other page 2 alone at one
  // footprint.
  cache.forget_file(tags);
  EXPECT_FALSE(cache.find_part(tags, 7));
  EXPECT_FALSE(cache.find(tags, 5));
  EXPECT_TRUE(cache.find(other, 2));
  EXPECT_EQ(cache.held_bytes(), footprint);
  cache.insert_part(other, 3, std::make_shared<Part_Of_Size>(10));
  // clear removes parts as well as blocks.
  cache.clear();
  EXPECT_FALSE(cache.find_part(other, 3));
  EXPECT_EQ(cache.held_bytes(), 0u);
}

// The room holds exactly one block, so inserting page 2 drops page 1 from the cache while held
// still owns it.
TEST(Block_Cache, a_dropped_block_stays_whole_for_the_reader_holding_it) {
  Block_Cache cache(footprint);
  cache.insert(0, 1, block_of(7));
  std::shared_ptr<const Cached_Block> held = cache.find(0, 1);
  cache.insert(0, 2, block_of(8));
  EXPECT_FALSE(cache.find(0, 1));
  EXPECT_EQ(held->bytes.ptr[0], 7);
  // The slack behind the content stays zero for record size functions.
  EXPECT_EQ(held->bytes.ptr[capacity], 0);
}

// ---- Readers of a database sharing the transaction's cache -----------------

using Node_Backend = Block_Backend<Uint32_Index, Uint32_Index>;
using Node_Map = Random_File<Uint64, Uint32_Index>;
using Records = std::vector<std::pair<uint32_t, uint32_t>>;

// Bytes this process has read through read(2), from the kernel's count.
uint64_t bytes_read_so_far() {
  // Each line reads as a name with its colon followed by a number. The loop returns the number
  // after rchar:, or 0 if the file cannot be read or lacks that line.
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:")
      return value;
  return 0;
}

// Reading /proc/self/io once counts in the next figure: a few hundred bytes,
// far below one page of a data file.
constexpr uint64_t below_a_page = 4096;

// Each call builds its own backend over the transaction's node index, so anything one call leaves
// for the next lies in the transaction.
Records read_all(Transaction& transaction) {
  Node_Backend backend(transaction.data_index(osm_base_settings().NODES));
  Records seen;
  for (auto it = backend.begin_flat(); !(it == backend.end_flat()); ++it)
    seen.emplace_back(it.index().value, it.object().value);
  return seen;
}

// Replaces the records of the node file by `records` and commits.
void store(Nonsynced_Transaction& transaction, const Records& records) {
  // Every record read now is deleted and every one given is inserted, in one update; the sets
  // merge duplicate pairs.
  Node_Backend::Batch to_delete;
  for (const auto& record : read_all(transaction))
    to_delete[Uint32_Index(record.first)].insert(Uint32_Index(record.second));
  Node_Backend::Batch to_insert;
  for (const auto& record : records)
    to_insert[Uint32_Index(record.first)].insert(Uint32_Index(record.second));
  {
    // The backend lives in this inner scope, so it is destroyed before commit runs.
    Node_Backend backend(transaction.data_index(osm_base_settings().NODES));
    Empty_Update_Logger<Uint32_Index, Uint32_Index> logger;
    backend.update(to_delete, to_insert, logger);
  }
  transaction.commit();
}

// The page position of each node block, in index order, used to show that a later write took the
// pages of an earlier one.
std::vector<uint32_t> block_pages(Transaction& transaction) {
  auto* index = dynamic_cast<File_Blocks_Index<Uint32_Index>*>(
      transaction.data_index(osm_base_settings().NODES));
  std::vector<uint32_t> pages;
  for (const auto& entry : index->get_blocks())
    pages.push_back(entry.pos);
  return pages;
}

TEST(Block_Cache_Readers, a_later_reader_of_the_same_request_reads_no_block_from_disk) {
  Temp_Dir dir;
  {
    Nonsynced_Transaction writer(true, false, dir.dir(), "");
    store(writer, {{0x10, 1}, {0x10, 2}, {0x20, 3}});
  }
  Nonsynced_Transaction reader(false, false, dir.dir(), "");
  const uint64_t start = bytes_read_so_far();
  const uint32_t blocks_before = global_read_counter();
  // The three records fit one block, so exactly one block read is counted, and rchar grows by at
  // least the block size.
  EXPECT_EQ(read_all(reader), (Records{{0x10, 1}, {0x10, 2}, {0x20, 3}}));
  const uint64_t first = bytes_read_so_far() - start;
  EXPECT_EQ(global_read_counter() - blocks_before, 1u);
  EXPECT_GE(first, osm_base_settings().NODES->get_block_size());

  const uint64_t again = bytes_read_so_far();
  EXPECT_EQ(read_all(reader), (Records{{0x10, 1}, {0x10, 2}, {0x20, 3}}));
  // The second pass reads less than a page and no block, so the block came from the reader's
  // cache.
  EXPECT_LT(bytes_read_so_far() - again, below_a_page);
  EXPECT_EQ(global_read_counter() - blocks_before, 1u);

  // A new transaction starts with nothing kept.
  Nonsynced_Transaction other(false, false, dir.dir(), "");
  EXPECT_EQ(read_all(other), (Records{{0x10, 1}, {0x10, 2}, {0x20, 3}}));
  // other has its own cache, so the same block is read a second time.
  EXPECT_EQ(global_read_counter() - blocks_before, 2u);
}

TEST(Block_Cache_Readers, a_later_map_reader_of_the_same_request_reads_nothing_from_disk) {
  Temp_Dir dir;
  {
    Nonsynced_Transaction writer(true, false, dir.dir(), "");
    {
      Node_Map map(writer.random_index(osm_base_settings().NODES));
      map.put(Uint64(42), Uint32_Index(7u));
      map.put(Uint64(1u << 20), Uint32_Index(9u));
    }
    writer.commit();
  }
  Nonsynced_Transaction reader(false, false, dir.dir(), "");
  const uint64_t start = bytes_read_so_far();
  {
    Node_Map map(reader.random_index(osm_base_settings().NODES));
    EXPECT_EQ(map.get(Uint64(42)).value, 7u);
    EXPECT_EQ(map.get(Uint64(1u << 20)).value, 9u);
    // An id never put reads as 0.
    EXPECT_EQ(map.get(Uint64(43)).value, 0u);
  }
  // The first lookups read at least one map block from the file.
  EXPECT_GE(bytes_read_so_far() - start, osm_base_settings().NODES->get_map_block_size());

  const uint64_t again = bytes_read_so_far();
  Node_Map map(reader.random_index(osm_base_settings().NODES));
  EXPECT_EQ(map.get(Uint64(1u << 20)).value, 9u);
  EXPECT_EQ(map.get(Uint64(42)).value, 7u);
  // An id in a block never written reads as absent, kept or not.
  EXPECT_EQ(map.get(Uint64(5u << 20)).value, 0u);
  // A new Node_Map on the same reader finds its blocks kept, so under a page is read.
  EXPECT_LT(bytes_read_so_far() - again, below_a_page);
}

TEST(Block_Cache_Readers, readers_see_what_the_same_transaction_wrote_on_reused_pages) {
  // A rules run reads and writes the same files in one transaction, and
  // each commit frees pages that the next write may take again.
  Temp_Dir dir;
  Nonsynced_Transaction transaction(true, false, dir.dir(), "");
  store(transaction, {{0x10, 1}});
  const std::vector<uint32_t> first_pages = block_pages(transaction);
  EXPECT_EQ(read_all(transaction), (Records{{0x10, 1}}));
  // Each store commits, which frees the pages of the block just replaced for a later write to
  // take.
  store(transaction, {{0x10, 2}});
  EXPECT_EQ(read_all(transaction), (Records{{0x10, 2}}));
  store(transaction, {{0x10, 3}});
  // The third block lies where the first one did, which a reader kept.
  EXPECT_EQ(block_pages(transaction), first_pages);
  EXPECT_EQ(read_all(transaction), (Records{{0x10, 3}}));

  // Also without a commit between the reads and the write.
  EXPECT_EQ(read_all(transaction), (Records{{0x10, 3}}));
  {
    Node_Backend backend(transaction.data_index(osm_base_settings().NODES));
    Empty_Update_Logger<Uint32_Index, Uint32_Index> logger;
    // Replaces 3 by 4 without a commit; the read below must still see 4 and not the copy kept
    // before.
    backend.update({{Uint32_Index(0x10u), {Uint32_Index(3u)}}},
                   {{Uint32_Index(0x10u), {Uint32_Index(4u)}}}, logger);
  }
  EXPECT_EQ(read_all(transaction), (Records{{0x10, 4}}));
}

TEST(Block_Cache_Readers, a_cache_without_room_still_reads_every_block) {
  Temp_Dir dir;
  {
    Nonsynced_Transaction writer(true, false, dir.dir(), "");
    store(writer, {{0x10, 1}, {0x20, 2}});
  }
  Nonsynced_Transaction reader(false, false, dir.dir(), "");
  // With no room nothing is kept, so each of the two reads fetches the block: two block reads in
  // total and zero bytes held.
  reader.block_cache()->set_room(0);
  const uint32_t blocks_before = global_read_counter();
  EXPECT_EQ(read_all(reader), (Records{{0x10, 1}, {0x20, 2}}));
  EXPECT_EQ(read_all(reader), (Records{{0x10, 1}, {0x20, 2}}));
  EXPECT_EQ(global_read_counter() - blocks_before, 2u);
  EXPECT_EQ(reader.block_cache()->held_bytes(), 0u);
}

}  // namespace
