/*
 * Tests File_Blocks over a File_Blocks_Index with 256-byte pages: blocks round trip uncompressed
 * and with zlib, an outside Python check inflates the written streams, and damaged or unsound
 * blocks end as errors rather than crashes. It also checks how pages come from the free runs and
 * go back into them, and how discrete and range walks split requests over entries, including
 * insert, replace and remove through a walk. The Block_File fixture writes the index file through
 * start_files, opens the index, and only then builds a Blocks on it, which reads or creates the
 * data file. Changes made through Blocks reach the index file only when write_back runs, and a
 * reopened index sees only that.
 */
#include "storage/file_blocks.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "storage/index_types.h"
#include "storage/settings.h"
#include "storage/zlib_wrapper.h"
#include "tests/storage/block_files.h"
#include "tests/storage/temp_dir.h"

namespace {

using Index = File_Blocks_Index<Uint32_Index>;
using Requests = std::set<Uint32_Index>;
using Blocks = File_Blocks<Uint32_Index, Requests::const_iterator>;
using Runs = std::vector<std::pair<uint32_t, uint32_t>>;

// Small pages keep the files small: 256-byte pages, 8 pages per block.
constexpr unsigned char page_log = 8;
// Equals 1 << page_log, the page size that start_files writes into the index header.
constexpr uint32_t page = 256;
// Eight pages, the 3 that start_files passes after page_log, so a block holds 2048 bytes.
constexpr uint32_t block = 8 * page;

// An uncompressed block of one group: used bytes, group end, index, payload.
std::vector<unsigned char> make_block(uint32_t index, std::size_t payload, uint32_t seed = 1) {
  std::vector<unsigned char> bytes;
  // The first word counts the whole block, its 12-byte header included: a payload of 20 gives 32.
  append_u32(bytes, uint32_t(12 + payload));
  append_u32(bytes, uint32_t(12 + payload));
  append_u32(bytes, index);
  uint32_t state = seed;
  for (std::size_t i = 0; i < payload; ++i) {
    // A fixed linear congruential step, so equal seeds give equal payloads and each run compares
    // against the same bytes; the bytes taken from the middle of the state compress poorly.
    state = state * 1103515245 + 12345;
    bytes.push_back(static_cast<unsigned char>(state >> 16));
  }
  return bytes;
}

std::vector<unsigned char> in_block_buffer(const std::vector<unsigned char>& bytes) {
  // Bytes past the content are 0xCC, not zero, so a reader that keeps them shows up; content must
  // not be longer than a block.
  std::vector<unsigned char> buffer(block, 0xCC);
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  return buffer;
}

class Block_File : public ::testing::Test {
 protected:
  const File_Properties& kind = *osm_base_settings().NODES;
  // Declared before the names, because member initialisers run in declaration order and the names
  // are built from dir.
  Temp_Dir dir;
  std::string data_name = dir.file("nodes.bin");
  std::string index_name = dir.file("nodes.bin.idx");

  // An index file with the small page size and the given method.
  void start_files(uint16_t method, const std::vector<Index_Entry_Bytes>& entries = {},
                   uint32_t data_pages = 0) {
    std::vector<unsigned char> bytes = index_header(7512, page_log, 3, method);
    // index_file brings its own 8-byte header; skipping it keeps only the entries behind the
    // header made here.
    std::vector<unsigned char> body = index_file(entries);
    bytes.insert(bytes.end(), body.begin() + 8, body.end());
    write_file(index_name, bytes);
    // The data file is always written; with no pages it exists with length 0.
    sized_file(data_name, uint64_t(data_pages) * page);
  }

  std::unique_ptr<Index> open(bool writeable) {
    // Method -1 gives no method of its own, so the one in the index file header holds.
    return std::make_unique<Index>(kind, writeable, false, dir.dir(), "", -1);
  }

  // Appends the blocks in order through a discrete walk, as a bulk writer does.
  void insert_all(Index& index, const std::vector<std::vector<unsigned char>>& contents) {
    Blocks blocks(&index);
    Requests none;
    for (const auto& content : contents) {
      std::vector<unsigned char> buffer = in_block_buffer(content);
      // A new walk for each block, since the insert changes the entry list the previous walk stood
      // on.
      Blocks::Discrete_Iterator it = blocks.discrete_walk_begin(none.begin(), none.end());
      // Empty request: the walk stands at the list end, where appends go.
      it.current_block = it.list_end;
      // The last argument is the block length without its first word: a full block of 2048 bytes
      // passes 2044, which becomes the entry's max_group_size.
      blocks.insert_block(it, buffer.data(), uint32_t(content.size() - 4));
    }
  }

