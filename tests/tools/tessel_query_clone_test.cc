// tessel_query --clone on a database made by the test builder: an outside
// decoder confirms the blocks, their order and their zeroed tails; the map
// files answer every id as the source does.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"
#include "storage/compression_methods.h"
#include "storage/file_blocks_index.h"
#include "storage/index_types.h"
#include "storage/random_file.h"
#include "storage/random_file_index.h"
#include "storage/settings.h"
#include "storage/tag_records.h"

namespace {

const std::string program = TESSEL_QUERY_PROGRAM;

class Source_Database : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<Temp_Dir>();
    // Large enough for several blocks in the element files.
    const Program_Result built = run_program(
        SYNTHETIC_DATA_PROGRAM, {"--nodes=50000", "--seed=3", "--history", "--db-dir=" + dir()});
    ASSERT_EQ(built.status, 0) << built.err;
  }
  void TearDown() override { dir_.reset(); }
  static std::string dir() { return dir_->path() + "/"; }

 private:
  static std::unique_ptr<Temp_Dir> dir_;
};
std::unique_ptr<Temp_Dir> Source_Database::dir_;
::testing::Environment* const source = ::testing::AddGlobalTestEnvironment(new Source_Database);

template <typename Key, typename Value>
void expect_same_map(const File_Properties& kind, const std::string& target_dir) {
  Random_File_Index source_index(kind, false, false, Source_Database::dir(), "", -1);
  Random_File_Index target_index(kind, false, false, target_dir, "", -1);
  Random_File<Key, Value> source_file(&source_index);
  Random_File<Key, Value> target_file(&target_index);
  const uint64_t ids_per_block = source_index.page_size * source_index.compression_factor / 4;
  uint64_t entries = 0;
  for (uint64_t id = 0; id < (source_index.blocks.size() + 1) * ids_per_block; ++id) {
    const uint32_t expected = source_file.get(Key(id)).value;
    ASSERT_EQ(target_file.get(Key(id)).value, expected) << kind.get_file_name_trunk() << " " << id;
    entries += expected != 0;
  }
  EXPECT_GT(entries, 0u) << kind.get_file_name_trunk();
}

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

struct Compression_Case {
  const char* name;
  std::vector<std::string> arguments;
  int block_method;
};

class Database_Copy : public ::testing::TestWithParam<Compression_Case> {};

