/*
 * Checks how Random_File_Index reads, refuses and writes the index of the node map, and how
 * Random_File stores and loads values through it. The index gives each block of ids a page
 * position and page count in the map file, npos marking a block without pages; the file is either
 * headed, carrying page and block sizes and a compression method, or bare block numbers. Each
 * Map_File test works in its own Temp_Dir. Writers put values, flush the map, then write_back the
 * index; failures surface as File_Error with an origin string and file name.
 */
#include "storage/random_file.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "storage/index_types.h"
#include "storage/settings.h"
#include "tests/storage/block_files.h"
#include "tests/storage/temp_dir.h"

namespace {

constexpr uint32_t npos = 0xFFFFFFFF;
constexpr uint64_t map_page = 32768;  // map page of the node kind; 8 pages per block
// At 4 bytes per Uint32_Index value, 65536 ids fill 262144 bytes, which are the 8 map pages of one
// uncompressed block.
constexpr uint64_t ids_per_block = 65536;

using Node_Map = Random_File<Uint64, Uint32_Index>;

struct Entry {
  uint32_t pos;
  uint32_t size;
  bool operator==(const Entry& rhs) const { return pos == rhs.pos && size == rhs.size; }
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << "(" << e.pos << "," << e.size << ")";
}

// An index_header followed by each entry's page position and page count as two 4-byte values.
std::vector<unsigned char> headed(uint32_t version, unsigned char page_log,
                                  unsigned char factor_log, uint16_t method,
                                  const std::vector<Entry>& entries) {
  std::vector<unsigned char> bytes = index_header(version, page_log, factor_log, method);
  for (const Entry& entry : entries) {
    append_u32(bytes, entry.pos);
    append_u32(bytes, entry.size);
  }
  return bytes;
}

std::vector<unsigned char> nodes_headed(const std::vector<Entry>& entries) {
  // Page log 15 gives the 32768-byte map_page and factor log 3 the 8 pages per block; method 0 is
  // the uncompressed form.
  return headed(1007053000, 15, 3, 0, entries);
}

// Bare 4-byte block numbers: the parser turns value v into 8 pages starting at page 8v, as {0,
// npos, 1} reading back as {0,8}, {npos,8}, {8,8} shows.
std::vector<unsigned char> headerless(const std::vector<uint32_t>& values) {
  std::vector<unsigned char> bytes;
  for (uint32_t value : values)
    append_u32(bytes, value);
  return bytes;
}

class Map_File : public ::testing::Test {
 protected:
  const File_Properties& kind = *osm_base_settings().NODES;
  Temp_Dir dir;
  std::string map_name = dir.file("nodes.map");
  std::string index_name = dir.file("nodes.map.idx");
  std::string void_name = dir.file("nodes.map.shadow");

  // With method -1 a reopened index takes compression_method from the stored file, as
  // values_round_trip_across_blocks checks.
  std::unique_ptr<Random_File_Index> open(bool writeable, int method = -1) {
    return std::make_unique<Random_File_Index>(kind, writeable, false, dir.dir(), "", method);
  }

