#include "storage/transaction.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "storage/file_blocks.h"
#include "storage/index_types.h"
#include "storage/random_file.h"
#include "storage/settings.h"
#include "tests/storage/block_files.h"
#include "tests/storage/odd_files.h"
#include "tests/storage/temp_dir.h"

namespace {

using Node_Blocks = File_Blocks<Uint32_Index, std::set<Uint32_Index>::const_iterator>;
using Node_Map = Random_File<Uint64, Uint32_Index>;

std::set<std::string> files_in(const std::string& path) {
  std::set<std::string> names;
  DIR* dir = opendir(path.c_str());
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.insert(name);
  }
  closedir(dir);
  return names;
}

// Writes one node block and one map value through the transaction.
void write_some(Transaction& transaction) {
  const File_Properties* nodes = osm_base_settings().NODES;
  Node_Blocks blocks(transaction.data_index(nodes));
  std::vector<unsigned char> block(blocks.block_bytes(), 0);
  const std::vector<unsigned char> head = {16, 0, 0, 0, 16, 0, 0, 0, 7, 0, 0, 0, 1, 2, 3, 4};
  std::copy(head.begin(), head.end(), block.begin());
  std::set<Uint32_Index> none;
  blocks.insert_block(blocks.discrete_walk_begin(none.begin(), none.end()), block.data(), 12);

  Node_Map map(transaction.random_index(nodes));
  map.put(Uint64(42), Uint32_Index(7u));
}

std::size_t node_blocks(Transaction& transaction) {
  auto* index = dynamic_cast<File_Blocks_Index<Uint32_Index>*>(
      transaction.data_index(osm_base_settings().NODES));
  return index->get_blocks().size();
}

uint32_t node_42(Transaction& transaction) {
  Node_Map map(transaction.random_index(osm_base_settings().NODES));
  return map.get(Uint64(42)).value;
}

TEST(Transaction, one_index_object_per_kind) {
  Temp_Dir dir;
  Nonsynced_Transaction transaction(false, false, dir.dir(), "");
  const File_Properties* nodes = osm_base_settings().NODES;
  const File_Properties* ways = osm_base_settings().WAYS;
  EXPECT_EQ(transaction.data_index(nodes), transaction.data_index(nodes));
  EXPECT_NE(transaction.data_index(nodes), transaction.data_index(ways));
  EXPECT_EQ(transaction.random_index(nodes), transaction.random_index(nodes));
  EXPECT_NE(transaction.random_index(nodes), transaction.random_index(ways));
}

TEST(Transaction, directory_gets_one_trailing_slash) {
  struct Case {
    const char* given;
    const char* expected;
  };
  for (const Case& c : {Case{"/data/db", "/data/db/"}, Case{"/data/db/", "/data/db/"},
                        Case{"", ""}, Case{"relative", "relative/"}}) {
    EXPECT_EQ(Nonsynced_Transaction(false, false, c.given, "").get_db_dir(), c.expected);
  }
}

TEST(Transaction, unused_writeable_transaction_touches_no_file) {
  Temp_Dir dir;
  {
    Nonsynced_Transaction transaction(true, false, dir.dir(), "");
    transaction.commit();
  }
  EXPECT_TRUE(files_in(dir.dir()).empty());
}

TEST(Transaction, commit_makes_changes_visible_to_the_next_use) {
  Temp_Dir dir;
  Nonsynced_Transaction transaction(true, false, dir.dir(), "");
  write_some(transaction);
  File_Blocks_Index_Base* before = transaction.data_index(osm_base_settings().NODES);
  transaction.commit();

  EXPECT_EQ(node_blocks(transaction), 1u);
  EXPECT_EQ(node_42(transaction), 7u);
  (void)before;
  Nonsynced_Transaction reader(false, false, dir.dir(), "");
  EXPECT_EQ(node_blocks(reader), 1u);
  EXPECT_EQ(node_42(reader), 7u);
}

TEST(Transaction, abort_and_destruction_leave_the_files_as_they_were) {
  Temp_Dir dir;
  {
    Nonsynced_Transaction first(true, false, dir.dir(), "");
    write_some(first);
    first.commit();
  }
  const std::vector<unsigned char> data_index = read_file(dir.file("nodes.bin.idx"));
  const std::vector<unsigned char> map_index = read_file(dir.file("nodes.map.idx"));

  for (bool explicit_abort : {true, false}) {
    SCOPED_TRACE(explicit_abort ? "abort" : "destruction");
    Nonsynced_Transaction transaction(true, false, dir.dir(), "");
    write_some(transaction);
    {
      Node_Map map(transaction.random_index(osm_base_settings().NODES));
      map.put(Uint64(42), Uint32_Index(99u));
    }
    if (explicit_abort)
      transaction.abort();
  }
  EXPECT_EQ(read_file(dir.file("nodes.bin.idx")), data_index);
  EXPECT_EQ(read_file(dir.file("nodes.map.idx")), map_index);
  Nonsynced_Transaction reader(false, false, dir.dir(), "");
  EXPECT_EQ(node_blocks(reader), 1u);
  EXPECT_EQ(node_42(reader), 7u);
}

