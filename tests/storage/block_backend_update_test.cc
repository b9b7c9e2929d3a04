// The grouped update on blocks of 64 bytes (16-byte pages, four per block,
// no compression), small enough that a few records split blocks and fill
// segment runs.

#include "storage/block_backend.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "storage/area_records.h"
#include "storage/index_types.h"
#include "storage/settings.h"
#include "storage/tag_records.h"
#include "tests/storage/block_database.h"
#include "tests/storage/temp_dir.h"

namespace {

// Checks Block_Backend::update on an uncompressed area file by seeding records, applying one batch
// of deletions and insertions, and then comparing both the flat reading order and the header words
// of every block on disk. Each Update_Case row holds the seeded, deleted and inserted areas with
// the expected (index, id) sequence and block shapes, or else the origin of the File_Error it must
// raise. A further test does the same for one key of the global area tag file, and Damaged_Runs
// writes runs in which a block also holds a second group and expects update to refuse them.
// page_size must equal the 2^4-byte pages the files are written with, since shapes_of turns page
// positions into byte offsets with it.
constexpr uint32_t page_size = 16;

// (entry index, used bytes, end of the first group, max_group_size)
using Shape = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;
using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// Reads the whole data file and, for each block in the order the index lists them, loads the first
// two little-endian words of the block: the bytes used and the end offset of its first group.
// index_value turns the entry's index into a number. For example, a block at page 8 starts at byte
// 8 × 16 = 128.
template <typename Index>
std::vector<Shape> shapes_of(File_Blocks_Index<Index>& index, const std::string& data_file,
                             uint32_t (*index_value)(const Index&)) {
  const block_database::Bytes data = read_file(data_file);
  std::vector<Shape> shapes;
  for (const auto& entry : index.get_blocks()) {
    const unsigned char* block = data.data() + uint64_t(entry.pos) * page_size;
    shapes.emplace_back(index_value(entry.index), tessel::le::load32(block),
                        tessel::le::load32(block + 4), entry.max_group_size);
  }
  return shapes;
}

uint32_t value_of(const Uint31_Index& index) { return index.value; }
// Tag_Index_Global holds no single number, so its shapes carry 0 in the index slot.
uint32_t no_value(const Tag_Index_Global&) { return 0; }

// Areas without block indexes take 8 bytes; each index adds 4.
using Area_Spec = std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>>;  // index -> (id, n)

// Each (id, n) becomes an Area_Skeleton with n copies of block index 7, so it is stored in 8 + 4n
// bytes. For example, (1, 11) takes 52 bytes, which makes a group of 4 + 4 + 52 = 60 and a block
// of 64.
std::map<Uint31_Index, std::set<Area_Skeleton>> batch(const Area_Spec& spec) {
  std::map<Uint31_Index, std::set<Area_Skeleton>> result;
  for (const auto& group : spec) {
    auto& objects = result[Uint31_Index(group.first)];
    for (const auto& area : group.second)
      objects.insert(Area_Skeleton(area.first, std::vector<Uint31_Index>(area.second, Uint31_Index(7u))));
  }
  return result;
}

// Areas with no block indexes, 8 bytes each, for every id from first_id to last_id inclusive; a
// first_id above last_id gives none.
std::vector<std::pair<uint32_t, uint32_t>> areas(uint32_t first_id, uint32_t last_id) {
  std::vector<std::pair<uint32_t, uint32_t>> result;
  for (uint32_t id = first_id; id <= last_id; ++id)
    result.emplace_back(id, 0);
  return result;
}

// One row of the table; shapes lists the blocks in the order the index holds them. A null
// error_origin means the second update must succeed; otherwise it names the origin the File_Error
// must carry, and expected and shapes go unchecked.
struct Update_Case {
  const char* name;
  Area_Spec stored;
  Area_Spec to_delete;
  Area_Spec to_insert;
  Pairs expected;  // (index, area id) in reading order
  std::vector<Shape> shapes;
  const char* error_origin;
};

class Area_Updates : public ::testing::TestWithParam<Update_Case> {};

TEST_P(Area_Updates, give_the_expected_records_and_blocks) {
  const Update_Case& c = GetParam();
  Temp_Dir dir;
  // Pages of 2^4 bytes and 2^2 pages per block give the 64-byte blocks. shapes_of reads block
  // headers straight from the file, which needs method 0.
  block_database::write_empty_block_file(dir.dir(), "areas", 4, 2, 0);
  File_Blocks_Index<Uint31_Index> index(*area_settings().AREAS, true, false, dir.dir(), "", -1);
  Block_Backend<Uint31_Index, Area_Skeleton> backend(&index);
  Empty_Update_Logger<Uint31_Index, Area_Skeleton> logger;
  // Seeds the stored areas with nothing to delete. It stands outside the try, so an error here
  // fails the test instead of being matched against error_origin.
  backend.update({}, batch(c.stored), logger);
  try {
    // Only this update is checked against error_origin; getting past it is correct only for rows
    // with no_error.
    backend.update(batch(c.to_delete), batch(c.to_insert), logger);
    EXPECT_EQ(c.error_origin, nullptr) << "no error raised";
  } catch (const File_Error& error) {
    ASSERT_NE(c.error_origin, nullptr) << error.origin;
    EXPECT_EQ(error.origin, c.error_origin);
    EXPECT_EQ(error.error_number, 0u);
    return;
  }
  Pairs seen;
  for (auto it = backend.begin_flat(); it != backend.end_flat(); ++it)
    seen.emplace_back(it.index().value, it.object().id);
  EXPECT_EQ(seen, c.expected);
  // The shapes come from the data file on disk, block by block as the index lists them, so they
  // show how update laid the groups out.
  EXPECT_EQ(shapes_of(index, dir.file("areas.bin"), value_of), c.shapes);
}

const char* const no_error = nullptr;

// A group of three areas takes 4 (end offset) + 4 (index) + 3 × 8 = 32 bytes, and its block 4 + 32
// = 36, giving the shape {1, 36, 36, 32}. In a run each block repeats the group header: 8 areas
// split 6 + 2, giving 4 + 8 + 48 = 60 and 4 + 8 + 16 = 28.
INSTANTIATE_TEST_SUITE_P(
    Cases, Area_Updates,
    ::testing::Values(
        // Groups of 32 bytes: two do not fit the 60 bytes of a block.
        Update_Case{"insert_into_an_empty_file",
                    {},
                    {},
                    {{1, areas(1, 3)}, {2, areas(4, 6)}, {3, areas(7, 9)}},
                    {{1, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}, {2, 6}, {3, 7}, {3, 8}, {3, 9}},
                    {{1, 36, 36, 32}, {2, 36, 36, 32}, {3, 36, 36, 32}},
                    no_error},
        Update_Case{"both_batches_empty",
                    {{1, areas(1, 1)}},
                    {},
                    {},
                    {{1, 1}},
                    {{1, 20, 20, 16}},
                    no_error},
        Update_Case{"new_index_joins_the_block_in_order",
                    {{1, areas(1, 1)}, {3, areas(3, 3)}},
                    {},
                    {{2, areas(2, 2)}},
                    {{1, 1}, {2, 2}, {3, 3}},
                    {{1, 52, 20, 16}},
                    no_error},
        Update_Case{"index_below_the_first_block_becomes_its_first_group",
                    {{5, areas(5, 5)}},
                    {},
                    {{2, areas(2, 2)}},
                    {{2, 2}, {5, 5}},
                    {{2, 36, 20, 16}},
                    no_error},
        Update_Case{"one_group_of_a_block_deleted",
                    {{1, areas(1, 1)}, {2, areas(2, 2)}, {3, areas(3, 3)}},
                    {{2, areas(2, 2)}},
                    {},
                    {{1, 1}, {3, 3}},
                    {{1, 36, 20, 16}},
                    no_error},
        Update_Case{"whole_first_block_deleted",
                    {{1, areas(1, 3)}, {2, areas(4, 6)}},
                    {{1, areas(1, 3)}},
                    {},
                    {{2, 4}, {2, 5}, {2, 6}},
                    {{2, 36, 36, 32}},
                    no_error},
        Update_Case{"deleted_and_inserted_again_moves_to_the_group_end",
                    {{1, areas(1, 3)}},
                    {{1, areas(2, 2)}},
                    {{1, {{2, 1}}}},
                    {{1, 1}, {1, 3}, {1, 2}},
                    {{1, 40, 40, 36}},
                    no_error},
        Update_Case{"inserted_without_deleting_is_stored_twice",
                    {{1, areas(1, 1)}},
                    {},
                    {{1, areas(1, 1)}},
                    {{1, 1}, {1, 1}},
                    {{1, 28, 28, 24}},
                    no_error},
        // 8 areas of 8 bytes: 72 bytes of group, a segment run of two blocks.
        Update_Case{"group_grows_into_a_segment_run",
                    {{1, areas(1, 2)}},
                    {},
                    {{1, areas(3, 8)}},
                    {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}},
                    {{1, 60, 60, 56}, {1, 28, 28, 24}},
                    no_error},
        Update_Case{"segment_run_shrinks_but_stays_a_run",
                    {{1, areas(1, 8)}},
                    {{1, areas(3, 6)}},
                    {},
                    {{1, 1}, {1, 2}, {1, 7}, {1, 8}},
                    {{1, 28, 28, 24}, {1, 28, 28, 24}},
                    no_error},
        Update_Case{"room_freed_in_a_run_is_refilled_the_rest_goes_last",
                    {{1, areas(1, 8)}},
                    {{1, areas(3, 3)}},
                    {{1, areas(9, 10)}},
                    {{1, 1}, {1, 2}, {1, 4}, {1, 5}, {1, 6}, {1, 9}, {1, 7}, {1, 8}, {1, 10}},
                    {{1, 60, 60, 56}, {1, 36, 36, 32}},
                    no_error},
        Update_Case{"middle_block_of_a_run_left_empty_is_removed",
                    {{1, areas(1, 13)}},
                    {{1, areas(7, 12)}},
                    {},
                    {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 13}},
                    {{1, 60, 60, 56}, {1, 20, 20, 16}},
                    no_error},
        // The emptied group 1 lies next to group 2, which outgrows a block:
        // the run of 2 still begins its block and 3 keeps a block of its own.
        Update_Case{"emptied_group_beside_a_group_grown_past_a_block",
                    {{1, areas(1, 1)}, {2, areas(2, 2)}, {3, areas(3, 3)}},
                    {{1, areas(1, 1)}},
                    {{2, areas(4, 9)}},
                    {{2, 2}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}, {2, 9}, {3, 3}},
                    {{2, 60, 60, 56}, {2, 20, 20, 16}, {3, 20, 20, 16}},
                    no_error},
        Update_Case{"group_grown_past_a_block_beside_an_emptied_group",
                    {{1, areas(1, 1)}, {2, areas(2, 2)}, {3, areas(3, 3)}},
                    {{2, areas(2, 2)}},
                    {{1, areas(4, 9)}},
                    {{1, 1}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {3, 3}},
                    {{1, 60, 60, 56}, {1, 20, 20, 16}, {3, 20, 20, 16}},
                    no_error},
        // (64 - 20) / 4 = 11 block indexes is the largest area that fits.
        Update_Case{"largest_area_fills_a_block",
                    {},
                    {},
                    {{1, {{1, 11}}}},
                    {{1, 1}},
                    {{1, 64, 64, 60}},
                    no_error},
        Update_Case{"area_larger_than_a_block",
                    {},
                    {},
                    {{1, {{1, 12}}}},
                    {},
                    {},
                    origin::backend_item_too_large}),
    [](const ::testing::TestParamInfo<Update_Case>& info) { return std::string(info.param.name); });

