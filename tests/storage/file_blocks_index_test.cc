#include "storage/file_blocks_index.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "storage/index_types.h"
#include "storage/settings.h"
#include "tests/storage/block_files.h"
#include "tests/storage/temp_dir.h"

namespace {

using Runs = std::vector<std::pair<uint32_t, uint32_t>>;
using Index = File_Blocks_Index<Uint32_Index>;
constexpr uint64_t page = 65536;

class Block_Index : public ::testing::Test {
 protected:
  const File_Properties& kind = *osm_base_settings().NODES;
  Temp_Dir dir;
  std::string data_name = dir.file("nodes.bin");
  std::string index_name = dir.file("nodes.bin.idx");
  std::string void_name = dir.file("nodes.bin.shadow");

  std::unique_ptr<Index> open(bool writeable, int method = -1) {
    return std::make_unique<Index>(kind, writeable, false, dir.dir(), "", method);
  }
};

TEST_F(Block_Index, reads_the_example_index) {
  const std::vector<unsigned char> example = {0x58, 0x1D, 0x00, 0x00, 0x10, 0x03, 0x01, 0x00,
                                              0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                                              0x2C, 0x01, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00};
  write_file(index_name, example);
  sized_file(data_name, page);

  std::unique_ptr<Index> index = open(false);
  EXPECT_EQ(index->get_page_size(), page);
  EXPECT_EQ(index->get_compression_factor(), 8u);
  EXPECT_EQ(index->get_compression_method(), 1);
  EXPECT_EQ(index->get_page_count(), 1u);
  EXPECT_FALSE(index->empty());
  ASSERT_EQ(index->get_blocks().size(), 1u);
  const Index::Entry& entry = index->get_blocks().front();
  EXPECT_EQ(entry.index.value, 0x1234u);
  EXPECT_EQ(entry.pos, 0u);
  EXPECT_EQ(entry.size, 1u);
  EXPECT_EQ(entry.max_group_size, 300u);
}

TEST_F(Block_Index, writes_the_example_index) {
  sized_file(data_name, page);
  write_file(index_name, index_file({}));
  // Beside an index without entries the page is free, as a writer says.
  write_file(void_name, void_file({{1, 0}}));
  std::unique_ptr<Index> index = open(true);
  index->get_blocks().emplace_back(Uint32_Index(0x1234u), 0, 1, 300);
  index->write_back();
  EXPECT_EQ(read_file(index_name), index_file({{0, 1, 300, 0x1234}}));
  EXPECT_FALSE(file_exists(index_name + ".tmp"));
}

TEST_F(Block_Index, missing_files_give_an_empty_index_of_the_kind) {
  std::unique_ptr<Index> index = open(true, 0);
  EXPECT_TRUE(index->get_blocks().empty());
  EXPECT_TRUE(index->empty());
  EXPECT_EQ(index->get_page_count(), 0u);
  EXPECT_EQ(index->get_page_size(), page);
  EXPECT_EQ(index->get_compression_method(), 0);
  EXPECT_TRUE(index->get_void_blocks().empty());

  index->write_back();
  std::vector<unsigned char> expected = index_header(7512, 16, 3, 0);
  EXPECT_EQ(read_file(index_name), expected);
  EXPECT_FALSE(file_exists(data_name));
  // Beside an index without entries, pages a later run writes and fails to
  // commit are told from a cut index by the void-block file.
  EXPECT_TRUE(file_exists(void_name));
  EXPECT_EQ(read_file(void_name), void_file_without_entries({}));

  // Without an index file the kind's own method holds.
  EXPECT_EQ(open(false)->get_compression_method(), 0);
  std::remove(index_name.c_str());
  EXPECT_EQ(open(false)->get_compression_method(), 1);
}

struct Damage_Case {
  const char* name;
  std::vector<unsigned char> index;
  uint64_t data_length;
  bool data_present;
  const char* origin;
};

std::vector<unsigned char> with_tail(std::vector<unsigned char> bytes, std::size_t extra) {
  bytes.resize(bytes.size() + extra, 0);
  return bytes;
}

class Damaged_Index : public Block_Index, public ::testing::WithParamInterface<Damage_Case> {};

TEST_P(Damaged_Index, is_refused_naming_the_index_file) {
  const Damage_Case& c = GetParam();
  for (bool writeable : {false, true}) {
    SCOPED_TRACE(writeable ? "writeable" : "read-only");
    write_file(index_name, c.index);
    if (c.data_present)
      sized_file(data_name, c.data_length);
    try {
      std::unique_ptr<Index> index = open(writeable);
      index->get_blocks();
      ADD_FAILURE() << "damaged index accepted";
    } catch (const File_Error& e) {
      EXPECT_EQ(e.error_number, 0u);
      EXPECT_EQ(e.filename, index_name);
      EXPECT_EQ(e.origin, c.origin);
    }
    EXPECT_EQ(read_file(index_name), c.index);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Damaged_Index,
    ::testing::Values(
        Damage_Case{"wrong_version", index_header(7513, 16, 3, 1), page, true,
                    "File_Blocks_Index: Unsupported index file format version"},
        Damage_Case{"factor_above_page_size", index_header(7512, 2, 3, 1), 0, true,
                    "File_Blocks_Index: Illegal compression factor"},
        Damage_Case{"empty_beside_blocks", {}, page, true,
                    "File_Blocks_Index: truncated index file"},
        Damage_Case{"entries_overlap", index_file({{0, 2, 0, 5}, {1, 2, 0, 6}}), 3 * page, true,
                    "File_Blocks_Index: blocks overlap in index file"},
        Damage_Case{"entries_on_one_page", index_file({{2, 1, 0, 5}, {2, 1, 0, 6}}), 3 * page,
                    true, "File_Blocks_Index: blocks overlap in index file"},
        Damage_Case{"pos_beyond_data", index_file({{1, 1, 0, 5}}), page, true,
                    "File_Blocks_Index: bad pos in index file"},
        Damage_Case{"entry_without_data_file", index_file({{0, 1, 0, 5}}), 0, false,
                    "File_Blocks_Index: bad pos in index file"},
        Damage_Case{"size_beyond_data", index_file({{0, 2, 0, 5}}), page, true,
                    "File_Blocks_Index: bad size in index file"},
        Damage_Case{"size_wrapping_around", index_file({{1, 0xFFFFFFFF, 0, 5}}), 2 * page, true,
                    "File_Blocks_Index: bad size in index file"},
        Damage_Case{"header_cut_short", {0x58, 0x1D, 0x00, 0x00, 0x10}, page, true,
                    "File_Blocks_Index: truncated index file"},
        Damage_Case{"entry_cut_short", with_tail(index_file({{0, 1, 0, 5}}), 10), page, true,
                    "File_Blocks_Index: truncated index file"},
        Damage_Case{"page_size_beyond_reason", index_header(7512, 40, 3, 1), 0, true,
                    "File_Blocks_Index: Illegal page size"},
        // A changed index would steer every reader past the blocks behind it.
        Damage_Case{"entries_out_of_order", index_file({{0, 1, 0, 6}, {1, 1, 0, 5}}), 2 * page,
                    true, "File_Blocks_Index: entries out of order in index file"},
        Damage_Case{"index_below_a_segment_run",
                    index_file({{0, 1, 0, 5}, {1, 1, 0, 7}, {2, 1, 0, 7}, {3, 1, 0, 6}}),
                    4 * page, true, "File_Blocks_Index: entries out of order in index file"},
        // An entry zeroed in place: page 0, no pages, index 0.
        Damage_Case{"empty_entry_on_a_used_page", index_file({{0, 2, 0, 0}, {0, 0, 0, 0}}),
                    2 * page, true, "File_Blocks_Index: blocks overlap in index file"},
        Damage_Case{"empty_entries_on_one_page", index_file({{1, 0, 0, 5}, {1, 0, 0, 6}}),
                    2 * page, true, "File_Blocks_Index: blocks overlap in index file"}),
    [](const ::testing::TestParamInfo<Damage_Case>& info) { return info.param.name; });

// A data file longer than its index needs holds what a writer appended
// without committing it yet, also a page it has only begun to write: the
// index alone says what the file holds, and readers answer from it.
struct Uncommitted_Case {
  const char* name;
  bool index_present;
  std::vector<unsigned char> index;
  uint64_t data_length;
  std::size_t entries;
  uint32_t page_count;
};

class Uncommitted_Space : public Block_Index,
                          public ::testing::WithParamInterface<Uncommitted_Case> {};

TEST_P(Uncommitted_Space, is_not_damage) {
  const Uncommitted_Case& c = GetParam();
  if (c.index_present)
    write_file(index_name, c.index);
  sized_file(data_name, c.data_length);
  std::unique_ptr<Index> index = open(false);
  EXPECT_EQ(index->get_blocks().size(), c.entries);
  EXPECT_EQ(index->get_page_count(), c.page_count);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Uncommitted_Space,
    ::testing::Values(
        Uncommitted_Case{"part_of_a_page", true, index_file({{0, 1, 0, 5}}), page + 1, 1, 1},
        Uncommitted_Case{"whole_and_part_pages", true, index_file({{0, 1, 0, 5}}),
                         3 * page + 100, 1, 3},
        Uncommitted_Case{"header_only_index_beside_part_of_a_page", true, index_file({}),
                         page - 1, 0, 0},
        Uncommitted_Case{"no_index_beside_part_of_a_page", false, {}, page - 1, 0, 0},
        Uncommitted_Case{"empty_index_and_data", true, {}, 0, 0, 0}),
    [](const ::testing::TestParamInfo<Uncommitted_Case>& info) { return info.param.name; });

// An index cut right behind its header names no block. Beside whole data
// pages readers and writers refuse it like an empty index, unless the
// void-block file says that no block was lost: it frees every whole page,
// or a commit of an index without entries wrote it (its tail says so) and
// the pages behind its one run are those of a later run that failed before
// its commit. The free runs beside an index with entries say nothing of
// the kind: a writer that took the pages of a cut index as free would
// commit over blocks that the index no longer names.
struct Header_Only_Case {
  const char* name;
  bool data_present;
  uint64_t data_length;
  bool void_file_present;
  std::vector<unsigned char> void_bytes;
  bool refused;
};

class Header_Only_Index : public Block_Index,
                          public ::testing::WithParamInterface<Header_Only_Case> {};

TEST_P(Header_Only_Index, is_refused_beside_whole_pages) {
  const Header_Only_Case& c = GetParam();
  write_file(index_name, index_file({}));
  if (c.data_present)
    sized_file(data_name, c.data_length);
  if (c.void_file_present)
    write_file(void_name, c.void_bytes);
  for (bool writeable : {false, true}) {
    SCOPED_TRACE(writeable ? "writeable" : "read-only");
    try {
      std::unique_ptr<Index> index = open(writeable);
      EXPECT_FALSE(c.refused) << "header-only index accepted";
      EXPECT_TRUE(index->get_blocks().empty());
      EXPECT_EQ(index->get_page_count(), c.data_length / page);
    } catch (const File_Error& e) {
      EXPECT_TRUE(c.refused) << e.origin;
      EXPECT_EQ(e.error_number, 0u);
      EXPECT_EQ(e.filename, index_name);
      EXPECT_EQ(e.origin, std::string("File_Blocks_Index: truncated index file"));
    }
    EXPECT_EQ(read_file(index_name), index_file({}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Header_Only_Index,
    ::testing::Values(
        Header_Only_Case{"beside_a_page", true, page, false, {}, true},
        Header_Only_Case{"beside_pages_and_a_part", true, 3 * page + 7, false, {}, true},
        Header_Only_Case{"beside_an_empty_data_file", true, 0, false, {}, false},
        Header_Only_Case{"without_data_file", false, 0, false, {}, false},
        Header_Only_Case{"beside_pages_all_said_free", true, 2 * page, true,
                         void_file({{2, 0}}), false},
        Header_Only_Case{"beside_pages_freed_by_a_commit_without_entries", true, 2 * page,
                         true, void_file_without_entries({{2, 0}}), false},
        Header_Only_Case{"beside_pages_of_a_failed_run_behind_the_free_ones", true,
                         5 * page + 3, true, void_file_without_entries({{2, 0}}), false},
        Header_Only_Case{"beside_pages_of_a_failed_run_after_a_commit_without_pages", true,
                         2 * page, true, void_file_without_entries({}), false},
        // What a commit of an index with entries leaves: the cut lost them.
        Header_Only_Case{"beside_an_empty_list_of_free_runs", true, 2 * page, true, {}, true},
        Header_Only_Case{"beside_free_runs_before_other_pages", true, 3 * page, true,
                         void_file({{1, 0}}), true},
        Header_Only_Case{"beside_free_runs_between_other_pages", true, 3 * page, true,
                         void_file({{1, 1}}), true},
        Header_Only_Case{"beside_a_marked_run_not_from_the_first_page", true, 3 * page, true,
                         void_file_without_entries({{1, 1}}), true},
        Header_Only_Case{"beside_two_marked_runs", true, 4 * page, true,
                         void_file_without_entries({{1, 0}, {1, 2}}), true},
        Header_Only_Case{"beside_a_marked_run_past_the_data_file", true, 2 * page, true,
                         void_file_without_entries({{3, 0}}), true},
        Header_Only_Case{"beside_a_run_and_a_part_pair", true, 3 * page, true,
                         with_tail(void_file({{1, 0}}), 4), true}),
    [](const ::testing::TestParamInfo<Header_Only_Case>& info) { return info.param.name; });

// A commit puts an index beside every data file it wrote: whole pages
// without one are a lost index, which readers and writers refuse alike; a
// writer that took the file as empty would commit over blocks it cannot
// see. Part of a page is no block.
TEST_F(Block_Index, missing_index_beside_whole_pages_is_refused) {
  const std::vector<std::pair<uint64_t, bool>> cases = {
      {page, true}, {3 * page + 5, true}, {page - 1, false}, {0, false}};
  for (const auto& [data_length, refused] : cases) {
    for (bool writeable : {false, true}) {
      SCOPED_TRACE(std::to_string(data_length) + (writeable ? " writeable" : " read-only"));
      sized_file(data_name, data_length);
      try {
        std::unique_ptr<Index> index = open(writeable);
        EXPECT_FALSE(refused) << "missing index accepted";
        EXPECT_TRUE(index->get_blocks().empty());
      } catch (const File_Error& e) {
        EXPECT_TRUE(refused) << e.origin;
        EXPECT_EQ(e.error_number, 0u);
        EXPECT_EQ(e.filename, index_name);
        EXPECT_EQ(e.origin, std::string("File_Blocks_Index: index file missing beside a data "
                                        "file that holds pages"));
      }
      EXPECT_FALSE(file_exists(index_name));
    }
  }
}

// The area files, which a first rules run fills before any area index
// exists: until its commit puts the area version in place, their pages
// without an index are that run's uncommitted space.
class Area_Block_Index : public ::testing::Test {
 protected:
  using Area_Index = File_Blocks_Index<Uint31_Index>;
  const File_Properties& kind = *area_settings().AREA_BLOCKS;
  Temp_Dir dir;
  std::string data_name = dir.file("area_blocks.bin");
  std::string index_name = dir.file("area_blocks.bin.idx");
  std::string void_name = dir.file("area_blocks.bin.shadow");

  std::unique_ptr<Area_Index> open(bool writeable, bool use_shadow = false) {
    return std::make_unique<Area_Index>(kind, writeable, use_shadow, dir.dir(), "", -1);
  }
};

TEST_F(Area_Block_Index, pages_without_index_before_the_first_commit_are_uncommitted_space) {
  sized_file(data_name, 2 * page + 1);
  EXPECT_TRUE(open(false)->get_blocks().empty());
  // Handing out page 0 here would overwrite what the next commit may name.
  std::unique_ptr<Area_Index> writer = open(true);
  EXPECT_TRUE(writer->get_blocks().empty());
  EXPECT_EQ(writer->get_page_count(), 3u);
  EXPECT_TRUE(writer->get_void_blocks().empty());
}

TEST_F(Area_Block_Index, pages_without_index_beside_the_area_version_are_refused) {
  sized_file(data_name, 2 * page);
  write_file(dir.file("area_version"), {'\n'});
  for (bool writeable : {false, true}) {
    SCOPED_TRACE(writeable ? "writeable" : "read-only");
    try {
      open(writeable);
      ADD_FAILURE() << "missing index accepted";
    } catch (const File_Error& e) {
      EXPECT_EQ(e.filename, index_name);
      EXPECT_EQ(e.origin, std::string("File_Blocks_Index: index file missing beside a data "
                                      "file that holds pages"));
    }
  }
}

// Every commit puts the four area indexes in place together, each beside
// the void-block file that a commit of an index without entries writes,
// and the area version with them: one of them beside area pages without
// their index is damage. A writer through the dispatcher commits the
// shadow indexes, which the dispatcher makes the live ones: readers of the
// live names count only those, and find no areas until then; a writer,
// direct or through the dispatcher, counts both.
TEST_F(Area_Block_Index, pages_without_index_beside_a_sign_of_a_commit_are_refused) {
  struct Case {
    const char* other;
    bool use_shadow;
    bool reader_refused;
  };
  const Case cases[] = {{"areas.bin.idx", false, true},
                        {"areas.bin.idx", true, true},
                        {"areas.bin.idx.shadow", true, true},
                        {"areas.bin.idx.shadow", false, false},
                        {"areas.bin.shadow", false, true},
                        {"areas.bin.shadow", true, true},
                        {"area_tags_local.bin.shadow", false, true}};
  sized_file(data_name, 2 * page);
  for (const Case& c : cases) {
    write_file(dir.file(c.other), index_file({}));
    for (bool writeable : {false, true}) {
      SCOPED_TRACE(std::string(c.other) + (c.use_shadow ? " shadow" : "") +
                   (writeable ? " writeable" : " read-only"));
      const bool refused = writeable || c.reader_refused;
      try {
        EXPECT_TRUE(open(writeable, c.use_shadow)->get_blocks().empty());
        EXPECT_FALSE(refused) << "missing index accepted";
      } catch (const File_Error& e) {
        EXPECT_TRUE(refused) << e.origin;
        EXPECT_EQ(e.filename, index_name + (c.use_shadow ? ".shadow" : ""));
        EXPECT_EQ(e.origin, std::string("File_Blocks_Index: index file missing beside a data "
                                        "file that holds pages"));
      }
    }
    std::remove(dir.file(c.other).c_str());
  }
}

// A killed writer may leave part of a page at the end of a data file that
// has no index yet. The next writer appends behind that part; if it commits
// no entries, its void-block file lists only the whole pages, which the
// writer after it counts and checks the runs against.
TEST_F(Area_Block_Index, void_file_beside_part_of_a_page_lists_whole_pages_only) {
  sized_file(data_name, page + page / 2);
  open(true)->write_back();
  EXPECT_EQ(read_file(index_name), index_file({}));
  EXPECT_EQ(read_file(void_name), void_file_without_entries({{1, 0}}));
  EXPECT_EQ(open(true)->get_void_blocks(), (Runs{{1, 0}}));
  EXPECT_TRUE(open(false)->get_blocks().empty());
}

// The blocks of one group too large for a single block share its index.
TEST_F(Block_Index, equal_indexes_of_a_segment_run_are_in_order) {
  write_file(index_name, index_file({{2, 1, 0, 5}, {0, 1, 0, 7}, {1, 1, 0, 7}, {3, 1, 0, 9}}));
  sized_file(data_name, 4 * page);
  EXPECT_EQ(open(false)->get_blocks().size(), 4u);
}

TEST_F(Block_Index, header_only_index_and_empty_entries_are_valid) {
  write_file(index_name, index_file({{3, 0, 0, 9}}));
  sized_file(data_name, 4 * page);
  std::unique_ptr<Index> index = open(false);
  ASSERT_EQ(index->get_blocks().size(), 1u);
  EXPECT_EQ(index->get_blocks().front().size, 0u);
}

struct Runs_Case {
  const char* name;
  uint32_t pages;
  std::vector<Index_Entry_Bytes> entries;
  bool void_file_present;
  std::vector<unsigned char> void_bytes;
  Runs expected;
};

class Free_Runs : public Block_Index, public ::testing::WithParamInterface<Runs_Case> {};

TEST_P(Free_Runs, come_from_the_void_file_or_the_entries) {
  const Runs_Case& c = GetParam();
  write_file(index_name, index_file(c.entries));
  sized_file(data_name, c.pages * page);
  if (c.void_file_present)
    write_file(void_name, c.void_bytes);
  EXPECT_EQ(open(true)->get_void_blocks(), c.expected);
  // A read-only index has no void-block file and always rebuilds; one
  // without entries beside pages it refuses.
  if (!c.void_file_present && !c.entries.empty()) {
    EXPECT_EQ(open(false)->get_void_blocks(), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Free_Runs,
    ::testing::Values(
        Runs_Case{"rebuilt_around_entries", 10, {{0, 2, 0, 1}, {5, 1, 0, 2}}, false, {},
                  {{3, 2}, {4, 6}}},
        Runs_Case{"rebuilt_when_all_used", 3, {{0, 3, 0, 1}}, false, {}, {}},
        // Readers count an entry without pages on its first page: a block
        // written there would make them refuse the index.
        Runs_Case{"entry_without_pages_keeps_its_page", 4, {{2, 0, 0, 1}}, false, {},
                  {{1, 3}, {2, 0}}},
        Runs_Case{"read_and_sorted", 20, {{0, 1, 0, 1}}, true,
                  void_file({{4, 10}, {2, 5}, {2, 1}}), {{2, 1}, {2, 5}, {4, 10}}},
        Runs_Case{"partial_pair_ignored", 10, {{0, 2, 0, 1}}, true,
                  with_tail(void_file({{3, 2}}), 4), {{3, 2}}},
        Runs_Case{"empty_void_file", 10, {{0, 2, 0, 1}}, true, {}, {}}),
    [](const ::testing::TestParamInfo<Runs_Case>& info) { return info.param.name; });

// Something else under the void-block file's name (a folder, whose length
// a seek gives as the largest offset, or a pipe, which an open could wait
// on) is no list of free pages but damage, named as such: a writer stops
// before it writes, a header-only index is not excused by it, and readers
// refuse it as they refuse any other damaged file of the kind.
TEST_F(Block_Index, void_file_that_is_no_regular_file_is_refused) {
  const std::vector<std::pair<const char*, std::function<int()>>> makers = {
      {"folder", [&] { return mkdir(void_name.c_str(), 0755); }},
      {"pipe", [&] { return mkfifo(void_name.c_str(), 0644); }}};
  sized_file(data_name, 7 * page);
  for (const auto& [what, make] : makers) {
    SCOPED_TRACE(what);
    ASSERT_EQ(make(), 0);
    const std::vector<std::pair<std::vector<unsigned char>, bool>> openings = {
        {index_file({{0, 2, 0, 1}}), false},
        {index_file({{0, 2, 0, 1}}), true},
        {index_file({}), false},
        {index_file({}), true}};
    for (const auto& [index, writeable] : openings) {
      write_file(index_name, index);
      try {
        open(writeable);
        ADD_FAILURE() << "index beside no void-block file accepted";
      } catch (const File_Error& e) {
        EXPECT_EQ(e.filename, void_name);
        EXPECT_EQ(e.origin, std::string("Raw_File: not a regular file"));
      }
    }
    rmdir(void_name.c_str());
    std::remove(void_name.c_str());
  }
}

// A pipe in place of a file is opened without waiting for a writer: the
// request ends with an error instead of hanging.
TEST_F(Block_Index, pipes_in_place_of_the_files_do_not_hang) {
  write_file(index_name, index_file({{0, 2, 0, 1}}));
  sized_file(data_name, 4 * page);
  for (const std::string& name : {index_name, data_name}) {
    SCOPED_TRACE(name);
    const std::string kept = name + ".kept";
    ASSERT_EQ(std::rename(name.c_str(), kept.c_str()), 0);
    ASSERT_EQ(mkfifo(name.c_str(), 0644), 0);
    EXPECT_THROW(open(false), File_Error);
    std::remove(name.c_str());
    ASSERT_EQ(std::rename(kept.c_str(), name.c_str()), 0);
  }
}

// A void-block file far longer than its data file has pages is read only
// as far as its first bad run.
TEST_F(Block_Index, long_void_file_is_refused_at_its_first_bad_run) {
  write_file(index_name, index_file({{0, 2, 0, 1}}));
  sized_file(data_name, 4 * page);
  Runs runs = {{1, 2}, {1, 3}};
  runs.resize(1000000, {1, 3});
  write_file(void_name, void_file(runs));
  try {
    open(true);
    ADD_FAILURE() << "bad free run accepted";
  } catch (const File_Error& e) {
    EXPECT_EQ(e.origin, std::string("File_Blocks_Index: void block overlaps used pages"));
  }
}

TEST_F(Block_Index, bad_void_runs_are_refused_saying_what_is_wrong) {
  const std::vector<std::pair<Runs, std::string>> bad = {
      {{{2, 1}}, "File_Blocks_Index: void block overlaps used pages"},  // page 1 is used
      {{{2, 4}, {2, 5}}, "File_Blocks_Index: void block overlaps used pages"},  // each other
      {{{3, 8}}, "File_Blocks_Index: void block lies past the end of the data file"},
      {{{1, 10}}, "File_Blocks_Index: void block lies past the end of the data file"},
      {{{0, 4}}, "File_Blocks_Index: void block without pages"},
  };
  write_file(index_name, index_file({{0, 2, 0, 1}}));
  sized_file(data_name, 10 * page);
  for (const auto& [runs, origin] : bad) {
    SCOPED_TRACE(origin);
    write_file(void_name, void_file(runs));
    try {
      open(true);
      ADD_FAILURE() << "bad free run accepted";
    } catch (const File_Error& e) {
      EXPECT_EQ(e.error_number, 0u);
      EXPECT_EQ(e.filename, void_name);
      EXPECT_EQ(e.origin, origin);
    }
  }
}

// The void-block file written back lists every page that no entry names:
// the page of the removed block, and pages that the runs in memory (as an
// earlier writer's file may have them) left out. A writer that read it
// would otherwise never hand them out again.
TEST_F(Block_Index, write_back_replaces_the_files_and_frees_every_page_without_entry) {
  write_file(index_name, index_file({{0, 1, 0, 1}, {1, 1, 0, 2}, {2, 1, 0, 3}}));
  sized_file(data_name, 10 * page);
  write_file(void_name, void_file({{7, 3}}));
  std::unique_ptr<Index> index = open(true);
  index->get_blocks().pop_back();
  index->get_void_blocks() = {{2, 8}};
  index->write_back();

  EXPECT_EQ(read_file(index_name), index_file({{0, 1, 0, 1}, {1, 1, 0, 2}}));
  EXPECT_EQ(read_file(void_name), void_file({{8, 2}}));
  EXPECT_EQ(open(true)->get_void_blocks(), (Runs{{8, 2}}));
}

TEST_F(Block_Index, missing_void_file_is_not_created) {
  sized_file(data_name, 2 * page);
  write_file(index_name, index_file({{0, 1, 0, 1}}));
  open(true)->write_back();
  EXPECT_FALSE(file_exists(void_name));
  EXPECT_EQ(read_file(index_name), index_file({{0, 1, 0, 1}}));
}

TEST_F(Block_Index, without_write_back_nothing_changes) {
  const std::vector<unsigned char> original = index_file({{0, 1, 0, 1}});
  write_file(index_name, original);
  sized_file(data_name, 2 * page);
  write_file(void_name, void_file({{1, 1}}));
  for (bool writeable : {false, true}) {
    std::unique_ptr<Index> index = open(writeable);
    index->get_blocks().clear();
    index->get_void_blocks().clear();
  }
  EXPECT_EQ(read_file(index_name), original);
  EXPECT_EQ(read_file(void_name), void_file({{1, 1}}));
}

TEST_F(Block_Index, read_only_write_back_writes_nothing) {
  write_file(index_name, index_file({{0, 1, 0, 1}}));
  sized_file(data_name, 2 * page);
  std::unique_ptr<Index> index = open(false);
  index->get_blocks().clear();
  index->write_back();
  EXPECT_EQ(read_file(index_name), index_file({{0, 1, 0, 1}}));
}

TEST_F(Block_Index, failed_write_back_reports_and_keeps_the_old_index) {
  write_file(index_name, index_file({{0, 1, 0, 1}}));
  sized_file(data_name, 2 * page);
  std::unique_ptr<Index> index = open(true);
  index->get_blocks().clear();
  // The temporary file cannot be created where a folder stands.
  ASSERT_EQ(mkdir((index_name + ".tmp").c_str(), 0755), 0);
  try {
    index->write_back();
    FAIL() << "write-back reported success";
  } catch (const File_Error& e) {
    EXPECT_EQ(e.filename, index_name + ".tmp");
    EXPECT_EQ(e.origin, std::string(origin::not_regular_file));
  }
  EXPECT_EQ(read_file(index_name), index_file({{0, 1, 0, 1}}));
}

TEST_F(Block_Index, shadow_index_has_its_own_name) {
  write_file(index_name + ".shadow", index_file({{0, 1, 0, 7}}));
  sized_file(data_name, page);
  Index index(kind, true, true, dir.dir(), "", -1);
  EXPECT_EQ(index.get_index_file_name(), index_name + ".shadow");
  EXPECT_EQ(index.get_void_block_file_name(), void_name);
  ASSERT_EQ(index.get_blocks().size(), 1u);
  EXPECT_EQ(index.get_blocks().front().index.value, 7u);
}

}  // namespace
