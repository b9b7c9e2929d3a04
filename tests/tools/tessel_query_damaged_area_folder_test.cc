// The sample town with a damaged or missing index file. A reader refuses
// it with status 1 and a message that names the file; a rules run refuses
// it with the same message before it writes anything, so the folder keeps
// every byte and every name; and the recovery the README gives for area
// files (remove them with area_version, run the rules again) brings back
// the areas of an undamaged folder. Area data without area indexes and
// without area_version is what a first rules run killed before its commit
// leaves: no damage, no areas, and the next rules run commits.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"
#include "town_database.h"

namespace {

namespace fs = std::filesystem;

const std::string program = TESSEL_QUERY_PROGRAM;
const std::string count_areas = "[out:csv(::count;false)];area[~\".\"~\".\"];out count;";
const std::string every_area = "area[~\".\"~\".\"];out;";
// A point inside the town's area from way 21.
const std::string areas_at_a_point = "is_in(-36.60954,-109.07458);out ids;";
// Rules that make a single area, besides the sample rules.
const std::string one_area_rules =
    "way(21)->.p;way(22)->.w;(.w;.w>;)->.o;.o make_area(.p,no);";
const std::string area_count_of_town = "86\n";

Program_Result read(const std::string& db, const std::string& request) {
  return run_program(program, {"--db-dir=" + db, "--request=" + request});
}

Program_Result rules_run(const std::string& db, const std::string& rules) {
  return run_program(program, {"--db-dir=" + db, "--rules", "--request=" + rules});
}

// The file the message of a refused file names and what is wrong with it:
// the rest of the line behind "open64: " on standard error.
std::string refusal(const std::string& err) {
  const std::string marker = "open64: ";
  const size_t at = err.find(marker);
  if (at == std::string::npos) return "";
  const size_t from = at + marker.size();
  return err.substr(from, err.find('\n', from) - from);
}

// Every name in the folder with the bytes it reads as, links followed: a
// write through a link into the shared town shows as much as one into a
// copied file.
std::map<std::string, std::string> snapshot(const std::string& db) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(db))
    files[entry.path().filename().string()] =
        fs::is_regular_file(entry.path()) ? read_file(entry.path().string()) : "<not a file>";
  return files;
}

// The names of the snapshot, which tell an added or a removed file apart
// in a failure more readably than the bytes do.
std::set<std::string> names_of(const std::map<std::string, std::string>& files) {
  std::set<std::string> names;
  for (const auto& file : files) names.insert(file.first);
  return names;
}

// The same names, each with the same bytes.
void expect_unchanged(const std::map<std::string, std::string>& before,
                      const std::map<std::string, std::string>& after) {
  EXPECT_EQ(names_of(after), names_of(before));
  for (const auto& file : before) {
    const auto now = after.find(file.first);
    if (now != after.end()) EXPECT_TRUE(now->second == file.second) << file.first << " changed";
  }
}

// The files that the README's recovery removes: those of the four area
// kinds, whatever their extension, and the area version.
bool is_area_file(const std::string& name) {
  static const std::set<std::string> kinds = {"area_blocks", "areas", "area_tags_local",
                                              "area_tags_global"};
  return name == "area_version" || kinds.count(name.substr(0, name.find('.'))) > 0;
}

// The name of an index file without ".idx": its data or map file.
std::string trunk_of(const std::string& index_file) {
  return index_file.substr(0, index_file.size() - 4);
}

const std::vector<std::string> area_indexes = {"areas.bin.idx", "area_blocks.bin.idx",
                                               "area_tags_local.bin.idx",
                                               "area_tags_global.bin.idx"};