  static std::vector<Entry> entries_of(const Random_File_Index& index) {
    std::vector<Entry> result;
    for (const Random_File_Index_Entry& entry : index.blocks)
      result.push_back({entry.pos, entry.size});
    return result;
  }
};

struct Parse_Case {
  const char* name;
  std::vector<unsigned char> index;
  int map_pages;  // -1: no map file
  std::vector<Entry> expected;
  uint64_t expected_page_size;
  const char* error;  // nullptr: parses
};

class Map_Index_Parse : public Map_File, public ::testing::WithParamInterface<Parse_Case> {};

// A damaged index must fail in the constructor with error_number 0 and the index file's name, as
// the fault lies in the contents and not in a system call.
TEST_P(Map_Index_Parse, reads_headed_and_headerless_forms) {
  const Parse_Case& c = GetParam();
  write_file(index_name, c.index);
  if (c.map_pages >= 0)
    sized_file(map_name, c.map_pages * map_page);
  try {
    std::unique_ptr<Random_File_Index> index = open(false);
    ASSERT_EQ(c.error, nullptr) << "damaged map index accepted";
    EXPECT_EQ(entries_of(*index), c.expected);
    EXPECT_EQ(index->page_size, c.expected_page_size);
  } catch (const File_Error& e) {
    ASSERT_NE(c.error, nullptr) << e.origin;
    EXPECT_EQ(e.origin, c.error);
    EXPECT_EQ(e.filename, index_name);
    EXPECT_EQ(e.error_number, 0u);
  }
}

// A header failing a check (size above twice the factor, method 3, page log above 31, a block
// smaller than one value) makes the parser read the whole file as headerless values, which are
// then refused as bad positions. Entries must end inside the map: {4,8} ends at page 12 of 8.
// Repeated headerless values and a zero-size entry at page 0 collide with an earlier block. An
// index naming no block is accepted only while the map file holds no page.
INSTANTIATE_TEST_SUITE_P(
    Cases, Map_Index_Parse,
    ::testing::Values(
        Parse_Case{"headed", nodes_headed({{0, 8}, {npos, 1}, {8, 8}}), 16,
                   {{0, 8}, {npos, 1}, {8, 8}}, map_page, nullptr},
        Parse_Case{"old_version_number", headed(7512, 15, 3, 0, {{0, 8}}), 8, {{0, 8}}, map_page,
                   nullptr},
        Parse_Case{"own_page_size", headed(1007053000, 12, 1, 1, {{0, 4}, {4, 1}}), 1,
                   {{0, 4}, {4, 1}}, 4096, nullptr},
        Parse_Case{"size_twice_the_factor", nodes_headed({{0, 16}}), 16, {{0, 16}}, map_page,
                   nullptr},
        Parse_Case{"size_above_twice_the_factor_reads_headerless", nodes_headed({{0, 17}}), 17, {},
                   0, "Random_File: bad pos in index file"},
        Parse_Case{"method_3_reads_headerless", headed(1007053000, 15, 3, 3, {}), 8, {}, 0,
                   "Random_File: bad pos in index file"},
        Parse_Case{"page_log_above_31_reads_headerless", headed(1007053000, 32, 3, 0, {}), 8, {},
                   0, "Random_File: bad pos in index file"},
        Parse_Case{"block_smaller_than_a_value_reads_headerless", headed(1007053000, 0, 0, 0, {}),
                   8, {}, 0, "Random_File: bad pos in index file"},
        Parse_Case{"stored_entry_without_map_file", nodes_headed({{0, 8}}), -1, {}, 0,
                   "Random_File: bad pos in index file"},
        Parse_Case{"only_absent_entries_without_map_file", nodes_headed({{npos, 1}, {npos, 1}}),
                   -1, {{npos, 1}, {npos, 1}}, map_page, nullptr},
        Parse_Case{"headerless", headerless({0, npos, 1}), 16, {{0, 8}, {npos, 8}, {8, 8}},
                   map_page, nullptr},
        Parse_Case{"headerless_past_the_map_file", headerless({0, 2}), 16, {}, 0,
                   "Random_File: bad pos in index file"},
        Parse_Case{"headerless_cut_short", {1, 0, 0, 0, 2, 0}, 16, {}, 0,
                   "Random_File: truncated index file"},
        Parse_Case{"headed_entry_running_past_the_map_file", nodes_headed({{4, 8}}), 8, {}, 0,
                   "Random_File: bad size in index file"},
        Parse_Case{"headed_entries_overlap", nodes_headed({{0, 8}, {4, 8}}), 16, {}, 0,
                   "Random_File: blocks overlap in index file"},
        Parse_Case{"headerless_values_repeat", headerless({1, npos, 1}), 16, {}, 0,
                   "Random_File: blocks overlap in index file"},
        // An entry zeroed in place names page 0 without pages of its own.
        Parse_Case{"headed_empty_entry_on_a_used_page", nodes_headed({{0, 8}, {0, 0}}), 8, {}, 0,
                   "Random_File: blocks overlap in index file"},
        // A writer never leaves an empty index: beside map pages it is damage.
        Parse_Case{"empty_beside_map_pages", {}, 8, {}, 0, "Random_File: truncated index file"},
        Parse_Case{"empty", {}, 0, {}, map_page, nullptr},
        // Cut right behind its header, an index names no block either.
        Parse_Case{"header_only_beside_map_pages", nodes_headed({}), 8, {}, 0,
                   "Random_File: truncated index file"},
        Parse_Case{"header_only_beside_an_empty_map_file", nodes_headed({}), 0, {}, map_page,
                   nullptr},
        Parse_Case{"header_only_without_map_file", nodes_headed({}), -1, {}, map_page, nullptr}),
    [](const ::testing::TestParamInfo<Parse_Case>& info) { return info.param.name; });

// Map pages beside an index that names none, or beside no index at all,
// are a lost index: a writer refuses them as readers do, since its commit
// would name only its own blocks. Part of a page is no block.
TEST_F(Map_File, lost_index_beside_map_pages_is_refused_by_readers_and_writers) {
  struct Case {
    const char* name;
    bool header_only;  // false: no index file
    uint64_t map_length;
    const char* error;
  };
  const Case cases[] = {
      {"header_only", true, 8 * map_page, "Random_File: truncated index file"},
      {"missing", false, map_page, "Random_File: index file missing beside a map file that holds pages"},
      {"missing_beside_part_of_a_page", false, map_page - 1, nullptr},
  };
  for (const Case& c : cases) {
    for (bool writeable : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (writeable ? " writeable" : " read-only"));
      // Each pass starts without an index file since the previous pass may have written one;
      // map_page - 1 bytes hold no whole page, so a missing index beside them is accepted with no
      // blocks.
      std::remove(index_name.c_str());
      if (c.header_only)
        write_file(index_name, nodes_headed({}));
      sized_file(map_name, c.map_length);
      try {
        std::unique_ptr<Random_File_Index> index = open(writeable);
        EXPECT_EQ(c.error, nullptr) << "lost index accepted";
        EXPECT_TRUE(index->blocks.empty());
      } catch (const File_Error& e) {
        ASSERT_NE(c.error, nullptr) << e.origin;
        EXPECT_EQ(e.origin, c.error);
        EXPECT_EQ(e.filename, index_name);
        EXPECT_EQ(e.error_number, 0u);
      }
    }
  }
}

