// A rules run that fails part-way leaves the area files as they were: the
// index files and the area version byte for byte, and what the area files
// hold record for record (data pages that a failed write gave up may stay).
// Failures are real write errors: a data file that is /dev/full fails the
// step of the batch that writes it, and a file size limit fails whichever
// write first goes past it.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "storage/block_backend.h"
#include "storage/file_set_replacement.h"
#include "storage/settings.h"
#include "storage/tag_records.h"
#include "storage/transaction.h"
#include "tests/elements/built_database.h"
#include "tests/query/areas/area_requests.h"
#include "tests/query/areas/small_map.h"

namespace {

namespace fs = std::filesystem;

// Index files and the version file, by name, with their bytes.
std::map<std::string, std::string> area_index_files(const std::string& db) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(db)) {
    const std::string name = entry.path().filename().string();
    const bool index = name.size() > 4 && name.compare(name.size() - 4, 4, ".idx") == 0;
    if (name.rfind("area", 0) != 0 || !(index || name == "area_version")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files[name] = bytes.str();
  }
  return files;
}

// Every record of the four area files as text.
std::string area_contents(const std::string& db) {
  std::ostringstream out;
  Nonsynced_Transaction transaction(false, false, db, "");
  Block_Backend<Uint31_Index, Area_Skeleton> areas(transaction.data_index(area_settings().AREAS));
  for (auto it = areas.begin_flat(); !(it == areas.end_flat()); ++it) {
    out << "area " << it.index().value << " " << it.object().id;
    for (const Uint31_Index& index : it.object().block_indexes) out << " " << index.value;
    out << "\n";
  }
  Block_Backend<Uint31_Index, Area_Block> blocks(
      transaction.data_index(area_settings().AREA_BLOCKS));
  for (auto it = blocks.begin_flat(); !(it == blocks.end_flat()); ++it) {
    out << "block " << it.index().value << " " << it.object().id;
    for (uint64_t point : it.object().points) out << " " << point;
    out << "\n";
  }
  Block_Backend<Tag_Index_Local, Uint32_Index> local(
      transaction.data_index(area_settings().AREA_TAGS_LOCAL));
  for (auto it = local.begin_flat(); !(it == local.end_flat()); ++it)
    out << "local " << it.index().index << " " << it.index().key << "=" << it.index().value << " "
        << it.object().value << "\n";
  Block_Backend<Tag_Index_Global, Uint32_Index> global(
      transaction.data_index(area_settings().AREA_TAGS_GLOBAL));
  for (auto it = global.begin_flat(); !(it == global.end_flat()); ++it)
    out << "global " << it.index().key << "=" << it.index().value << " " << it.object().value
        << "\n";
  return out.str();
}

// Writes past `bytes` into any file fail (EFBIG) while the object lives.
class File_Size_Limit {
 public:
  explicit File_Size_Limit(rlim_t bytes) {
    previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~File_Size_Limit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_signal_);
  }

 private:
  rlimit previous_;
  void (*previous_signal_)(int);
};

class Rule_Run_Failure : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string file = database.dir.file("map.osm");
    std::ofstream(file) << SMALL_MAP;
    database.build_from_file(file);
  }
  // The database without area files of its own.
  std::string fresh_copy(const std::string& name) {
    const std::string db = database.dir.file(name + "/");
    area_test::link_database(database.db_dir, db);
    return db;
  }

  Built_Database database;
};

// Each area file in turn is the one whose write fails: the steps of a batch
// before it have written theirs, yet nothing of the run becomes visible.
TEST_F(Rule_Run_Failure, at_every_file_of_a_batch_leaves_no_trace) {
  for (const char* trunk : {"areas", "area_blocks", "area_tags_local", "area_tags_global"}) {
    SCOPED_TRACE(trunk);
    const std::string db = fresh_copy(std::string("fresh_") + trunk);
    fs::create_symlink("/dev/full", db + trunk + ".bin");
    const auto before = area_index_files(db);
    const area_test::Outcome outcome = area_test::run(db, area_test::sample_rules(), 2);
    EXPECT_TRUE(outcome.failed);
    // No index file, so no record of the run, and no area version.
    EXPECT_EQ(area_index_files(db), before);
    EXPECT_TRUE(before.empty());
  }
}

// Over a database that already holds areas: a rules run fails in its first
// batch, or in its second after the first was written into the transaction.
TEST_F(Rule_Run_Failure, over_stored_areas_keeps_them_as_they_were) {
  const std::string db = fresh_copy("stored");
  const area_test::Outcome first = area_test::run(db, area_test::sample_rules(), 2);
  ASSERT_FALSE(first.failed) << first.errors;
  const auto before = area_index_files(db);
  const std::string contents = area_contents(db);
  ASSERT_NE(contents.find("area 1256545792 2400000010"), std::string::npos) << contents;
  ASSERT_TRUE(before.count("area_version"));

  // The first batch writes only below the limit; the second must grow the
  // areas file past it.
  const std::string two_batches =
      "way(10); (._; >;)->.o; .o make_area(.o); is_in(10.0005,20.0005);"
      "rel(20); (._; >;)->.o; .o make_area(._);";
  for (rlim_t limit : {rlim_t(100 * 1024), rlim_t(300 * 1024), rlim_t(600 * 1024)}) {
    SCOPED_TRACE(limit);
    area_test::Outcome outcome;
    {
      File_Size_Limit size_limit(limit);
      outcome = area_test::run(db, limit < 600 * 1024 ? area_test::sample_rules() : two_batches, 2);
    }
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(area_index_files(db), before);
    EXPECT_EQ(area_contents(db), contents);
  }
}

// The commit puts the new index files and the area version in place
// together: a failure injected at each of its file steps in turn (staged
// writes, backups, renames) leaves them all as they were, and the next run
// succeeds.
TEST_F(Rule_Run_Failure, at_every_step_of_the_commit_leaves_no_trace) {
  const std::string db = fresh_copy("steps");
  ASSERT_FALSE(area_test::run(db, area_test::sample_rules(), 2).failed);
  // A successful run would rewrite this line.
  std::ofstream(db + "area_version") << "2001-01-01T00:00:00Z\n";
  const auto before = area_index_files(db);
  const std::string contents = area_contents(db);
  // Writes the stored area of way 10 again.
  const std::string rules = "way(10)->.p; (.p; .p >;)->.o; .o make_area(.p);";
  const area_test::Selection found = area_test::run(db, "is_in(10.0005,20.0005);", 1).selected;
  ASSERT_TRUE(found.count("a2400000010"));

  long step = 0;
  for (;; ++step) {
    SCOPED_TRACE(step);
    File_Set_Replacement::fail_at_step(step);
    const area_test::Outcome outcome = area_test::run(db, rules, 2);
    if (File_Set_Replacement::fail_at_step(-1) <= step) {
      // The run got through every step: this was the next, successful run.
      EXPECT_EQ(outcome.errors, "");
      break;
    }
    EXPECT_NE(outcome.errors.find(db), std::string::npos) << outcome.errors;
    EXPECT_EQ(area_index_files(db), before);
    EXPECT_EQ(area_contents(db), contents);
    ASSERT_LT(step, 100);
  }
  // Four index files and the version file: a write, a backup and a rename each.
  EXPECT_EQ(step, 15);
  const auto after = area_index_files(db);
  EXPECT_NE(after.at("area_version"), before.at("area_version"));
  EXPECT_NE(after.at("areas.bin.idx"), before.at("areas.bin.idx"));
  EXPECT_EQ(area_test::run(db, "is_in(10.0005,20.0005);", 1).selected, found);
}

}  // namespace