// The town with its own area files after the sample rules, and what it
// answers undamaged: made by the first suite that needs it and kept for the
// others, as no case changes it; it goes when the process ends.
class Town_After_Rules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (town_) return;
    town_ = std::make_unique<Temp_Dir>();
    const std::string db = town();
    town_with_own_areas(db);
    const Program_Result made = rules_run(db, sample_rules());
    ASSERT_EQ(made.status, 0) << made.err;
    const Program_Result counted = read(db, count_areas);
    ASSERT_EQ(counted.status, 0) << counted.err;
    ASSERT_EQ(counted.out, area_count_of_town);
    const Program_Result printed = read(db, every_area);
    ASSERT_EQ(printed.status, 0) << printed.err;
    // The point requests of the cases below find an area in the undamaged
    // folder, so a refusal there comes from the damage alone.
    const Program_Result at_point = read(db, areas_at_a_point);
    ASSERT_EQ(at_point.status, 0) << at_point.err;
    ASSERT_NE(at_point.out.find("<area id="), std::string::npos) << at_point.out;
    every_area_printed_ = printed.out;
  }

  void SetUp() override {
    ASSERT_FALSE(every_area_printed_.empty()) << "no town after the sample rules";
  }

  static std::string town() { return town_->path() + "/town/"; }
  static const std::string& every_area_printed() { return every_area_printed_; }

  // A copy of the town after the rules, with files of its own where the
  // town has them and the same links where it links.
  std::string copy_of_town(const std::string& name) const {
    const std::string db = dir_.path() + "/" + name + "/";
    fs::create_directory(db);
    for (const auto& entry : fs::directory_iterator(town())) {
      const std::string target = db + entry.path().filename().string();
      if (fs::is_symlink(entry.symlink_status()))
        fs::copy_symlink(entry.path(), target);
      else
        fs::copy_file(entry.path(), target);
    }
    return db;
  }

  Temp_Dir dir_;

 private:
  static std::unique_ptr<Temp_Dir> town_;
  static std::string every_area_printed_;
};
std::unique_ptr<Temp_Dir> Town_After_Rules::town_;
std::string Town_After_Rules::every_area_printed_;

// --- Damaged area indexes ---------------------------------------------------

enum class Damage {
  cut_to_header,  // only the 8-byte header left: names no page
  removed,
};

struct Area_Damage {
  const char* name;
  const char* file;
  Damage damage;
  // The recovery is the same for every damage: it is followed for one cut
  // and one removed index.
  bool recovered;
};

class Damaged_Area_Index : public Town_After_Rules,
                           public ::testing::WithParamInterface<Area_Damage> {};

