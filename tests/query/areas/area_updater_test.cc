// The area updater over a writeable transaction: what each batch leaves in
// the four area files, read back after the transaction commits.

#include "query/area_updater.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <functional>

#include "storage/block_backend.h"
#include "storage/dispatcher_client.h"
#include "storage/settings.h"
#include "storage/tag_records.h"
#include "storage/transaction.h"
#include "tests/storage/temp_dir.h"

namespace {

using Block_Map = std::map<Uint31_Index, std::vector<Area_Block>>;

// Flattened contents of the four area files after a commit. Each area id maps to one (index, block
// indexes) entry per stored skeleton, so an id stored twice shows up as a list of size two. The
// multisets make the comparisons independent of the order in which the files are read.
struct Stored {
  std::map<uint32_t, std::vector<std::pair<uint32_t, std::vector<Uint31_Index>>>> areas;
  std::multiset<std::pair<uint32_t, uint32_t>> blocks;  // (block index, area id)
  std::multiset<std::string> local_tags;                 // "index key=value id"
  std::multiset<std::string> global_tags;                // "key=value id"
};

class Area_Updater_Test : public ::testing::Test {
 protected:
  void SetUp() override { ::mkdir(db().c_str(), 0755); }
  std::string db() const { return dir.file("db/"); }

  // The inner block ends the updater's life after its flush and before the commit, so the
  // committed transaction holds everything that `queue` handed to the updater.
  void write(const std::function<void(Area_Updater&)>& queue) {
    Nonsynced_Transaction transaction(true, false, db(), "");
    {
      Area_Updater updater(transaction);
      queue(updater);
      updater.flush();
    }
    transaction.commit();
  }

  // Opens a separate transaction, with its first flag false where `write` passes true, and walks
  // each of the four files in turn. Each backend lives in its own block, so only one is open at a
  // time.
  Stored read() const {
    Stored stored;
    Nonsynced_Transaction transaction(false, false, db(), "");
    {
      Block_Backend<Uint31_Index, Area_Skeleton> file(
          transaction.data_index(area_settings().AREAS));
      // The loops test `!(it == end)` rather than `!=`; only `==` on these iterators is used
      // anywhere here.
      for (auto it = file.begin_flat(); !(it == file.end_flat()); ++it)
        stored.areas[it.object().id].push_back({it.index().value, it.object().block_indexes});
    }
    {
      Block_Backend<Uint31_Index, Area_Block> file(
          transaction.data_index(area_settings().AREA_BLOCKS));
      for (auto it = file.begin_flat(); !(it == file.end_flat()); ++it)
        stored.blocks.insert({it.index().value, it.object().id});
    }
    {
      Block_Backend<Tag_Index_Local, Uint32_Index> file(
          transaction.data_index(area_settings().AREA_TAGS_LOCAL));
      for (auto it = file.begin_flat(); !(it == file.end_flat()); ++it)
        stored.local_tags.insert(std::to_string(it.index().index) + " " + it.index().key + "=" +
                                 it.index().value + " " + std::to_string(it.object().value));
    }
    {
      Block_Backend<Tag_Index_Global, Uint32_Index> file(
          transaction.data_index(area_settings().AREA_TAGS_GLOBAL));
      for (auto it = file.begin_flat(); !(it == file.end_flat()); ++it)
        stored.global_tags.insert(it.index().key + "=" + it.index().value + " " +
                                  std::to_string(it.object().value));
    }
    return stored;
  }