  std::vector<std::vector<unsigned char>> read_all(Index& index) {
    Blocks blocks(&index);
    std::vector<std::vector<unsigned char>> result;
    std::vector<unsigned char> buffer(block);
    // The flat walk visits every entry in list order, so the result follows the index, not the
    // requests.
    for (auto it = blocks.flat_walk_begin(); it != blocks.flat_walk_end(); ++it) {
      blocks.read_block(it, buffer.data());
      // Little-endian used bytes; cutting there drops the 0xCC padding so results compare with
      // make_block output.
      const uint32_t used = buffer[0] | buffer[1] << 8 | buffer[2] << 16 | buffer[3] << 24;
      result.emplace_back(buffer.begin(), buffer.begin() + used);
    }
    return result;
  }
};

struct Round_Trip_Case {
  const char* name;
  uint16_t method;
};

class Block_Round_Trip : public Block_File, public ::testing::WithParamInterface<Round_Trip_Case> {};

TEST_P(Block_Round_Trip, blocks_read_back_after_reopening) {
  // Empty files first; each case opens a writeable index over them.
  start_files(GetParam().method);
  const std::vector<std::vector<unsigned char>> contents = {
      make_block(3, 20), make_block(7, 700, 2), make_block(11, block - 12, 3)};
  {
    std::unique_ptr<Index> index = open(true);
    insert_all(*index, contents);
    // Reads before write_back see the blocks through the index in memory.
    EXPECT_EQ(read_all(*index), contents);
    // The index is destroyed at the end of the scope, so the read-only reopen below sees only what
    // write_back committed.
    index->write_back();
  }
  std::unique_ptr<Index> index = open(false);
  ASSERT_EQ(index->get_blocks().size(), 3u);
  // 2048 - 4, the value insert_all passed for the full third block.
  EXPECT_EQ(index->get_blocks().back().max_group_size, block - 4);
  EXPECT_EQ(read_all(*index), contents);
}

INSTANTIATE_TEST_SUITE_P(Methods, Block_Round_Trip,
                         ::testing::Values(Round_Trip_Case{"uncompressed", 0},
                                           Round_Trip_Case{"zlib", 1}),
                         [](const ::testing::TestParamInfo<Round_Trip_Case>& info) {
                           return info.param.name;
                         });

TEST_F(Block_File, zlib_blocks_inflate_with_python) {
  start_files(1);
  std::vector<std::vector<unsigned char>> contents;
  // Payloads of 0, 300, 600, 900 and 1200 bytes, all below 2036, so the remainder changes none of
  // them; the first block is header only.
  for (uint32_t i = 0; i < 5; ++i)
    contents.push_back(make_block(10 * i, i * 300 % (block - 12), i));
  contents.push_back(make_block(99, block - 12, 7));  // incompressible and full
  {
    std::unique_ptr<Index> index = open(true);
    insert_all(*index, contents);
    index->write_back();
  }

  // The outside check reads the index and data files on its own and prints
  // each block inflated, in hex; padding after a stream must be zeros.
  const std::string script = dir.file("inflate.py");
  std::FILE* file = std::fopen(script.c_str(), "w");
  ASSERT_NE(file, nullptr);
  // The script unpacks the 8-byte header as version, page_log, factor_log and method, then each
  // 16-byte entry as pos, size, an unused word and index, and checks that each stream ends and
  // that the index at bytes 8 to 12 matches its entry.
  std::fputs(
      "import struct, sys, zlib\n"
      "idx = open(sys.argv[1], 'rb').read()\n"
      "data = open(sys.argv[2], 'rb').read()\n"
      "version, page_log, factor_log, method = struct.unpack('<IBBH', idx[:8])\n"
      "assert version == 7512 and method == 1\n"
      "page = 1 << page_log\n"
      "for off in range(8, len(idx), 16):\n"
      "    pos, size, _, index = struct.unpack('<IIII', idx[off:off + 16])\n"
      "    raw = data[pos * page:(pos + size) * page]\n"
      "    d = zlib.decompressobj()\n"
      "    out = d.decompress(raw)\n"
      "    assert d.eof and d.unused_data.count(0) == len(d.unused_data)\n"
      "    assert struct.unpack('<I', out[8:12])[0] == index\n"
      "    print(out.hex())\n",
      file);
  std::fclose(file);
  const std::string command =
      std::string(TESSEL_SYSTEM_PYTHON) + " " + script + " " + index_name + " " + data_name;
  // The interpreter comes from the TESSEL_SYSTEM_PYTHON macro; the script's stdout is captured
  // through the pipe.
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[4096];
  // fread returns 0 at the end of output, which ends the loop.
  while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe))
    output.append(chunk, got);
  // A failed assertion in the script gives a nonzero exit status; its output is printed with the
  // failure.
  ASSERT_EQ(pclose(pipe), 0) << output;

  // Lowercase hex with one line per block, the form that bytes.hex and print give.
  std::string expected;
  for (const auto& content : contents) {
    static const char* digits = "0123456789abcdef";
    for (unsigned char byte : content) {
      expected += digits[byte >> 4];
      expected += digits[byte & 15];
    }
    expected += '\n';
  }
  EXPECT_EQ(output, expected);
}