TEST_P(Damaged_Area_Index, is_refused_without_a_change_and_can_be_recovered) {
  const Area_Damage& c = GetParam();
  const std::string db = copy_of_town("db");
  const std::string damaged = db + c.file;
  // The index names pages of a data file that holds them. Beside a
  // void-block file a header-only index reads as empty and is no damage.
  ASSERT_GT(fs::file_size(damaged), 8u);
  ASSERT_GT(fs::file_size(db + trunk_of(c.file)), 0u);
  ASSERT_FALSE(fs::exists(db + trunk_of(c.file) + ".shadow"));
  if (c.damage == Damage::cut_to_header)
    fs::resize_file(damaged, 8);
  else
    fs::remove(damaged);

  // Readers refuse it, naming the file.
  std::string message;
  for (const std::string& request : {count_areas, areas_at_a_point}) {
    SCOPED_TRACE(request);
    const Program_Result refused = read(db, request);
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    EXPECT_NE((refused.out + refused.err).find(damaged), std::string::npos)
        << refused.out << refused.err;
    if (message.empty()) message = refusal(refused.err);
    EXPECT_EQ(refusal(refused.err), message);
  }
  EXPECT_NE(message.find(damaged), std::string::npos) << message;

  // Rules runs refuse it the same way before they write anything.
  const std::map<std::string, std::string> before = snapshot(db);
  for (const std::string& rules : {one_area_rules, sample_rules()}) {
    SCOPED_TRACE(rules.substr(0, 60));
    const Program_Result refused = rules_run(db, rules);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_EQ(refusal(refused.err), message) << refused.err;
    expect_unchanged(before, snapshot(db));
  }

  // The README's recovery: without area files and area version the rules
  // make the areas anew, the same as on the undamaged folder.
  if (!c.recovered) return;
  for (const auto& entry : fs::directory_iterator(db))
    if (is_area_file(entry.path().filename().string())) fs::remove(entry.path());
  const Program_Result recovered = rules_run(db, sample_rules());
  ASSERT_EQ(recovered.status, 0) << recovered.err;
  const Program_Result printed = read(db, every_area);
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_TRUE(printed.out == every_area_printed())
      << "after the recovery:\n" << printed.out.substr(0, 2000) << "\nundamaged:\n"
      << every_area_printed().substr(0, 2000);
  const Program_Result counted = read(db, count_areas);
  EXPECT_EQ(counted.status, 0) << counted.err;
  EXPECT_EQ(counted.out, area_count_of_town);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Damaged_Area_Index,
    ::testing::Values(
        Area_Damage{"areas_cut_to_header", "areas.bin.idx", Damage::cut_to_header, false},
        Area_Damage{"area_blocks_cut_to_header", "area_blocks.bin.idx", Damage::cut_to_header,
                    false},
        Area_Damage{"area_tags_local_cut_to_header", "area_tags_local.bin.idx",
                    Damage::cut_to_header, false},
        Area_Damage{"area_tags_global_cut_to_header", "area_tags_global.bin.idx",
                    Damage::cut_to_header, true},
        Area_Damage{"areas_removed", "areas.bin.idx", Damage::removed, true},
        Area_Damage{"area_blocks_removed", "area_blocks.bin.idx", Damage::removed, false},
        Area_Damage{"area_tags_local_removed", "area_tags_local.bin.idx", Damage::removed, false},
        Area_Damage{"area_tags_global_removed", "area_tags_global.bin.idx", Damage::removed,
                    false}),
    [](const ::testing::TestParamInfo<Area_Damage>& info) { return std::string(info.param.name); });

// --- First rules run killed before its commit -------------------------------

class Killed_First_Rules_Run : public Town_After_Rules {};

// Its area data files hold whole pages, but no area index and no area
// version exist yet: readers find no areas, and the next run commits.
TEST_F(Killed_First_Rules_Run, leaves_no_areas_until_the_next_run_commits) {
  const std::string db = dir_.path() + "/db/";
  town_with_own_areas(db);
  for (const std::string& index : area_indexes) {
    const std::string data = trunk_of(index);
    fs::copy_file(town() + data, db + data, fs::copy_options::overwrite_existing);
    ASSERT_GT(fs::file_size(db + data), 0u) << data;
    ASSERT_FALSE(fs::exists(db + index)) << index;
  }
  ASSERT_FALSE(fs::exists(db + "area_version"));

  const Program_Result before = read(db, count_areas);
  EXPECT_EQ(before.status, 0) << before.err;
  EXPECT_EQ(before.out, "0\n");

  const Program_Result next = rules_run(db, sample_rules());
  ASSERT_EQ(next.status, 0) << next.err;
  const Program_Result counted = read(db, count_areas);
  EXPECT_EQ(counted.status, 0) << counted.err;
  EXPECT_EQ(counted.out, area_count_of_town);
  const Program_Result printed = read(db, every_area);
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_TRUE(printed.out == every_area_printed()) << printed.out.substr(0, 2000);
  for (const std::string& index : area_indexes) EXPECT_TRUE(fs::exists(db + index)) << index;
}

// --- Area indexes lost after commits that wrote void-block files -----------

// A commit of an area index without entries writes a void-block file beside
// it, and later commits keep that file, also once the index has entries
// again. A cut index beside such a file, or area indexes and the area
// version removed beside it, are damage still: readers refuse them naming an
// index, and rules runs refuse them before they write anything.
struct Lost_After_Runs {
  const char* name;
  std::vector<std::string> rules_runs;  // in order, on a fresh town
  std::vector<std::string> cut;         // to their header
  std::vector<std::string> removed;
};