  Temp_Dir dir;
};

// Builds the area record that `set_area` takes, with its id, its block cell indexes and its tags.
Area_Location area(uint32_t id, std::vector<uint32_t> block_indexes,
                   std::vector<std::pair<std::string, std::string>> tags) {
  Area_Location location;
  location.id = id;
  location.block_indexes = std::move(block_indexes);
  location.tags = std::move(tags);
  return location;
}

// One block per cell, each with three points ending in the cell index, so the blocks of one area
// differ from one another. An index listed twice would put two blocks in that cell.
Block_Map blocks(uint32_t id, std::vector<uint32_t> block_indexes) {
  Block_Map result;
  for (uint32_t index : block_indexes)
    result[Uint31_Index(index)].push_back(Area_Block(id, {1, 2, uint64_t(index)}));
  return result;
}

// Three blocks are pending before the flush: one for area 7 and two for area 9. The skeleton of
// area 9 sits at 0x80000201 while its blocks sit at 0x200 and 0x300.
TEST_F(Area_Updater_Test, a_batch_writes_all_four_files) {
  write([](Area_Updater& updater) {
    updater.set_area(Uint31_Index(0x100u), area(7, {0x100u}, {{"name", "A"}, {"type", "x"}}));
    updater.add_blocks(blocks(7, {0x100u}));
    updater.set_area(Uint31_Index(0x80000201u), area(9, {0x200u, 0x300u}, {{"name", "B"}}));
    updater.add_blocks(blocks(9, {0x200u, 0x300u}));
    EXPECT_EQ(updater.pending_block_count(), 3u);
  });
  const Stored stored = read();
  ASSERT_EQ(stored.areas.size(), 2u);
  EXPECT_EQ(stored.areas.at(7).front().first, 0x100u);
  EXPECT_EQ(stored.areas.at(9).front().first, 0x80000201u);
  EXPECT_EQ(stored.areas.at(9).front().second,
            (std::vector<Uint31_Index>{Uint31_Index(0x200u), Uint31_Index(0x300u)}));
  EXPECT_EQ(stored.blocks, (std::multiset<std::pair<uint32_t, uint32_t>>{
                               {0x100u, 7}, {0x200u, 9}, {0x300u, 9}}));
  // The local tag index is the area's index without its top bit and low byte.
  EXPECT_EQ(stored.local_tags,
            (std::multiset<std::string>{"256 name=A 7", "256 type=x 7", "512 name=B 9"}));
  // Global tags carry no index, so the names of both areas and the type of area 7 appear as bare
  // key=value pairs.
  EXPECT_EQ(stored.global_tags, (std::multiset<std::string>{"name=A 7", "name=B 9", "type=x 7"}));
}

// The second batch rewrites area 9 alone. Its old skeleton, its blocks at 0x200 and 0x300 and its
// name=B tags must all go, while area 11 keeps its block in the same cell 0x200 and its identical
// name=B tag.
TEST_F(Area_Updater_Test, an_area_written_again_loses_all_its_old_records_and_keeps_its_neighbours) {
  write([](Area_Updater& updater) {
    updater.set_area(Uint31_Index(0x80000201u), area(9, {0x200u, 0x300u}, {{"name", "B"}}));
    updater.add_blocks(blocks(9, {0x200u, 0x300u}));
    updater.set_area(Uint31_Index(0x200u), area(11, {0x200u}, {{"name", "B"}}));
    updater.add_blocks(blocks(11, {0x200u}));
  });
  write([](Area_Updater& updater) {
    updater.set_area(Uint31_Index(0x400u), area(9, {0x400u}, {{"name", "C"}}));
    updater.add_blocks(blocks(9, {0x400u}));
  });
  const Stored stored = read();
  ASSERT_EQ(stored.areas.at(9).size(), 1u);
  EXPECT_EQ(stored.areas.at(9).front().first, 0x400u);
  // Of cell 0x200 only area 11's block is left, which shows that removal goes by area id and not
  // by cell.
  EXPECT_EQ(stored.blocks, (std::multiset<std::pair<uint32_t, uint32_t>>{{0x200u, 11}, {0x400u, 9}}));
  EXPECT_EQ(stored.local_tags, (std::multiset<std::string>{"1024 name=C 9", "512 name=B 11"}));
  EXPECT_EQ(stored.global_tags, (std::multiset<std::string>{"name=B 11", "name=C 9"}));
}

// Area 7 is set twice in one batch, with area 8 in between. The pending count of 2 shows that the
// earlier block of 7 at 0x100 was dropped when 7 was set again, not merely hidden at write time.
TEST_F(Area_Updater_Test, a_later_area_of_the_same_id_in_one_batch_replaces_the_earlier_with_its_blocks) {
  write([](Area_Updater& updater) {
    updater.set_area(Uint31_Index(0x100u), area(7, {0x100u}, {{"name", "first"}}));
    updater.add_blocks(blocks(7, {0x100u}));
    updater.set_area(Uint31_Index(0x200u), area(8, {0x200u}, {}));
    updater.add_blocks(blocks(8, {0x200u}));
    updater.set_area(Uint31_Index(0x300u), area(7, {0x300u}, {{"name", "second"}}));
    updater.add_blocks(blocks(7, {0x300u}));
    EXPECT_EQ(updater.pending_block_count(), 2u);
  });
  const Stored stored = read();
  ASSERT_EQ(stored.areas.at(7).size(), 1u);
  EXPECT_EQ(stored.areas.at(7).front().first, 0x300u);
  EXPECT_EQ(stored.blocks, (std::multiset<std::pair<uint32_t, uint32_t>>{{0x200u, 8}, {0x300u, 7}}));
  // Area 8 has no tags, so only the second name of area 7 survives.
  EXPECT_EQ(stored.global_tags, (std::multiset<std::string>{"name=second 7"}));
}

// The updater is used without any `set_area` or `add_blocks` call. After the flush and commit, no
// areas index and no area_blocks data file may exist in the folder.
TEST_F(Area_Updater_Test, a_flush_with_nothing_pending_opens_no_file) {
  Nonsynced_Transaction transaction(true, false, db(), "");
  {
    Area_Updater updater(transaction);
    updater.flush();
    EXPECT_FALSE(updater.failed());
  }
  transaction.commit();
  EXPECT_FALSE(file_present(db() + "areas.bin.idx"));
  EXPECT_FALSE(file_present(db() + "area_blocks.bin"));
}

}  // namespace