// With key k/v the prefix is 4 + 4 + 6 = 14 bytes and each Uint32_Index takes 4, so a 64-byte
// block holds 12 ids (14 + 48 = 62, with two bytes unused). The 20 ids therefore need a second
// block holding 8 (14 + 32 = 46).
TEST(Tag_Updates, segment_blocks_leave_room_for_the_key_in_the_last_block) {
  Temp_Dir dir;
  block_database::write_empty_block_file(dir.dir(), "area_tags_global", 4, 2, 0);
  File_Blocks_Index<Tag_Index_Global> index(*area_settings().AREA_TAGS_GLOBAL, true, false,
                                            dir.dir(), "", -1);
  Block_Backend<Tag_Index_Global, Uint32_Index> backend(&index);
  Empty_Update_Logger<Tag_Index_Global, Uint32_Index> logger;
  const Tag_Index_Global key("k", "v");  // 6 bytes: records start at offset 14

  std::map<Tag_Index_Global, std::set<Uint32_Index>> to_insert;
  for (uint32_t id = 1; id <= 20; ++id)
    to_insert[key].insert(Uint32_Index(id));
  backend.update({}, to_insert, logger);
  // A new run fills its blocks up to the last byte.
  EXPECT_EQ(shapes_of(index, dir.file("area_tags_global.bin"), no_value),
            (std::vector<Shape>{{0, 62, 62, 58}, {0, 46, 46, 42}}));

  // Clearing the set and filling it with 21 to 25 appends five ids with nothing deleted. Two join
  // the second block (54 bytes, 10 free) and three open a third (26), so 12 + 10 + 3 = 25.
  to_insert[key].clear();
  for (uint32_t id = 21; id <= 25; ++id)
    to_insert[key].insert(Uint32_Index(id));
  backend.update({}, to_insert, logger);
  // The last block of a run keeps more than the key's size free.
  EXPECT_EQ(shapes_of(index, dir.file("area_tags_global.bin"), no_value),
            (std::vector<Shape>{{0, 62, 62, 58}, {0, 54, 54, 50}, {0, 26, 26, 22}}));

  // The flat reading must pass through all three blocks in id order, with every record under the
  // one key.
  std::vector<uint32_t> ids;
  for (auto it = backend.begin_flat(); it != backend.end_flat(); ++it) {
    EXPECT_TRUE(it.index() == key);
    ids.push_back(it.object().value);
  }
  std::vector<uint32_t> expected;
  for (uint32_t id = 1; id <= 25; ++id)
    expected.push_back(id);
  EXPECT_EQ(ids, expected);
}