// Ids 65535 and 65536 are the last of block 0 and the first of block 1; after reopening, an
// unwritten id in a written block and an id in a block never written both read 0.
TEST_F(Map_File, values_round_trip_across_blocks) {
  for (int method : {0, 1}) {
    SCOPED_TRACE(method);
    Temp_Dir fresh;
    {
      Random_File_Index index(kind, true, false, fresh.dir(), "", method);
      Node_Map map(&index);
      map.put(Uint64(65535), Uint32_Index(0x1111u));
      map.put(Uint64(65536), Uint32_Index(0x2222u));
      map.put(Uint64(3), Uint32_Index(0x3333u));  // back to block 0: rewritten elsewhere
      map.flush();
      index.write_back();
    }
    Random_File_Index index(kind, false, false, fresh.dir(), "", -1);
    EXPECT_EQ(index.compression_method, method);
    Node_Map map(&index);
    EXPECT_EQ(map.get(Uint64(65535)).value, 0x1111u);
    EXPECT_EQ(map.get(Uint64(65536)).value, 0x2222u);
    EXPECT_EQ(map.get(Uint64(3)).value, 0x3333u);
    EXPECT_EQ(map.get(Uint64(4)).value, 0u);
    EXPECT_EQ(map.get(Uint64(5 * ids_per_block)).value, 0u);
  }
}

// Id 2 * 65536 + 5 falls in block 2, so blocks 0 and 1 get absent entries of count 1 and block 2
// takes pages 0 to 7 uncompressed.
TEST_F(Map_File, fresh_index_after_one_put) {
  {
    std::unique_ptr<Random_File_Index> index = open(true);
    {
      Node_Map map(index.get());
      map.put(Uint64(2 * ids_per_block + 5), Uint32_Index(77u));
    }
    // The map was destroyed without a flush call, yet the index names pages 0 to 7 and the map
    // file has 8 pages, so the destructor stored the block before this write-back.
    index->write_back();
  }
  EXPECT_EQ(read_file(index_name), nodes_headed({{npos, 1}, {npos, 1}, {0, 8}}));
  EXPECT_EQ(read_file(map_name).size(), 8 * map_page);
  EXPECT_FALSE(file_exists(void_name));
}

// From 1 << 42 on, ids lie beyond any map: reading yields 0 and writing throws naming the map
// file, while id 1 << 42 minus 1 still reads 0.
TEST_F(Map_File, ids_beyond_every_map_are_absent_but_not_writable) {
  std::unique_ptr<Random_File_Index> index = open(true);
  Node_Map map(index.get());
  const uint64_t first_beyond = uint64_t(1) << 42;
  for (uint64_t id : {first_beyond, first_beyond + 12345, ~uint64_t(0)})
    EXPECT_EQ(map.get(Uint64(id)).value, 0u) << id;
  EXPECT_EQ(map.get(Uint64(first_beyond - 1)).value, 0u);
  try {
    map.put(Uint64(first_beyond), Uint32_Index(1u));
    FAIL() << "id beyond the map written";
  } catch (const File_Error& e) {
    EXPECT_EQ(e.origin, "Random_File: id too large for map file");
    EXPECT_EQ(e.filename, map_name);
  }
}