class Area_Index_Lost_After_Runs : public ::testing::TestWithParam<Lost_After_Runs> {
 protected:
  Temp_Dir dir_;
};

TEST_P(Area_Index_Lost_After_Runs, is_refused_without_a_change) {
  const Lost_After_Runs& c = GetParam();
  const std::string db = dir_.path() + "/db/";
  town_with_own_areas(db);
  for (const std::string& rules : c.rules_runs) {
    const Program_Result made = rules_run(db, rules);
    ASSERT_EQ(made.status, 0) << rules << "\n" << made.err;
  }
  const Program_Result counted = read(db, count_areas);
  ASSERT_EQ(counted.status, 0) << counted.err;
  ASSERT_EQ(counted.out, area_count_of_town);
  bool void_file_left = false;
  for (const std::string& index : area_indexes)
    void_file_left = void_file_left || fs::exists(db + trunk_of(index) + ".shadow");
  ASSERT_TRUE(void_file_left) << "no void-block file to excuse the loss";
  for (const std::string& file : c.cut) fs::resize_file(db + file, 8);
  for (const std::string& file : c.removed) fs::remove(db + file);

  const Program_Result refused = read(db, count_areas);
  EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
  const std::string message = refusal(refused.err);
  bool names_a_lost_index = false;
  for (const std::string& file : c.cut.empty() ? area_indexes : c.cut)
    names_a_lost_index = names_a_lost_index || message.find(db + file) != std::string::npos;
  EXPECT_TRUE(names_a_lost_index) << refused.err;

  const std::map<std::string, std::string> before = snapshot(db);
  for (const std::string& rules : {one_area_rules, sample_rules()}) {
    SCOPED_TRACE(rules.substr(0, 60));
    const Program_Result run = rules_run(db, rules);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(refusal(run.err), message) << run.err;
    expect_unchanged(before, snapshot(db));
  }
}

const char* const no_area_rules = "node(1)->.x;";
// An area without tags: its commit leaves the area tag indexes without
// entries.
const char* const untagged_area_rules =
    "node(101)->.p;way(21)->.w;(.w;.w>;)->.o;.o make_area(.p,no);";

INSTANTIATE_TEST_SUITE_P(
    Cases, Area_Index_Lost_After_Runs,
    ::testing::Values(
        Lost_After_Runs{"areas_cut_after_a_run_without_areas",
                        {no_area_rules, sample_rules()}, {"areas.bin.idx"}, {}},
        Lost_After_Runs{"area_blocks_cut_after_a_run_without_areas",
                        {no_area_rules, sample_rules()}, {"area_blocks.bin.idx"}, {}},
        Lost_After_Runs{"area_tags_local_cut_after_an_untagged_area",
                        {untagged_area_rules, sample_rules()}, {"area_tags_local.bin.idx"}, {}},
        Lost_After_Runs{"area_tags_global_cut_after_an_untagged_area",
                        {untagged_area_rules, sample_rules()}, {"area_tags_global.bin.idx"},
                        {}},
        Lost_After_Runs{"indexes_and_version_removed_after_an_untagged_area",
                        {untagged_area_rules, sample_rules()},
                        {},
                        {"areas.bin.idx", "area_blocks.bin.idx", "area_tags_local.bin.idx",
                         "area_tags_global.bin.idx", "area_version"}}),
    [](const ::testing::TestParamInfo<Lost_After_Runs>& info) {
      return std::string(info.param.name);
    });

// --- A commit record that no commit wrote -----------------------------------

class Foreign_Commit_Record : public Town_After_Rules {};