// last_block_damaged chooses which of the run's two blocks also holds the group of index 2; origin
// is what update must report for that case.
struct Damaged_Run {
  const char* name;
  bool last_block_damaged;
  const char* origin;
};

class Damaged_Runs : public ::testing::TestWithParam<Damaged_Run> {};

// A run of index 1 over two blocks, one of which also holds a group of 2.
TEST_P(Damaged_Runs, a_run_block_with_several_groups_is_refused) {
  using block_database::Block_Builder;
  using block_database::Bytes;
  using block_database::u32;
  const Damaged_Run& c = GetParam();
  Temp_Dir dir;
  const Bytes area(8, 0);
  // single is one group of index 1 with one 8-byte area, 4 + 4 + 4 + 8 = 20 bytes; several adds a
  // group of index 2, reaching 36.
  const Bytes single = Block_Builder().group(u32(1), {area}).bytes();
  const Bytes several = Block_Builder().group(u32(1), {area}).group(u32(2), {area}).bytes();
  // Both blocks carry 1 at offset 8, so the data index lists two blocks of index 1, which form a
  // run. write_block_file pads 20 bytes to 2 pages and 36 bytes to 3.
  block_database::write_block_file(dir.dir(), "areas", 4, 2,
                                   {{c.last_block_damaged ? single : several},
                                    {c.last_block_damaged ? several : single}});
  File_Blocks_Index<Uint31_Index> index(*area_settings().AREAS, true, false, dir.dir(), "", -1);
  Block_Backend<Uint31_Index, Area_Skeleton> backend(&index);
  Empty_Update_Logger<Uint31_Index, Area_Skeleton> logger;
  try {
    // Inserting area 9 under index 1 makes update visit the run and meet the block with two
    // groups. The error must name areas.bin and carry error number 0.
    backend.update({}, {{Uint31_Index(1u), {Area_Skeleton(9, {})}}}, logger);
    FAIL() << "damaged run accepted";
  } catch (const File_Error& error) {
    EXPECT_EQ(error.origin, c.origin);
    EXPECT_EQ(error.error_number, 0u);
    EXPECT_EQ(error.filename, dir.file("areas.bin"));
  }
}

// A second group in the first block of the run is reported as backend_several_1, and one in its
// last block as backend_several_2.
INSTANTIATE_TEST_SUITE_P(
    Runs, Damaged_Runs,
    ::testing::Values(Damaged_Run{"first_block", false, origin::backend_several_1},
                      Damaged_Run{"last_block", true, origin::backend_several_2}),
    [](const ::testing::TestParamInfo<Damaged_Run>& info) { return std::string(info.param.name); });

}  // namespace