// An empty map file is enough for read-only use. put is refused with errno 0, while building a
// Random_File over a missing map file reports ENOENT, so the map file is opened in that
// constructor.
TEST_F(Map_File, read_only_index_refuses_put_and_needs_the_map_file) {
  sized_file(map_name, 0);
  std::unique_ptr<Random_File_Index> index = open(false);
  {
    Node_Map map(index.get());
    try {
      map.put(Uint64(1), Uint32_Index(1u));
      FAIL() << "put on a read-only map";
    } catch (const File_Error& e) {
      EXPECT_EQ(e.origin, "Random_File:2");
      EXPECT_EQ(e.error_number, 0u);
    }
  }
  std::remove(map_name.c_str());
  try {
    Node_Map map(index.get());
    FAIL() << "opened a missing map file";
  } catch (const File_Error& e) {
    EXPECT_EQ(e.origin, "Random_File:3");
    EXPECT_EQ(e.error_number, uint32_t(ENOENT));
  }
}

// Id 1 fills block 0; reading id 65536 moves the window to block 1 and writes block 0 to pages 0
// to 7; id 2 brings block 0 back, and the flush writes it to pages 8 to 15. The old pages are
// neither reused nor listed as void, so page_count is 16, and block 1, never written, gets no
// entry.
TEST_F(Map_File, rewritten_blocks_move_and_old_pages_stay_taken) {
  std::unique_ptr<Random_File_Index> index = open(true);
  Node_Map map(index.get());
  map.put(Uint64(1), Uint32_Index(1u));
  map.get(Uint64(ids_per_block));
  map.put(Uint64(2), Uint32_Index(2u));
  map.flush();
  EXPECT_EQ(entries_of(*index), (std::vector<Entry>{{8, 8}}));
  EXPECT_TRUE(index->get_void_blocks().empty());
  EXPECT_EQ(index->page_count, 16u);
}

// The area kinds' pages without index before the area version exists are
// a first writer's uncommitted space, which no later block may overwrite.
TEST_F(Map_File, map_pages_without_index_are_never_reused) {
  const File_Properties& areas = *area_settings().AREA_BLOCKS;
  const std::string area_map = dir.file("area_blocks.map");
  // The existing 8 pages of area_blocks.map have no index, so the writer puts its first block at
  // page 8, behind them.
  const uint64_t area_map_page = areas.get_map_block_size();
  sized_file(area_map, 8 * area_map_page);
  Random_File_Index index(areas, true, false, dir.dir(), "", -1);
  Random_File<Uint64, Uint32_Index> map(&index);
  map.put(Uint64(1), Uint32_Index(1u));
  map.flush();
  EXPECT_EQ(entries_of(index), (std::vector<Entry>{{8, 8}}));
}