// A record naming files of another folder, by an absolute path or by one
// that leaves the database folder, or files of the map data, is damage: readers answer that the
// commit is unfinished, as for any record, and a rules run refuses it with
// status 1 naming the record before it renames or removes anything, inside
// the folder or outside it.
TEST_F(Foreign_Commit_Record, is_refused_by_a_rules_run_that_changes_nothing) {
  const std::string other = dir_.path() + "/other/";
  fs::create_directory(other);
  for (const char* name : {"a.txt", "b.txt", "b.txt.old", "c.txt"})
    std::ofstream(other + name) << "outside " << name << "\n";
  const std::vector<std::string> records = {
      "new " + other + "a.txt\nold " + other + "b.txt\n",
      "new ../other/c.txt\n",
      // Files of the map data, which no commit of a rules run replaces.
      "old areas.bin.idx\nnew nodes.bin.idx\n",
      "old ways.map.idx\n",
  };
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(records[i]);
    // "../other" from the copy is the folder of the outside files.
    const std::string db = copy_of_town("db" + std::to_string(i));
    const std::string record = db + "unfinished_commit";
    std::ofstream(record) << records[i];
    const std::map<std::string, std::string> folder_before = snapshot(db);
    const std::map<std::string, std::string> other_before = snapshot(other);

    const Program_Result refused = rules_run(db, sample_rules());
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refusal(refused.err).find(record), std::string::npos) << refused.err;
    expect_unchanged(folder_before, snapshot(db));
    expect_unchanged(other_before, snapshot(other));

    const Program_Result reader = read(db, count_areas);
    EXPECT_EQ(reader.status, 3) << reader.err;
    EXPECT_NE(reader.err.find("unfinished commit"), std::string::npos) << reader.err;
    expect_unchanged(folder_before, snapshot(db));
    expect_unchanged(other_before, snapshot(other));
  }
}

// --- Map data with one index file removed -----------------------------------

struct Missing_Index {
  const char* name;
  const char* file;
  const char* request;  // one that reads the file
};

class Missing_Map_Data_Index : public ::testing::TestWithParam<Missing_Index> {
 protected:
  Temp_Dir dir_;
};

TEST_P(Missing_Map_Data_Index, is_refused_by_a_request_that_reads_it) {
  const Missing_Index& c = GetParam();
  const Program_Result undamaged = read(town_database(), c.request);
  ASSERT_EQ(undamaged.status, 0) << undamaged.err;
  ASSERT_GT(fs::file_size(town_database() + trunk_of(c.file)), 0u);

  const std::string db = dir_.path() + "/db/";
  fs::create_directory(db);
  for (const auto& entry : fs::directory_iterator(town_database()))
    if (entry.path().filename() != c.file)
      fs::create_symlink(entry.path(), db + entry.path().filename().string());

  const Program_Result refused = read(db, c.request);
  EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
  EXPECT_NE(refusal(refused.err).find(db + c.file), std::string::npos) << refused.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Missing_Map_Data_Index,
    ::testing::Values(
        Missing_Index{"nodes", "nodes.bin.idx", "node(1);out count;"},
        Missing_Index{"nodes_map", "nodes.map.idx", "node(1);out count;"},
        Missing_Index{"ways", "ways.bin.idx", "way[highway];out count;"},
        Missing_Index{"relations", "relations.bin.idx", "rel[type];out count;"},
        Missing_Index{"node_tags_global", "node_tags_global.bin.idx",
                      "node[amenity=cafe];out count;"},
        // Only printing the tags reads the local tag index.
        Missing_Index{"node_tags_local", "node_tags_local.bin.idx", "node[amenity=cafe];out;"}),
    [](const ::testing::TestParamInfo<Missing_Index>& info) {
      return std::string(info.param.name);
    });

// --- Damaged map data under a rules run ----------------------------------

// A rules run reads the entries of every index that its request may read
// (the history's with a date, the metadata's with metadata) before it
// writes anything. Each request below makes areas and writes them for an
// area query before it comes to the damaged file: a run that met the damage
// only there would leave its area pages behind, or commit.
struct Damaged_Data {
  const char* name;
  const char* file;
  long cut_to;  // bytes left of the index; -1: removed
  const char* rules;
};