TEST(Transaction, a_failed_commit_writes_no_index) {
  Temp_Dir dir;
  Nonsynced_Transaction transaction(true, false, dir.dir(), "");
  write_some(transaction);
  transaction.stage_file(dir.file(area_version_file_name), "2026\n");
  // The map index cannot be replaced: its temporary name is taken by a folder.
  ASSERT_EQ(mkdir(dir.file("nodes.map.idx.tmp").c_str(), 0755), 0);
  try {
    transaction.commit();
    FAIL() << "failed commit reported success";
  } catch (const File_Error& e) {
    EXPECT_EQ(e.filename, dir.file("nodes.map.idx.tmp"));
    EXPECT_EQ(e.origin, std::string(origin::not_regular_file));
  }
  // The data index, though written first, is not put in place without the
  // map index, and neither is the staged file; the indexes stay as they
  // were on opening: missing.
  EXPECT_EQ(files_in(dir.dir()),
            (std::set<std::string>{"nodes.bin", "nodes.map", "nodes.map.idx.tmp"}));
  // Every index was released: the next request reads the files afresh and
  // finds the written pages without an index, which only a first writer of
  // the area files may leave: for the node files it is damage.
  try {
    node_blocks(transaction);
    ADD_FAILURE() << "data file without index read";
  } catch (const File_Error& e) {
    EXPECT_EQ(e.filename, dir.file("nodes.bin.idx"));
  }
  try {
    node_42(transaction);
    ADD_FAILURE() << "map file without index read";
  } catch (const File_Error& e) {
    EXPECT_EQ(e.filename, dir.file("nodes.map.idx"));
  }
}

TEST(Transaction, staged_files_are_written_with_the_indexes) {
  Temp_Dir dir;
  Nonsynced_Transaction transaction(true, false, dir.dir(), "");
  write_some(transaction);
  transaction.stage_file(dir.file(area_version_file_name), "2026\n");
  transaction.commit();
  EXPECT_EQ(read_file(dir.file(area_version_file_name)),
            (std::vector<unsigned char>{'2', '0', '2', '6', '\n'}));
  EXPECT_EQ(node_blocks(transaction), 1u);
  // An aborted transaction forgets what was staged.
  transaction.stage_file(dir.file("other"), "x");
  transaction.abort();
  transaction.commit();
  EXPECT_FALSE(file_exists(dir.file("other")));
}

// What a writer finds at one name of its folder.
struct Odd_Name {
  std::string name;
  std::string at;
  Odd_Thing thing;
};

class Odd_Name_Before_Writing : public ::testing::TestWithParam<Odd_Name> {};

// A writer that opened the node indexes and is to stage the area version
// refuses, before it writes anything, whatever it would replace, stage or
// keep a backup under, or write its commit record under, when that holds
// no regular file: a pipe would hold the writer for ever, a link would let
// it write outside the folder, and a folder's length is the largest offset.
TEST_P(Odd_Name_Before_Writing, is_refused_naming_it) {
  const Odd_Name& c = GetParam();
  Temp_Dir dir;
  Temp_Dir outside;
  {
    Nonsynced_Transaction first(true, false, dir.dir(), "");
    write_some(first);
    first.commit();
  }
  write_file(outside.file("target"), {'x'});
  const std::string name = dir.file(c.at);
  unlink(name.c_str());
  make_odd_thing(name, c.thing, outside.file("target"));
  const std::map<std::string, std::string> before = kinds_in(dir.dir());

  try {
    Nonsynced_Transaction transaction(true, false, dir.dir(), "");
    transaction.data_index(osm_base_settings().NODES);
    transaction.random_index(osm_base_settings().NODES);
    transaction.check_names_before_writing({dir.file(area_version_file_name)});
    ADD_FAILURE() << "accepted";
  } catch (const File_Error& e) {
    EXPECT_EQ(e.error_number, 0u);
    EXPECT_EQ(e.filename, name);
    EXPECT_EQ(e.origin, std::string(origin::not_regular_file));
  }
  EXPECT_EQ(kinds_in(dir.dir()), before);
  EXPECT_EQ(read_file(outside.file("target")), std::vector<unsigned char>{'x'});
}