TEST_F(Block_File, index_check_and_read_counter) {
  start_files(1);
  std::unique_ptr<Index> index = open(true);
  insert_all(*index, {make_block(5, 40)});
  Blocks blocks(index.get());
  std::vector<unsigned char> buffer(block);

  const uint32_t before = global_read_counter();
  // The flat walk begins at the one block, index 5.
  blocks.read_block(blocks.flat_walk_begin(), buffer.data());
  EXPECT_EQ(global_read_counter(), before + 1);

  // The entry in memory now says 6 while the block on disk still carries 5.
  index->get_blocks().front().index = Uint32_Index(6u);
  try {
    blocks.read_block(blocks.flat_walk_begin(), buffer.data());
    FAIL() << "inconsistent index accepted";
  } catch (const File_Error& e) {
    // error_number carries the entry's first page, not an errno.
    EXPECT_EQ(e.error_number, index->get_blocks().front().pos);
    EXPECT_EQ(e.filename, data_name);
    EXPECT_EQ(e.origin, "File_Blocks::read_block: Index inconsistent");
  }
  // The failed read does not raise the counter.
  EXPECT_EQ(global_read_counter(), before + 1);

  // The copy path reads without the check.
  const unsigned char* copy = static_cast<unsigned char*>(blocks.read_block(blocks.flat_walk_begin()));
  // 52 bytes is the 12-byte header plus the 40-byte payload.
  EXPECT_EQ(std::vector<unsigned char>(copy, copy + 52), make_block(5, 40));
  EXPECT_EQ(global_read_counter(), before + 2);
}

TEST_F(Block_File, missing_data_file) {
  std::unique_ptr<Index> read_only = open(false);
  try {
    // A read-only Blocks over a missing data file fails in its constructor with the errno of the
    // failed open.
    Blocks blocks(read_only.get());
    FAIL() << "opened a missing data file";
  } catch (const File_Error& e) {
    EXPECT_EQ(e.error_number, uint32_t(ENOENT));
    EXPECT_EQ(e.filename, data_name);
    EXPECT_EQ(e.origin, "File_Blocks::File_Blocks::1");
  }
  std::unique_ptr<Index> writeable = open(true);
  // A writeable Blocks creates the missing data file instead and holds no blocks.
  Blocks blocks(writeable.get());
  EXPECT_TRUE(file_exists(data_name));
  EXPECT_EQ(blocks.flat_walk_begin(), blocks.flat_walk_end());
}

struct Damage_Case {
  const char* name;
  uint16_t method;
  std::vector<Index_Entry_Bytes> entries;
  std::vector<unsigned char> data;
  const char* origin;
};

std::vector<unsigned char> pages_of(std::vector<unsigned char> bytes, uint32_t pages) {
  // Pads with zeros, or cuts, to whole pages: 9 pages are 2304 bytes.
  bytes.resize(uint64_t(pages) * page, 0);
  return bytes;
}

std::vector<unsigned char> with_used_bytes(std::vector<unsigned char> bytes, uint32_t used) {
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<unsigned char>(used >> (8 * i));
  return bytes;
}

// The bytes as a writer stores them with zlib: one stream, no padding.
std::vector<unsigned char> deflated(const std::vector<unsigned char>& bytes) {
  // Twice the input plus 64 leaves room for incompressible bytes; the vector is cut to the length
  // compress returns.
  std::vector<unsigned char> out(2 * bytes.size() + 64);
  out.resize(
      Zlib_Deflate(1).compress(bytes.data(), int(bytes.size()), out.data(), int(out.size())));
  return out;
}