// Makes writes past `bytes` fail with a short write while it lives.
class File_Size_Limit {
 public:
  // Ignoring SIGXFSZ makes a write past RLIMIT_FSIZE fail or come back short instead of ending the
  // process; the old handler and limit are saved so the destructor can restore them.
  explicit File_Size_Limit(rlim_t bytes) : old_handler(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit limit = old_limit;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~File_Size_Limit() {
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
  }

 private:
  struct rlimit old_limit;
  void (*old_handler)(int);
};

// With the limit at one page, writing the 8-page block comes back short: flush throws, no entry is
// added, and the error is kept so write_back reports it with the map file's name and leaves the
// index file as it was when opened.
TEST_F(Map_File, failed_block_write_names_no_pages_and_is_reported) {
  std::unique_ptr<Random_File_Index> index = open(true);
  const std::vector<unsigned char> before = read_file(index_name);
  auto map = std::make_unique<Node_Map>(index.get());
  map->put(Uint64(1), Uint32_Index(1u));
  {
    File_Size_Limit limit(map_page);
    try {
      map->flush();
      ADD_FAILURE() << "short write reported as success";
    } catch (const File_Error& e) {
      EXPECT_EQ(e.origin, "Random_File:22");
    }
  }
  EXPECT_TRUE(index->blocks.empty());
  {
    // The destructor tries again and fails again: it must not throw, and
    // must keep the failure for the write-back.
    File_Size_Limit limit(map_page);
    map.reset();
  }
  EXPECT_TRUE(index->blocks.empty());
  try {
    index->write_back();
    FAIL() << "lost block write not reported";
  } catch (const File_Error& e) {
    EXPECT_EQ(e.origin, "Random_File:22");
    EXPECT_EQ(e.filename, map_name);
  }
  EXPECT_EQ(read_file(index_name), before);
}

struct Damaged_Map_Case {
  const char* name;
  std::vector<unsigned char> index;
  std::vector<unsigned char> map;
  const char* origin;
};

std::vector<unsigned char> map_pages(std::size_t pages, unsigned char fill) {
  return std::vector<unsigned char>(pages * map_page, fill);
}

class Damaged_Map : public Map_File, public ::testing::WithParamInterface<Damaged_Map_Case> {};

// Each case opens the damaged files read-only and reads id 1 from block 0; the error must name the
// map file, not the index.
TEST_P(Damaged_Map, block_reads_fail_cleanly) {
  const Damaged_Map_Case& c = GetParam();
  write_file(index_name, c.index);
  write_file(map_name, c.map);
  std::unique_ptr<Random_File_Index> index = open(false);
  Node_Map map(index.get());
  try {
    map.get(Uint64(1));
    FAIL() << "damaged block read";
  } catch (const File_Error& e) {
    EXPECT_EQ(e.origin, c.origin);
    EXPECT_EQ(e.filename, map_name);
  }
  // The window holds no block after the failure: the next read tries again.
  EXPECT_THROW(map.get(Uint64(1)), File_Error);
}

// Method 1 entries hold a zlib stream. Nine pages exceed the 8-page factor, pages of 7s are no
// valid stream, and a stream of 100 bytes cannot fill a block. An uncompressed block must span
// exactly 8 pages and a stream must fill the pages its entry names, so 4 pages, 0 pages, and a
// short stream under a two-page entry are inconsistent.
INSTANTIATE_TEST_SUITE_P(
    Cases, Damaged_Map,
    ::testing::Values(
        Damaged_Map_Case{"uncompressed_block_above_the_factor", nodes_headed({{0, 9}}),
                         map_pages(9, 1), "Random_File: block too large"},
        Damaged_Map_Case{"zlib_garbage", headed(1007053000, 15, 3, 1, {{0, 2}}), map_pages(2, 7),
                         "Random_File: bad compressed block"},
        Damaged_Map_Case{"zlib_stream_of_a_short_block", headed(1007053000, 15, 3, 1, {{0, 1}}),
                         [] {
                           std::vector<unsigned char> raw(100, 5);
                           std::vector<unsigned char> out(200);
                           // compress returns the stream's length; the stream is then zero-padded
                           // to the one page its entry names.
                           int n = Zlib_Deflate(1).compress(raw.data(), 100, out.data(), 200);
                           out.resize(n);
                           out.resize(map_page, 0);
                           return out;
                         }(),
                         "Random_File: bad compressed block"},
        // Sizes changed after the write: the rest of an uncompressed block
        // would read as zeros, the pages behind a stream as part of it.
        Damaged_Map_Case{"uncompressed_block_shorter_than_the_factor", nodes_headed({{0, 4}}),
                         map_pages(4, 1),
                         "Random_File: block size inconsistent with its index entry"},
        Damaged_Map_Case{"empty_entry", nodes_headed({{0, 0}}), map_pages(1, 1),
                         "Random_File: block size inconsistent with its index entry"},
        Damaged_Map_Case{"zlib_entry_longer_than_its_stream",
                         headed(1007053000, 15, 3, 1, {{0, 2}}),
                         [] {
                           std::vector<unsigned char> raw(8 * map_page, 3);
                           std::vector<unsigned char> out(raw.size());
                           // Eight pages of one repeated byte compress to well under a page, so
                           // padding to two pages leaves the second page wholly behind the stream.
                           out.resize(Zlib_Deflate(1).compress(raw.data(), int(raw.size()),
                                                               out.data(), int(out.size())));
                           out.resize(2 * map_page, 0);
                           return out;
                         }(),
                         "Random_File: block size inconsistent with its index entry"}),
    [](const ::testing::TestParamInfo<Damaged_Map_Case>& info) { return info.param.name; });

}  // namespace