class Damaged_Data_Under_Rules : public ::testing::TestWithParam<Damaged_Data> {
 protected:
  Temp_Dir dir_;
};

TEST_P(Damaged_Data_Under_Rules, is_refused_before_anything_is_written) {
  const Damaged_Data& c = GetParam();
  const std::string db = dir_.path() + "/db";
  town_with_own_areas(db);
  const std::string damaged = db + "/" + c.file;
  ASSERT_GT(fs::file_size(damaged), 8u);
  // The damage goes into a copy: the other files still link to the town.
  const std::string bytes = read_file(damaged);
  fs::remove(damaged);
  if (c.cut_to >= 0)
    std::ofstream(damaged, std::ios::binary) << bytes.substr(0, std::size_t(c.cut_to));

  const std::map<std::string, std::string> before = snapshot(db);
  const Program_Result refused = rules_run(db + "/", c.rules);
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refusal(refused.err).find(damaged), std::string::npos) << refused.err;
  expect_unchanged(before, snapshot(db));
}

// Makes the town's building areas and reads areas, which writes them.
#define MAKE_AND_READ_AREAS                                                          \
  "way[building]->.a; foreach.a->.pivot((.pivot; .pivot >;)->.outline;"             \
  " .outline make_area(.pivot,no);); is_in(-36.6095436,-109.0745831)->.x; .x out count;"

INSTANTIATE_TEST_SUITE_P(
    Cases, Damaged_Data_Under_Rules,
    ::testing::Values(
        Damaged_Data{"relations_cut_in_an_entry", "relations.bin.idx", 20,
                     MAKE_AND_READ_AREAS " rel[type=multipolygon]; out count;"},
        Damaged_Data{"node_metadata_cut_in_an_entry", "nodes_meta.bin.idx", 20,
                     MAKE_AND_READ_AREAS " node(101); out meta;"},
        Damaged_Data{"history_map_removed", "ways_attic.map.idx", -1,
                     "[date:\"2020-08-03T08:05:00Z\"];" MAKE_AND_READ_AREAS " way(21); out count;"}),
    [](const ::testing::TestParamInfo<Damaged_Data>& info) {
      return std::string(info.param.name);
    });

// --- Names that hold no regular file ----------------------------------------