// Each name with a folder, a pipe, and (where a writer creates the name) a
// link to a file outside the folder.
std::vector<Odd_Name> odd_names() {
  struct Name {
    const char* label;
    const char* at;
    bool created_by_writer;
  };
  const Name names[] = {
      {"data", "nodes.bin", false},
      {"index", "nodes.bin.idx", false},
      {"void_blocks", "nodes.bin.shadow", false},
      {"map", "nodes.map", false},
      {"map_index", "nodes.map.idx", false},
      {"map_void_blocks", "nodes.map.shadow", false},
      {"version", "area_version", false},
      {"index_staged", "nodes.bin.idx.tmp", true},
      {"index_backup", "nodes.bin.idx.old", true},
      {"void_blocks_staged", "nodes.bin.shadow.tmp", true},
      {"map_index_staged", "nodes.map.idx.tmp", true},
      {"map_index_backup", "nodes.map.idx.old", true},
      {"version_staged", "area_version.tmp", true},
      {"version_backup", "area_version.old", true},
      {"record_staged", "unfinished_commit.tmp", true},
  };
  std::vector<Odd_Name> cases;
  for (const Name& name : names) {
    cases.push_back({name.label + std::string("_as_folder"), name.at, Odd_Thing::folder});
    cases.push_back({name.label + std::string("_as_pipe"), name.at, Odd_Thing::fifo});
    if (name.created_by_writer)
      cases.push_back({name.label + std::string("_as_link"), name.at, Odd_Thing::link_outside});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, Odd_Name_Before_Writing, ::testing::ValuesIn(odd_names()),
                         [](const ::testing::TestParamInfo<Odd_Name>& info) {
                           return std::string(info.param.name);
                         });

// Names left as files by an earlier run, or a database file that is a link,
// are no reason to refuse.
TEST(Transaction, files_left_at_the_staging_names_pass_the_check) {
  Temp_Dir dir;
  Temp_Dir outside;
  {
    Nonsynced_Transaction first(true, false, dir.dir(), "");
    write_some(first);
    first.commit();
  }
  for (const char* left : {"nodes.bin.idx.tmp", "nodes.map.idx.old", "area_version.tmp",
                           "unfinished_commit.tmp"})
    write_file(dir.file(left), {'l'});
  write_file(outside.file("version"), {'v'});
  ASSERT_EQ(symlink(outside.file("version").c_str(), dir.file(area_version_file_name).c_str()), 0);
  Nonsynced_Transaction transaction(true, false, dir.dir(), "");
  transaction.data_index(osm_base_settings().NODES);
  transaction.random_index(osm_base_settings().NODES);
  EXPECT_NO_THROW(transaction.check_names_before_writing({dir.file(area_version_file_name)}));
}

TEST(Transaction, failed_open_stores_nothing) {
  Temp_Dir dir;
  write_file(dir.file("nodes.bin.idx"), index_header(1, 16, 3, 1));
  Nonsynced_Transaction transaction(false, false, dir.dir(), "");
  EXPECT_THROW(transaction.data_index(osm_base_settings().NODES), File_Error);
  write_file(dir.file("nodes.bin.idx"), index_file({}));
  EXPECT_NE(transaction.data_index(osm_base_settings().NODES), nullptr);
}

TEST(Footprint, data_pages_in_use) {
  Temp_Dir dir;
  write_file(dir.file("nodes.bin.idx"), index_file({{0, 2, 0, 1}, {5, 1, 0, 2}}));
  sized_file(dir.file("nodes.bin"), 10 * 65536);
  EXPECT_EQ(osm_base_settings().NODES->get_data_footprint(dir.dir()),
            (std::vector<bool>{true, true, false, false, false, true, false, false, false, false}));
  // A missing data file has no pages at all.
  EXPECT_TRUE(osm_base_settings().WAYS->get_data_footprint(dir.dir()).empty());
}

TEST(Footprint, map_pages_in_use) {
  Temp_Dir dir;
  {
    Nonsynced_Transaction transaction(true, false, dir.dir(), "");
    {
      Node_Map map(transaction.random_index(osm_base_settings().NODES));
      map.put(Uint64(1), Uint32_Index(1u));
      map.get(Uint64(70000));
      map.put(Uint64(2), Uint32_Index(2u));
    }
    transaction.commit();
  }
  std::vector<bool> expected(16, true);
  for (int page = 0; page < 8; ++page)
    expected[page] = false;
  EXPECT_EQ(osm_base_settings().NODES->get_map_footprint(dir.dir()), expected);
}

}  // namespace