TEST_P(Database_Copy, holds_the_same_blocks_back_to_back_with_zeroed_tails) {
  Temp_Dir target;
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.push_back("--db-dir=" + Source_Database::dir());
  arguments.push_back("--clone=" + target.path());
  const Program_Result copied = run_program(program, arguments);
  ASSERT_EQ(copied.status, 0) << copied.err;
  EXPECT_EQ(copied.out, "");

  const Program_Result checked =
      run_program(TESSEL_SYSTEM_PYTHON, {CHECK_CLONE_SCRIPT, Source_Database::dir(),
                                         target.path(), std::to_string(GetParam().block_method)});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;

  const std::string target_dir = target.path() + "/";
  expect_same_map<Uint64, Uint32_Index>(*osm_base_settings().NODES, target_dir);
  expect_same_map<Uint32_Index, Uint31_Index>(*osm_base_settings().WAYS, target_dir);
  expect_same_map<Uint64, Uint31_Index>(*attic_settings().NODES, target_dir);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Database_Copy,
    ::testing::Values(
        Compression_Case{"methods_of_the_file_kinds", {}, 1},
        Compression_Case{"uncompressed", {"--clone-compression=no"}, 0},
        Compression_Case{"zlib_everywhere",
                         {"--clone-compression=gz", "--clone-map-compression=gz"},
                         1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Database_Copy_Target, a_directory_with_database_files_is_refused) {
  Temp_Dir target;
  target.write_file("nodes.bin", "keep me");
  const Program_Result result = run_program(
      program, {"--db-dir=" + Source_Database::dir(), "--clone=" + target.path()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "runtime error: The copy target already holds database files (" +
                            target.path() + "/nodes.bin). Please choose an empty directory.\n");
  EXPECT_EQ(read_file(target.path() + "/nodes.bin"), "keep me");
}

// Every name the copy writes counts, also the void-block files and the
// staging names beside what it renames into place, and a link that leads
// nowhere: the copy would write over them or through them, and a failed
// copy could not take its files away without taking these too.
TEST(Database_Copy_Target, a_directory_with_any_name_the_copy_writes_is_refused) {
  const char* const names[] = {"ways.bin.shadow", "relations_attic.map.shadow",
                               "nodes.bin.idx.tmp", "way_keys.bin.idx.old",
                               "nodes_attic.map.idx.tmp"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Temp_Dir target;
    target.write_file(name, "keep me");
    const Program_Result result = run_program(
        program, {"--db-dir=" + Source_Database::dir(), "--clone=" + target.path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "runtime error: The copy target already holds database files (" +
                              target.path() + "/" + name +
                              "). Please choose an empty directory.\n");
    EXPECT_EQ(names_in(target.path()), std::set<std::string>{name});
    EXPECT_EQ(read_file(target.path() + "/" + name), "keep me");
  }
  Temp_Dir target;
  const std::string link = target.path() + "/replicate_id";
  std::filesystem::create_symlink(target.path() + "/nowhere", link);
  const Program_Result result = run_program(
      program, {"--db-dir=" + Source_Database::dir(), "--clone=" + target.path()});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("(" + link + ")"), std::string::npos) << result.err;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_FALSE(std::filesystem::exists(target.path() + "/nowhere"));
}

TEST(Database_Copy_Target, a_missing_directory_fails_the_copy_with_status_one) {
  Temp_Dir parent;
  const Program_Result result = run_program(
      program, {"--db-dir=" + Source_Database::dir(), "--clone=" + parent.path() + "/absent"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("No such file or directory"), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(std::filesystem::exists(parent.path() + "/absent"));
}

// A copy of the source database in a directory of its own, to damage.
class Source_Copy {
 public:
  Source_Copy() {
    std::filesystem::copy(Source_Database::dir(), dir(),
                          std::filesystem::copy_options::overwrite_existing |
                              std::filesystem::copy_options::recursive);
  }
  std::string dir() const { return folder.path() + "/"; }

 private:
  Temp_Dir folder;
};

// Without its index a data file cannot be walked: the copy fails instead
// of silently leaving that kind out, and it fails before it writes
// anything, so that no half copy answers as a database. An absent index
// next to an absent or empty data file is an empty kind and copies as one.
TEST(Database_Copy_Source, a_data_file_without_its_index_fails_the_copy) {
  const File_Properties& ways = *osm_base_settings().WAYS;
  const std::string data_name = ways.get_file_name_trunk() + ways.get_data_suffix();
  const std::string index_name = data_name + ways.get_index_suffix();
  struct Case {
    const char* name;
    bool keep_index;     // else removed
    bool empty_index;    // truncated to nothing
    long data_length;    // the data file cut to this length; -1: as it is
    int status;
    // What the error says after the program's own words: the index file,
    // whose reader refuses it, or the data file, which the copy refuses.
    std::string names;
  };
  const std::string missing = "index file missing beside a data file that holds pages 0 Success ";
  const Case cases[] = {
      {"index_missing", false, false, -1, 1, missing + "DIR" + index_name},
      {"index_empty", true, true, -1, 1, "truncated index file 0 Success DIR" + index_name},
      // Part of a page holds no block a reader could find; the copy still
      // refuses to drop it unread.
      {"index_missing_beside_part_of_a_page", false, false, 100, 1,
       "DIR" + data_name + " is not empty"},
      {"both_empty", true, true, 0, 0, ""},
      {"index_missing_data_empty", false, false, 0, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Source_Copy source;
    const std::string dir = source.dir();
    if (!c.keep_index)
      std::filesystem::remove(dir + index_name);
    if (c.empty_index)
      std::filesystem::resize_file(dir + index_name, 0);
    if (c.data_length >= 0)
      std::filesystem::resize_file(dir + data_name, std::uintmax_t(c.data_length));
    Temp_Dir target;
    const Program_Result result =
        run_program(program, {"--db-dir=" + dir, "--clone=" + target.path()});
    EXPECT_EQ(result.status, c.status) << result.err;
    if (!c.names.empty()) {
      std::string names = c.names;
      names.replace(names.find("DIR"), 3, dir);
      EXPECT_NE(result.err.find(names), std::string::npos) << result.err;
      EXPECT_TRUE(std::filesystem::is_empty(target.path()));
    }
  }
}

// A map index that a reader refuses, here one of the last kinds copied,
// fails the copy before its first file.
TEST(Database_Copy_Source, a_map_file_without_its_index_fails_the_copy_before_it_writes) {
  const File_Properties& ways = *attic_settings().WAYS;
  const std::string index_name =
      ways.get_file_name_trunk() + ways.get_id_suffix() + ways.get_index_suffix();
  const Source_Copy source;
  ASSERT_GT(std::filesystem::file_size(source.dir() + ways.get_file_name_trunk() +
                                       ways.get_id_suffix()),
            0u);
  std::filesystem::remove(source.dir() + index_name);
  Temp_Dir target;
  const Program_Result result =
      run_program(program, {"--db-dir=" + source.dir(), "--clone=" + target.path()});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("index file missing beside a map file that holds pages 0 Success " +
                            source.dir() + index_name),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(std::filesystem::is_empty(target.path()));
}

// Turns over bytes in the middle of the first block of a data file, inside
// its compressed stream, so that the block no longer inflates. A writer
// fills the last page of a block behind its stream with zeros: the stream
// ends at the last byte of the block that is not zero.
template <typename Index>
void damage_first_block(const File_Properties& kind, const std::string& dir) {
  uint64_t block_start = 0;
  uint64_t block_length = 0;
  {
    File_Blocks_Index<Index> index(kind, false, false, dir, "", -1);
    ASSERT_EQ(index.get_compression_method(), ZLIB_COMPRESSION) << kind.get_file_name_trunk();
    ASSERT_FALSE(index.get_blocks().empty()) << kind.get_file_name_trunk();
    const auto& first = index.get_blocks().front();
    block_start = uint64_t(first.pos) * index.get_page_size();
    block_length = uint64_t(first.size) * index.get_page_size();
  }
  const std::string name = dir + kind.get_file_name_trunk() + kind.get_data_suffix();
  std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<char> block(block_length);
  file.seekg(std::streamoff(block_start));
  ASSERT_TRUE(file.read(block.data(), std::streamsize(block.size()))) << name;
  uint64_t stream_length = block.size();
  while (stream_length > 0 && block[stream_length - 1] == 0)
    --stream_length;
  ASSERT_GT(stream_length, 64u) << name;
  const uint64_t middle = stream_length / 2;
  for (uint64_t i = middle - 8; i < middle + 8; ++i)
    block[i] = char(~block[i]);
  file.seekp(std::streamoff(block_start + middle - 8));
  ASSERT_TRUE(file.write(block.data() + middle - 8, 16)) << name;
}

// While it lives, opens the pipe for writing again and again and closes it
// at once: a program that opened the pipe to read it, instead of refusing
// it, then reads its end instead of waiting for a writer for ever, so that
// the test fails instead of hanging.
class Pipe_Writer_Now_And_Then {
 public:
  explicit Pipe_Writer_Now_And_Then(const std::string& name)
      : thread_([this, name] {
          while (!stop_) {
            const int fd = open(name.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
              close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~Pipe_Writer_Now_And_Then() {
    stop_ = true;
    thread_.join();
  }
  Pipe_Writer_Now_And_Then(const Pipe_Writer_Now_And_Then&) = delete;
  Pipe_Writer_Now_And_Then& operator=(const Pipe_Writer_Now_And_Then&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The first line of the text that begins with `start`, without its line
// break; the empty text when there is none.
std::string line_beginning(const std::string& text, const std::string& start) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, start.size(), start) == 0)
      return line;
  }
  return "";
}

// Whatever fails, before the copy writes or half-way through it, the copy
// ends with status 1 naming the file and takes away every file it wrote: a
// half copy would answer requests with status 0 and elements missing. A
// damaged block is found only as the copy reads it, after the files before
// it are written; a folder or a pipe in place of a file is refused before
// anything is written, without waiting on the pipe.
TEST(Database_Copy_Source, a_failing_copy_leaves_the_target_as_it_was) {
  enum class Damage { block_of_attic_relations, block_of_node_tags, folder, pipe };
  enum class Target { empty, holding_another_file, absent };
  struct Case {
    const char* name;
    std::string file;
    Damage damage;
    Target target;
    // How the error line begins; it ends with the file's name.
    std::string says;
  };
  const std::string bad_block = "File_Blocks::read_block: bad compressed block ";
  const std::string not_regular = "Raw_File: not a regular file 0 Success ";
  const Case cases[] = {
      {"damaged_block_in_relations_attic", "relations_attic.bin",
       Damage::block_of_attic_relations, Target::empty, bad_block},
      {"damaged_block_in_node_tags_local", "node_tags_local.bin", Damage::block_of_node_tags,
       Target::holding_another_file, bad_block},
      {"folder_in_place_of_ways_map", "ways.map", Damage::folder, Target::empty, not_regular},
      {"folder_in_place_of_ways_map_target_absent", "ways.map", Damage::folder, Target::absent,
       not_regular},
      {"pipe_in_place_of_replicate_id", "replicate_id", Damage::pipe, Target::empty,
       not_regular},
      {"pipe_in_place_of_replicate_id_target_holding_another_file", "replicate_id",
       Damage::pipe, Target::holding_another_file, not_regular},
      {"pipe_in_place_of_replicate_id_target_absent", "replicate_id", Damage::pipe,
       Target::absent, not_regular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Source_Copy source;
    const std::string damaged = source.dir() + c.file;
    std::unique_ptr<Pipe_Writer_Now_And_Then> pipe_writer;
    switch (c.damage) {
      case Damage::block_of_attic_relations:
        damage_first_block<Uint31_Index>(*attic_settings().RELATIONS, source.dir());
        break;
      case Damage::block_of_node_tags:
        damage_first_block<Tag_Index_Local>(*osm_base_settings().NODE_TAGS_LOCAL, source.dir());
        break;
      case Damage::folder:
        std::filesystem::remove(damaged);
        std::filesystem::create_directory(damaged);
        break;
      case Damage::pipe:
        std::filesystem::remove(damaged);
        ASSERT_EQ(mkfifo(damaged.c_str(), 0644), 0);
        pipe_writer = std::make_unique<Pipe_Writer_Now_And_Then>(damaged);
        break;
    }
    Temp_Dir parent;
    const std::string target = parent.path() + "/target";
    if (c.target != Target::absent)
      std::filesystem::create_directory(target);
    if (c.target == Target::holding_another_file)
      std::ofstream(target + "/notes.txt") << "keep me";

    // A processor-time backstop as a user's shell sets it.
    const Measured_Result result =
        run_measured("/bin/sh", {"-c", "ulimit -t 120; exec \"$0\" \"$@\"", program,
                                 "--db-dir=" + source.dir(), "--clone=" + target});
    pipe_writer.reset();
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(ends_with(line_beginning(result.err, c.says), " " + damaged)) << result.err;
    EXPECT_EQ(result.out, "");
    switch (c.target) {
      case Target::empty:
        EXPECT_EQ(names_in(target), std::set<std::string>{});
        break;
      case Target::holding_another_file:
        EXPECT_EQ(names_in(target), std::set<std::string>{"notes.txt"});
        EXPECT_EQ(read_file(target + "/notes.txt"), "keep me");
        break;
      case Target::absent:
        EXPECT_FALSE(std::filesystem::exists(target));
        break;
    }
  }
}

// A copy leaves the area files out: area requests on it answer as on a
// database that never had a rules run, empty and with status 0, where the
// database it copied answers them with its area.
TEST(Database_Copy_Areas, area_requests_answer_as_on_a_database_without_areas) {
  Temp_Dir ruled;
  const std::string ruled_dir = ruled.path() + "/";
  std::filesystem::copy(Source_Database::dir(), ruled_dir,
                        std::filesystem::copy_options::overwrite_existing |
                            std::filesystem::copy_options::recursive);
  // The area of building 1002 (nodes 10005 to 10008).
  const Program_Result rules =
      run_program(program, {"--rules", "--db-dir=" + ruled_dir, "--quiet"},
                  "way(1002)->.p; (.p; .p >;)->.o; .o make_area(.p);");
  ASSERT_EQ(rules.status, 0) << rules.err;
  Temp_Dir copy;
  const Program_Result copied =
      run_program(program, {"--db-dir=" + ruled_dir, "--clone=" + copy.path()});
  ASSERT_EQ(copied.status, 0) << copied.err;

  const char* const requests[] = {
      "area[building];out;",
      "area(2400001002);out;",
      "is_in(5.9239350,-91.2577796);out;",
      "way(1002);node(w);is_in;out;",
      "way(1002);map_to_area;out;",
      "node(area:2400001002);out;",
      "area[building];node(area);out;",
  };
  for (const char* request : requests) {
    SCOPED_TRACE(request);
    const std::string text = std::string("[out:csv(::type,::id;false)];") + request;
    const Program_Result with_area =
        run_program(program, {"--db-dir=" + ruled_dir, "--quiet"}, text);
    EXPECT_EQ(with_area.status, 0) << with_area.err;
    EXPECT_NE(with_area.out, "");
    const Program_Result never_ruled =
        run_program(program, {"--db-dir=" + Source_Database::dir(), "--quiet"}, text);
    EXPECT_EQ(never_ruled.status, 0) << never_ruled.err;
    EXPECT_EQ(never_ruled.out, "");
    const Program_Result on_copy =
        run_program(program, {"--db-dir=" + copy.path() + "/", "--quiet"}, text);
    EXPECT_EQ(on_copy.status, 0);
    EXPECT_EQ(on_copy.err, "");
    EXPECT_EQ(on_copy.out, never_ruled.out);
  }
}

}  // namespace