// Drains a pipe from the moment it is made until it goes: a writer that
// opens the pipe then neither waits for a reader nor fills it, so a
// program that should have refused the name ends, and what it wrote shows.
class Pipe_Drain {
 public:
  explicit Pipe_Drain(const std::string& name) {
    if (mkfifo(name.c_str(), 0644) != 0) return;
    fd_ = open(name.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd_ < 0) return;
    thread_ = std::thread([this] {
      char buffer[4096];
      while (!stop_) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got > 0) drained_ += got;
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~Pipe_Drain() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  Pipe_Drain(const Pipe_Drain&) = delete;
  Pipe_Drain& operator=(const Pipe_Drain&) = delete;

  bool made() const { return fd_ >= 0; }
  long drained() const { return drained_; }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<long> drained_{0};
  std::thread thread_;
};

enum class Odd_Thing { folder, pipe, link_outside, link_to_nowhere };

struct Odd_Name {
  const char* name;
  const char* file;
  Odd_Thing thing;
  const char* request;  // a request that reads the file; empty: none
};

class Odd_Name_In_Town : public Town_After_Rules,
                         public ::testing::WithParamInterface<Odd_Name> {};

// A folder's length is the largest offset, which sized the map's page list
// at 512 MiB; a pipe at a name that a commit writes would hold the writer
// for ever; a link there would be written through. Readers refuse the name
// with status 1 and without the memory; rules runs refuse it before they
// write anything.
TEST_P(Odd_Name_In_Town, is_refused_by_readers_and_rules_runs_that_change_nothing) {
  const Odd_Name& c = GetParam();
  const std::string db = copy_of_town("db");
  const std::string name = db + c.file;
  fs::remove(name);
  std::unique_ptr<Pipe_Drain> drain;
  switch (c.thing) {
    case Odd_Thing::folder:
      fs::create_directory(name);
      break;
    case Odd_Thing::pipe:
      drain = std::make_unique<Pipe_Drain>(name);
      ASSERT_TRUE(drain->made());
      break;
    case Odd_Thing::link_outside:
      std::ofstream(dir_.path() + "/outside") << "outside\n";
      fs::create_symlink(dir_.path() + "/outside", name);
      break;
    case Odd_Thing::link_to_nowhere:
      fs::create_symlink(dir_.path() + "/nowhere", name);
      break;
  }
  const std::map<std::string, std::string> before = snapshot(db);

  if (*c.request) {
    // The sanitizers alone take more than the request: the peak of the same
    // request on the undamaged town is the measure.
    const Measured_Result baseline = run_request_measured(program, town(), c.request, 60);
    ASSERT_EQ(baseline.status, 0) << baseline.err;
    const Measured_Result refused = run_request_measured(program, db, c.request, 60);
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    EXPECT_NE(refusal(refused.err).find(name), std::string::npos) << refused.err;
    EXPECT_LT(refused.peak_kilobytes, baseline.peak_kilobytes + 100 * 1024)
        << "baseline " << baseline.peak_kilobytes << " kB";
  }
  for (const std::string& rules : {one_area_rules, sample_rules()}) {
    SCOPED_TRACE(rules.substr(0, 60));
    const Program_Result refused = rules_run(db, rules);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refusal(refused.err).find(name), std::string::npos) << refused.err;
    expect_unchanged(before, snapshot(db));
  }
  if (drain) EXPECT_EQ(drain->drained(), 0);
  if (c.thing == Odd_Thing::link_outside)
    EXPECT_EQ(read_file(dir_.path() + "/outside"), "outside\n");
  EXPECT_FALSE(fs::exists(dir_.path() + "/nowhere"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Odd_Name_In_Town,
    ::testing::Values(
        Odd_Name{"node_map_as_folder", "nodes.map", Odd_Thing::folder, "node(101);out count;"},
        Odd_Name{"area_data_as_folder", "areas.bin", Odd_Thing::folder,
                 "is_in(-36.60954,-109.07458);out ids;"},
        Odd_Name{"area_version_as_folder", "area_version", Odd_Thing::folder,
                 "is_in(-36.60954,-109.07458);out ids;"},
        Odd_Name{"area_index_staged_as_pipe", "areas.bin.idx.tmp", Odd_Thing::pipe, ""},
        Odd_Name{"area_version_staged_as_pipe", "area_version.tmp", Odd_Thing::pipe, ""},
        Odd_Name{"record_staged_as_pipe", "unfinished_commit.tmp", Odd_Thing::pipe, ""},
        Odd_Name{"area_index_backup_as_pipe", "area_blocks.bin.idx.old", Odd_Thing::pipe, ""},
        Odd_Name{"area_index_staged_as_link", "area_tags_local.bin.idx.tmp",
                 Odd_Thing::link_outside, ""},
        Odd_Name{"area_version_backup_as_folder", "area_version.old", Odd_Thing::folder, ""},
        Odd_Name{"area_void_file_as_folder", "areas.bin.shadow", Odd_Thing::folder,
                 "is_in(-36.60954,-109.07458);out ids;"},
        Odd_Name{"record_as_folder", "unfinished_commit", Odd_Thing::folder,
                 "node(101);out count;"},
        Odd_Name{"record_as_pipe", "unfinished_commit", Odd_Thing::pipe, "node(101);out count;"},
        Odd_Name{"area_data_as_link_to_nowhere", "areas.bin", Odd_Thing::link_to_nowhere, ""},
        Odd_Name{"node_map_as_link_to_nowhere", "nodes.map", Odd_Thing::link_to_nowhere,
                 "node(101);out count;"}),
    [](const ::testing::TestParamInfo<Odd_Name>& info) { return std::string(info.param.name); });

}  // namespace