class Damaged_Block : public Block_File, public ::testing::WithParamInterface<Damage_Case> {};

TEST_P(Damaged_Block, is_a_file_error_not_a_crash) {
  const Damage_Case& c = GetParam();
  start_files(c.method, c.entries);
  write_file(data_name, c.data);
  // Read-only, so nothing is written back over the damaged files.
  std::unique_ptr<Index> index = open(false);
  Blocks blocks(index.get());
  std::vector<unsigned char> buffer(block);
  // Both read forms must refuse each case with the same origin, the data file name and the entry's
  // first page.
  for (bool work_buffer_form : {false, true}) {
    SCOPED_TRACE(work_buffer_form ? "work buffer" : "caller's buffer");
    try {
      if (work_buffer_form)
        blocks.read_block(blocks.flat_walk_begin());
      else
        blocks.read_block(blocks.flat_walk_begin(), buffer.data());
      ADD_FAILURE() << "damaged block read";
    } catch (const File_Error& e) {
      EXPECT_EQ(e.filename, data_name);
      EXPECT_EQ(e.origin, c.origin);
      EXPECT_EQ(e.error_number, c.entries.front().pos);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Damaged_Block,
    ::testing::Values(
        Damage_Case{"uncompressed_entry_larger_than_a_block", 0, {{0, 9, 0, 5}},
                    pages_of(make_block(5, 10), 9), "File_Blocks::read_block: block too large"},
        Damage_Case{"compressed_entry_larger_than_the_work_buffer", 1, {{1, 17, 0, 5}},
                    pages_of({}, 18), "File_Blocks::read_block: block too large"},
        Damage_Case{"zlib_garbage", 1, {{0, 2, 0, 5}}, pages_of(make_block(5, 100), 2),
                    "File_Blocks::read_block: bad compressed block"},
        Damage_Case{"used_bytes_past_the_pages", 0, {{0, 1, 0, 5}},
                    pages_of(with_used_bytes(make_block(5, 10), page + 1), 1),
                    "File_Blocks::read_block: bad block contents"},
        Damage_Case{"empty_entry", 0, {{2, 0, 0, 5}}, pages_of({}, 3),
                    "File_Blocks::read_block: bad block contents"},
        Damage_Case{"unknown_method", 3, {{0, 1, 0, 5}}, pages_of(make_block(5, 10), 1),
                    "File_Blocks: unknown compression method"},
        // An entry whose size was changed still names readable pages; the
        // block's own length tells the change.
        Damage_Case{"uncompressed_entry_longer_than_its_used_bytes", 0, {{0, 2, 0, 5}},
                    pages_of(make_block(5, 10), 2),
                    "File_Blocks::read_block: block size inconsistent with its index entry"},
        Damage_Case{"zlib_entry_longer_than_its_stream", 1, {{0, 2, 0, 5}},
                    pages_of(deflated(make_block(5, 100)), 2),
                    "File_Blocks::read_block: block size inconsistent with its index entry"},
        Damage_Case{"zlib_stream_longer_than_its_used_bytes", 1, {{0, 1, 0, 5}},
                    pages_of(deflated(with_used_bytes(make_block(5, 100), 50)), 1),
                    "File_Blocks::read_block: block size inconsistent with its index entry"}),
    [](const ::testing::TestParamInfo<Damage_Case>& info) { return info.param.name; });

TEST_F(Block_File, used_bytes_too_small_for_the_index_is_refused_by_the_checked_read) {
  start_files(0, {{0, 1, 0, 5}});
  // Used bytes of 9 end before the index word at bytes 8 to 12.
  write_file(data_name, pages_of(with_used_bytes(make_block(5, 10), 9), 1));
  std::unique_ptr<Index> index = open(false);
  Blocks blocks(index.get());
  std::vector<unsigned char> buffer(block);
  try {
    blocks.read_block(blocks.flat_walk_begin(), buffer.data());
    FAIL() << "index outside the used bytes accepted";
  } catch (const File_Error& e) {
    EXPECT_EQ(e.origin, "File_Blocks::read_block: bad block contents");
  }
}

TEST_F(Block_File, lz4_files_open_but_neither_read_nor_write) {
  // One data page behind the single entry of method 2.
  start_files(2, {{0, 1, 0, 5}}, 1);
  std::unique_ptr<Index> index = open(true);
  Blocks blocks(index.get());
  std::vector<unsigned char> buffer(block);
  // Both calls throw std::runtime_error rather than File_Error, and the insert leaves the entry
  // list as it was.
  EXPECT_THROW(blocks.read_block(blocks.flat_walk_begin(), buffer.data()), std::runtime_error);
  std::vector<unsigned char> content = in_block_buffer(make_block(9, 10));
  Requests none;
  auto it = blocks.discrete_walk_begin(none.begin(), none.end());
  EXPECT_THROW(blocks.insert_block(it, content.data(), 0), std::runtime_error);
  EXPECT_EQ(index->get_blocks().size(), 1u);
}

TEST_F(Block_File, unsound_blocks_are_not_written) {
  start_files(1);
  std::unique_ptr<Index> index = open(true);
  Blocks blocks(index.get());
  Requests none;
  auto it = blocks.discrete_walk_begin(none.begin(), none.end());
  // 0 and 11 fall short of the 12-byte header; 2049 is one byte past a block.
  for (uint32_t used : {uint32_t(0), uint32_t(11), block + 1}) {
    std::vector<unsigned char> content = in_block_buffer(with_used_bytes(make_block(9, 10), used));
    try {
      blocks.insert_block(it, content.data(), 0);
      ADD_FAILURE() << "block of " << used << " used bytes written";
    } catch (const File_Error& e) {
      EXPECT_EQ(e.origin, "File_Blocks: bad block to write");
    }
  }
  // No refused block reached the index.
  EXPECT_TRUE(index->get_blocks().empty());
  // A null buffer inserts nothing and hands back the walk unchanged.
  EXPECT_EQ(blocks.insert_block(it, nullptr, 0), it);
}

struct Allocate_Case {
  uint32_t pages;
  uint32_t expected_pos;
  Runs expected_runs;
};

TEST_F(Block_File, allocate_block_prefers_exact_fits_and_equal_pairs) {
  // Each run is (page count, first page); the list is kept sorted by count, then by first page.
  const Runs runs = {{1, 10}, {3, 20}, {5, 30}, {5, 40}, {8, 50}};
  // 3 and 1 pages fit one run exactly and take it whole, and 5 pages take the first of the two
  // equal runs. With no exact fit, 2 pages come from the run at 30, leaving 3 pages at 32, and 6
  // pages from the 8-page run, leaving 2 at 56. No run holds 9, so those are appended at page 100.
  const Allocate_Case cases[] = {
      {3, 20, {{1, 10}, {5, 30}, {5, 40}, {8, 50}}},
      {2, 30, {{1, 10}, {3, 20}, {3, 32}, {5, 40}, {8, 50}}},
      {6, 50, {{1, 10}, {2, 56}, {3, 20}, {5, 30}, {5, 40}}},
      {9, 100, runs},
      {1, 10, {{3, 20}, {5, 30}, {5, 40}, {8, 50}}},
      {5, 30, {{1, 10}, {3, 20}, {5, 40}, {8, 50}}},
  };
  start_files(1, {}, 100);
  // Beside an index without entries a void-block file tells the pages free;
  // the runs are then set here.
  write_file(dir.file("nodes.bin.shadow"), void_file_without_entries({{100, 0}}));
  for (const Allocate_Case& c : cases) {
    SCOPED_TRACE(c.pages);
    // A fresh index for each case, so one case's allocation cannot shift the next.
    std::unique_ptr<Index> index = open(true);
    Blocks blocks(index.get());
    index->get_void_blocks() = runs;
    EXPECT_EQ(blocks.allocate_block(c.pages), c.expected_pos);
    EXPECT_EQ(index->get_void_blocks(), c.expected_runs);
    // Only the appended block grows the page count, to 100 + 9.
    EXPECT_EQ(index->get_page_count(), c.pages == 9 ? 109u : 100u);
  }
}

// Pages given back join the free runs beside them, so that a block of many
// pages finds room where small ones were replaced side by side.
TEST(Free_Runs, pages_given_back_join_their_neighbours) {
  struct Case {
    uint32_t first;
    uint32_t pages;
    Runs expected;
  };
  const Runs runs = {{1, 10}, {3, 20}, {5, 30}};
  // 11 and 2 pages join the page at 10 into 3 at 10; 26 and 4 pages join 30 to 34 into 9 at 26; 11
  // and 9 pages fill the gap from 11 to 19 and join 10 and 20 to 22 into 1 + 9 + 3 = 13 at 10.
  // Runs stay sorted by page count.
  const Case cases[] = {
      {40, 2, {{1, 10}, {2, 40}, {3, 20}, {5, 30}}},  // no neighbour
      {11, 2, {{3, 10}, {3, 20}, {5, 30}}},           // after the run at 10
      {26, 4, {{1, 10}, {3, 20}, {9, 26}}},           // before the run at 30
      {11, 9, {{5, 30}, {13, 10}}},                   // between the runs at 10 and 20
      {0, 0, runs},                                   // nothing given back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    Runs changed = runs;
    block_index_file::give_back(changed, c.first, c.pages);
    EXPECT_EQ(changed, c.expected);
  }
}

TEST_F(Block_File, allocate_without_free_runs_appends) {
  // The one entry takes pages 0 to 3 of four, so no page is free.
  start_files(1, {{0, 4, 0, 1}}, 4);
  std::unique_ptr<Index> index = open(true);
  Blocks blocks(index.get());
  EXPECT_EQ(blocks.allocate_block(2), 4u);
  EXPECT_EQ(blocks.allocate_block(1), 6u);
  // Each allocation appends at the page count: 4 and 5 first, then 6, leaving 7.
  EXPECT_EQ(index->get_page_count(), 7u);
}

// A first rules run leaves area pages without any area index; the next
// one must not write over them before its own commit names its blocks.
TEST_F(Block_File, new_blocks_never_overwrite_a_data_file_without_index) {
  const File_Properties& areas = *area_settings().AREA_BLOCKS;
  // Three block sizes of data, yet no area index or area version beside them.
  sized_file(dir.file("area_blocks.bin"), 3 * uint64_t(areas.get_block_size()));
  File_Blocks_Index<Uint31_Index> index(areas, true, false, dir.dir(), "", -1);
  File_Blocks<Uint31_Index, std::set<Uint31_Index>::const_iterator> blocks(&index);
  // The new page goes behind the existing pages, not onto page 0.
  EXPECT_EQ(blocks.allocate_block(1), 3u);
}

// Positions of a walk as (entry number or -1 for the list end, empty
// position, requested indexes).
struct Position {
  int entry;
  bool empty;
  std::vector<uint32_t> requested;
  bool operator==(const Position& rhs) const {
    return entry == rhs.entry && empty == rhs.empty && requested == rhs.requested;
  }
};

std::ostream& operator<<(std::ostream& out, const Position& p) {
  out << "{" << p.entry << (p.empty ? " empty" : "") << " [";
  for (uint32_t r : p.requested)
    out << r << " ";
  return out << "]}";
}

class Block_Walks : public Block_File {
 protected:
  std::unique_ptr<Index> index_over(const std::vector<uint32_t>& indexes) {
    // Entry i names page i alone, with one data page each; the pages stay zero because the walks
    // never read a block.
    std::vector<Index_Entry_Bytes> entries;
    for (uint32_t i = 0; i < indexes.size(); ++i)
      entries.push_back({i, 1, 0, indexes[i]});
    start_files(1, entries, uint32_t(indexes.size()));
    // Read-only; the tests that change the list reopen it writeable.
    return open(false);
  }

  int entry_number(Index& index, std::list<Index::Entry>::iterator position) {
    if (position == index.get_blocks().end())
      return -1;
    return int(std::distance(index.get_blocks().begin(), position));
  }
};

struct Discrete_Case {
  const char* name;
  std::vector<uint32_t> blocks;
  std::vector<uint32_t> requested;
  std::vector<Position> expected;
};

class Discrete_Walk : public Block_Walks, public ::testing::WithParamInterface<Discrete_Case> {};

TEST_P(Discrete_Walk, splits_requests_over_blocks) {
  const Discrete_Case& c = GetParam();
  std::unique_ptr<Index> index = index_over(c.blocks);
  Blocks blocks(index.get());
  Requests requested;
  for (uint32_t r : c.requested)
    requested.insert(Uint32_Index(r));

  std::vector<Position> seen;
  // The cap of 20 positions ends a walk that would never reach its end.
  for (auto it = blocks.discrete_walk_begin(requested.begin(), requested.end());
       it != blocks.discrete_walk_end() && seen.size() < 20; ++it) {
    // index_lower to index_upper are the requested indexes given to this position.
    Position p{entry_number(*index, it.current_block), it.empty_position, {}};
    for (auto r = it.index_lower; r != it.index_upper; ++r)
      p.requested.push_back(r->value);
    seen.push_back(p);
  }
  EXPECT_EQ(seen, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Discrete_Walk,
    ::testing::Values(
        Discrete_Case{"no_blocks", {}, {1, 2}, {{-1, true, {1, 2}}}},
        Discrete_Case{"empty_request", {5, 9}, {}, {}},
        Discrete_Case{"segment_run_gives_one_position_per_block", {5, 5, 5}, {5},
                      {{0, false, {5}}, {1, false, {5}}, {2, false, {5}}}},
        Discrete_Case{"above_a_run_goes_before_the_next_block", {5, 5, 9}, {7},
                      {{2, true, {7}}}},
        Discrete_Case{"above_a_run_at_the_end", {5, 5}, {7}, {{-1, true, {7}}}},
        Discrete_Case{"below_a_first_group_block", {5, 9}, {3}, {{0, false, {3}}}},
        Discrete_Case{"below_a_first_segment_run", {5, 5, 9}, {3}, {{0, true, {3}}}},
        Discrete_Case{"between_two_group_blocks", {5, 9}, {6, 7}, {{0, false, {6, 7}}}},
        Discrete_Case{"mixed", {2, 5, 5, 9}, {1, 3, 5, 7, 9, 10},
                      {{0, false, {1, 3}},
                       {1, false, {5}},
                       {2, false, {5}},
                       {3, false, {7, 9, 10}}}}),
    [](const ::testing::TestParamInfo<Discrete_Case>& info) { return info.param.name; });

struct Range_Case {
  const char* name;
  std::vector<uint32_t> blocks;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  std::vector<int> expected;
};

class Range_Walk : public Block_Walks, public ::testing::WithParamInterface<Range_Case> {};

TEST_P(Range_Walk, visits_the_blocks_that_may_meet_the_ranges) {
  const Range_Case& c = GetParam();
  std::unique_ptr<Index> index = index_over(c.blocks);
  Blocks blocks(index.get());
  std::set<std::pair<Uint32_Index, Uint32_Index>> ranges;
  for (const auto& r : c.ranges)
    ranges.insert({Uint32_Index(r.first), Uint32_Index(r.second)});

  std::vector<int> seen;
  // Also capped at 20; a range walk gives no empty positions.
  for (auto it = blocks.range_walk_begin(ranges.begin(), ranges.end());
       it != blocks.range_walk_end() && seen.size() < 20; ++it) {
    EXPECT_FALSE(it.empty_position);
    seen.push_back(entry_number(*index, it.current_block));
  }
  EXPECT_EQ(seen, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Range_Walk,
    ::testing::Values(
        Range_Case{"no_blocks", {}, {{0, 100}}, {}},
        Range_Case{"no_ranges", {5, 9}, {}, {}},
        Range_Case{"upper_bound_at_a_block_does_not_reach_it", {5, 9}, {{1, 5}}, {}},
        Range_Case{"lower_bound_at_a_run_visits_the_run", {2, 5, 5, 9}, {{5, 6}}, {1, 2}},
        Range_Case{"range_inside_a_group_block", {2, 5}, {{3, 4}}, {0}},
        Range_Case{"everything", {2, 5, 5, 9}, {{0, 100}}, {0, 1, 2, 3}},
        Range_Case{"two_ranges", {2, 5, 5, 9, 20}, {{1, 3}, {10, 12}}, {0, 3}},
        Range_Case{"below_a_run", {5, 5, 9}, {{1, 3}}, {}}),
    [](const ::testing::TestParamInfo<Range_Case>& info) { return info.param.name; });

TEST_F(Block_Walks, insert_in_front_steps_back_to_the_old_block) {
  std::unique_ptr<Index> index = index_over({5, 9});
  // The same files reopened writeable, replacing the read-only index.
  index = open(true);
  Blocks blocks(index.get());
  Requests requested = {Uint32_Index(3u)};
  auto it = blocks.discrete_walk_begin(requested.begin(), requested.end());
  // Request 3 lies below the first group block, so the walk stands on entry 0 itself.
  ASSERT_EQ(entry_number(*index, it.current_block), 0);

  std::vector<unsigned char> content = in_block_buffer(make_block(3, 10));
  // 18 is the 22-byte block less its first word.
  auto inserted = blocks.insert_block(it, content.data(), 18);
  EXPECT_TRUE(inserted.just_inserted);
  EXPECT_EQ(inserted.first_block, index->get_blocks().begin());
  EXPECT_EQ(inserted.current_block->index.value, 3u);
  EXPECT_EQ(inserted.block_type(), Blocks::Flat_Iterator::GROUP);
  // The walk steps on to the old block 5, still holding request 3.
  ++inserted;
  EXPECT_EQ(inserted.current_block->index.value, 5u);
  EXPECT_EQ(*inserted.index_lower, Uint32_Index(3u));
  // Pages 0 and 1 are taken and no run is free, so the new block is appended at page 2.
  EXPECT_EQ(index->get_blocks().front().pos, 2u);
}

TEST_F(Block_Walks, replace_moves_the_entry_and_remove_drops_it) {
  std::unique_ptr<Index> index = index_over({5, 9});
  index = open(true);
  Blocks blocks(index.get());
  Requests requested = {Uint32_Index(4u)};
  auto it = blocks.discrete_walk_begin(requested.begin(), requested.end());

  std::vector<unsigned char> content = in_block_buffer(make_block(4, 30));
  // The new copy is appended at page 2 and the entry takes its index 4 and the group size passed.
  it = blocks.replace_block(it, content.data(), 38);
  const Index::Entry& replaced = index->get_blocks().front();
  EXPECT_EQ(replaced.index.value, 4u);
  EXPECT_EQ(replaced.pos, 2u);
  EXPECT_EQ(replaced.max_group_size, 38u);
  std::vector<unsigned char> buffer(block);
  blocks.read_block(it, buffer.data());
  // 42 bytes are the header and the 30-byte payload.
  EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + 42), make_block(4, 30));

  // A null buffer removes the entry; the walk returned is the walk end.
  auto after = blocks.replace_block(it, nullptr, 0);
  ASSERT_EQ(index->get_blocks().size(), 1u);
  EXPECT_EQ(after.first_block, index->get_blocks().begin());
  EXPECT_EQ(after, blocks.discrete_walk_end());
  // Page 0, which the index file names, stays taken until the write-back;
  // page 2, written since, is free again.
  EXPECT_EQ(index->get_void_blocks(), (Runs{{1, 2}}));
}

// A block replaced again and again in one run takes the pages of its
// copy before last: only the pages that the index file names, which
// readers and a killed run need, stay taken until the write-back.
TEST_F(Block_Walks, a_block_replaced_again_takes_the_pages_of_its_earlier_copy) {
  std::unique_ptr<Index> index = index_over({5, 9});
  index = open(true);
  Blocks blocks(index.get());
  Requests requested = {Uint32_Index(5u)};
  std::vector<uint32_t> positions;
  // Each round starts a new walk, which finds the entry the last replace left.
  for (uint32_t round = 1; round <= 4; ++round) {
    auto it = blocks.discrete_walk_begin(requested.begin(), requested.end());
    // 312 bytes of poorly compressible payload need two 256-byte pages each time.
    std::vector<unsigned char> content = in_block_buffer(make_block(5, 300, round));
    blocks.replace_block(it, content.data(), 308);
    positions.push_back(index->get_blocks().front().pos);
  }
  // Two pages a copy: pages 0 and 1 hold the blocks that the index file
  // names, so the copies alternate between the pages appended after them.
  EXPECT_EQ(positions, (std::vector<uint32_t>{2, 4, 2, 4}));
  EXPECT_EQ(index->get_page_count(), 6u);
  // After round 4 the copy at 2 and 3 is free and the one at 4 and 5 holds the block.
  EXPECT_EQ(index->get_void_blocks(), (Runs{{2, 2}}));
  std::vector<unsigned char> buffer(block);
  // The last copy, seed 4, is the one that reads back.
  blocks.read_block(blocks.flat_walk_begin(), buffer.data());
  EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + 312),
            make_block(5, 300, 4));
}

TEST_F(Block_Walks, removing_the_only_block_leaves_an_empty_list) {
  std::unique_ptr<Index> index = index_over({5});
  index = open(true);
  Blocks blocks(index.get());
  // Two requests, 5 and 6, both on the single block.
  Requests requested = {Uint32_Index(5u), Uint32_Index(6u)};
  auto it = blocks.discrete_walk_begin(requested.begin(), requested.end());
  // Removing the only entry moves both current_block and first_block to the end of the now empty
  // list.
  auto after = blocks.replace_block(it, nullptr, 0);
  EXPECT_TRUE(index->get_blocks().empty());
  EXPECT_EQ(after.current_block, index->get_blocks().end());
  EXPECT_EQ(after.first_block, index->get_blocks().end());
}

}  // namespace
