// A rules run that fails part-way leaves the area files as they were: the
// index files and the area version byte for byte, and what the area files
// hold record for record (data pages that a failed write gave up may stay).
// Failures are real write errors: a data file that is /dev/full fails the
// step of the batch that writes it, and a file size limit fails whichever
// write first goes past it. Readers beside rules runs answer from one whole
// state, the tags of the areas they print included.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "storage/block_backend.h"
#include "storage/commit_record.h"
#include "storage/file_set_replacement.h"
#include "storage/settings.h"
#include "storage/tag_records.h"
#include "storage/transaction.h"
#include "tests/elements/built_database.h"
#include "tests/query/areas/area_requests.h"
#include "tests/query/areas/small_map_database.h"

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

// What a reader finds in the area files: every record and the version.
std::string area_state(const std::string& db) {
  std::ifstream version(db + "area_version");
  std::stringstream text;
  text << version.rdbuf();
  return area_contents(db) + "version " + text.str();
}

// Runs `rules` as a rules run in a child process, which kills itself at
// step `kill_step` of its commit (-1: never) or is killed by this process
// after `kill_after`. True when it died by SIGKILL.
bool killed_rule_run(const std::string& db, const std::string& rules, long kill_step,
                     std::chrono::microseconds kill_after = std::chrono::microseconds(-1)) {
  const pid_t child = fork();
  if (child == 0) {
    // A killed run leaves its captured output behind: in the database's
    // folder, which the test removes.
    setenv("TEST_TMPDIR", (db + "../").c_str(), 1);
    File_Set_Replacement::kill_at_step(kill_step);
    const bool failed = area_test::run(db, rules, 2).failed;
    _exit(failed ? 1 : 0);
  }
  if (kill_after.count() >= 0) {
    usleep(static_cast<useconds_t>(kill_after.count()));
    kill(child, SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The message with which a reader refuses the database; empty when it reads.
std::string reader_refusal(const std::string& db) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  try {
    Dispatcher_Stub stub(db, &errors, "", only_data, 1, 0, 0, settings);
  } catch (const Context_Error& e) {
    return e.message;
  }
  return "";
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

class Rule_Run_Failure : public Small_Map_Database {};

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
  // Four index files and the version file: a write, a backup and a rename
  // each; and the commit record.
  EXPECT_EQ(step, 16);
  const auto after = area_index_files(db);
  EXPECT_NE(after.at("area_version"), before.at("area_version"));
  EXPECT_NE(after.at("areas.bin.idx"), before.at("areas.bin.idx"));
  EXPECT_EQ(area_test::run(db, "is_in(10.0005,20.0005);", 1).selected, found);
}

// The building's area (way 10) in its own tile, and again with the
// multipolygon's outline in another tile: a commit of either moves the
// area's tags from one tile's entries to the other's.
const std::string kHallInPlace = "way(10)->.p; (.p; .p >;)->.o; .o make_area(.p);";
const std::string kHallMoved = "way(10)->.p; (rel(20); >;)->.o; .o make_area(.p);";

// An area from a pivot without tags: the tag indexes are committed without
// entries, and so with void-block files beside them.
const std::string kUntaggedHall = "node(1)->.p; way(10)->.w; (.w; .w >;)->.o; .o make_area(.p,no);";

// Makes the areas of the building and the multipolygon twice, reading
// areas after each: every pass writes the areas made so far, so from the
// third pass on a write replaces blocks that the run wrote itself and takes
// the pages of those it replaced before.
const std::string kReadingEachPass =
    "(way(10);rel(20);)->.all;"
    "foreach.all->.p((.p;.p>;)->.o; .o make_area(.p); area[~\".\"~\".\"]->.seen;);"
    "foreach.all->.p((.p;.p>;)->.o; .o make_area(.p); is_in(11.05,21.05)->.seen;);";

// Bytes of the four area data files.
uint64_t area_data_bytes(const std::string& db) {
  uint64_t bytes = 0;
  for (const char* trunk : {"areas", "area_blocks", "area_tags_local", "area_tags_global"})
    bytes += fs::file_size(db + trunk + ".bin");
  return bytes;
}

// A rules run over stored areas, killed at each write, sync and rename of
// its data and its commit: the area files answer the state before it or
// after it, or readers refuse them as unfinished; the next writer puts them
// back to the state before, and its own run then commits.
class Killed_Rule_Run : public Rule_Run_Failure {
 protected:
  // `stored` makes the areas stored before the run; `rules` is the run.
  explicit Killed_Rule_Run(std::string stored = kHallInPlace,
                           std::string rules = area_test::sample_rules())
      : stored_rules(std::move(stored)), rules(std::move(rules)) {}

  void SetUp() override {
    Rule_Run_Failure::SetUp();
    const std::string db = stored_copy("probe");
    old_state = area_state(db);
    old_answer = area_test::run(db, probe, 1);
    File_Set_Replacement::kill_at_step(-1);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_FALSE(area_test::run(db, rules, 2).failed);
    run_time = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    steps = File_Set_Replacement::kill_at_step(-1);
    new_state = area_state(db);
    new_answer = area_test::run(db, probe, 1);
    ASSERT_NE(old_state, new_state);
    ASSERT_NE(old_answer.selected, new_answer.selected);
  }
  void TearDown() override { File_Set_Replacement::kill_at_step(-1); }

  // Only the area of the building: the multipolygon around `probe` is new.
  std::string stored_copy(const std::string& name) {
    const std::string db = fresh_copy(name);
    EXPECT_FALSE(area_test::run(db, stored_rules, 2).failed);
    return db;
  }

  // Whether the state is the old one; fails unless it is old or new.
  bool check_whole_state(const std::string& db) {
    const std::string state = area_state(db);
    EXPECT_TRUE(state == old_state || state == new_state) << state;
    const area_test::Outcome answer = area_test::run(db, probe, 1);
    EXPECT_FALSE(answer.failed) << answer.errors;
    EXPECT_EQ(answer.selected, state == old_state ? old_answer.selected : new_answer.selected);
    return state == old_state;
  }

  // Checks what a killed run left, recovers it and runs the rules again.
  // Says what the run left: "old", "new", or "unfinished".
  std::string check_after_kill(const std::string& db) {
    const bool unfinished = commit_record::present(commit_record::name_in(db));
    if (unfinished)
      EXPECT_NE(reader_refusal(db).find("unfinished commit"), std::string::npos);
    else
      check_whole_state(db);
    // The next writer recovers.
    { Nonsynced_Transaction writer(true, false, db, ""); }
    EXPECT_FALSE(commit_record::present(commit_record::name_in(db)));
    const bool old = check_whole_state(db);
    if (unfinished)
      EXPECT_TRUE(old);
    const area_test::Outcome rerun = area_test::run(db, rules, 2);
    EXPECT_FALSE(rerun.failed) << rerun.errors;
    EXPECT_EQ(area_state(db), new_state);
    return unfinished ? "unfinished" : old ? "old" : "new";
  }

  // Kills the run at each of its steps in turn, on a fresh copy each time.
  void kill_at_every_step() {
    ASSERT_GT(steps, 15);
    std::set<std::string> left;
    for (long step = 0; step < steps; ++step) {
      SCOPED_TRACE(step);
      const std::string db = stored_copy("step_" + std::to_string(step));
      ASSERT_TRUE(killed_rule_run(db, rules, step));
      left.insert(check_after_kill(db));
    }
    // Kills came before, inside and after the renames.
    EXPECT_EQ(left, (std::set<std::string>{"old", "unfinished", "new"}));
  }

  const std::string stored_rules;
  const std::string rules;
  const std::string probe = "is_in(11.05,21.05);";
  std::string old_state, new_state;
  area_test::Outcome old_answer, new_answer;
  long steps = 0;
  std::chrono::microseconds run_time{0};
};

TEST_F(Killed_Rule_Run, at_every_write_sync_and_rename) { kill_at_every_step(); }

// Pages that the run wrote and replaced are written again later in the run.
class Killed_Run_Reading_Each_Pass : public Killed_Rule_Run {
 protected:
  Killed_Run_Reading_Each_Pass() : Killed_Rule_Run(kHallInPlace, kReadingEachPass) {}
};

// Four writes of one block per file after the stored one: without taking
// pages again the files would hold five copies of each.
TEST_F(Killed_Run_Reading_Each_Pass, takes_again_the_pages_it_replaced) {
  const std::string db = stored_copy("pages");
  const uint64_t stored = area_data_bytes(db);
  ASSERT_FALSE(area_test::run(db, rules, 2).failed);
  EXPECT_LE(area_data_bytes(db), 3 * stored);
}

TEST_F(Killed_Run_Reading_Each_Pass, at_every_write_sync_and_rename) { kill_at_every_step(); }

// The tag indexes stored without entries have void-block files beside them,
// which list the pages the run may take.
class Killed_Run_Beside_Void_Files : public Killed_Rule_Run {
 protected:
  Killed_Run_Beside_Void_Files() : Killed_Rule_Run(kUntaggedHall) {}
};

TEST_F(Killed_Run_Beside_Void_Files, at_every_write_sync_and_rename) {
  const std::string db = stored_copy("void_files");
  for (const char* trunk : {"area_tags_local", "area_tags_global"})
    ASSERT_TRUE(fs::exists(db + trunk + ".bin.shadow")) << trunk;
  kill_at_every_step();
}

TEST_F(Killed_Rule_Run, at_random_moments) {
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Up to the time a whole run took here, and a little beyond.
  std::uniform_int_distribution<long> moment(0, run_time.count() * 5 / 4);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const std::string db = stored_copy("moment_" + std::to_string(round));
    killed_rule_run(db, rules, -1, std::chrono::microseconds(moment(random)));
    check_after_kill(db);
  }
}

// Readers beside a writer that commits again and again answer from the
// state before a commit or after it, and never fail.
TEST_F(Killed_Rule_Run, readers_beside_rule_runs_answer_a_whole_state) {
  const std::string db = stored_copy("readers");
  const pid_t writer = fork();
  if (writer == 0) {
    bool failed = false;
    for (int run = 0; run < 6; ++run)
      failed = area_test::run(db, area_test::sample_rules(), 2).failed || failed;
    _exit(failed ? 1 : 0);
  }
  int answers = 0;
  int status = 0;
  while (waitpid(writer, &status, WNOHANG) == 0) {
    const area_test::Outcome answer = area_test::run(db, probe, 1);
    ASSERT_FALSE(answer.failed) << answer.errors;
    ASSERT_TRUE(answer.selected == old_answer.selected || answer.selected == new_answer.selected);
    ++answers;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(answers, 0);
  EXPECT_EQ(area_state(db), new_state);
}

const std::string kHallPrinted =
    "  <area id=\"2400000010\">\n"
    "    <tag k=\"building\" v=\"yes\"/>\n"
    "    <tag k=\"name\" v=\"Hall\"/>\n"
    "  </area>\n";

// A reader that opened the area files before a rules run committed reads
// every area file as it was when it opened them: the area where it was,
// with its tags from the same state.
TEST_F(Rule_Run_Failure, reader_opened_before_a_commit_prints_the_tags_of_its_state) {
  const std::string db = fresh_copy("reader_before_commit");
  ASSERT_FALSE(area_test::run(db, kHallInPlace, 2).failed);
  const area_test::Outcome answer =
      area_test::run(db, "area[building]; out tags; is_in(10.0005,20.0005); out;", 1, {},
                     [&] { killed_rule_run(db, kHallMoved, -1); });
  ASSERT_FALSE(answer.failed) << answer.errors;
  const size_t first = answer.printed.find(kHallPrinted);
  EXPECT_NE(first, std::string::npos) << answer.printed;
  EXPECT_NE(answer.printed.find(kHallPrinted, first + 1), std::string::npos) << answer.printed;
  // The commit came in between: a reader opened now finds the area moved.
  EXPECT_EQ(area_test::run(db, "is_in(11.05,21.05);", 1).selected,
            area_test::Selection{"a2400000010"});
}

// Readers beside a writer that moves the area back and forth, commit after
// commit, print it with its tags every time. The writer pauses after each
// commit far longer than a reader takes: a reader that is still reading
// when the run after next reuses the pages it reads is not protected.
TEST_F(Rule_Run_Failure, readers_beside_rule_runs_that_move_an_area_print_its_tags) {
  const std::string db = fresh_copy("readers_moving");
  ASSERT_FALSE(area_test::run(db, kHallInPlace, 2).failed);
  // The reader selects the area, reads the area blocks for a while (at
  // the map's 17 nodes, 17 * 17 times), and then prints: a commit then
  // often falls between its selection and its print.
  const std::string request =
      "area[building]->.a; node(9,19,12,22)->.n;"
      "foreach.n { foreach.n { foreach.n { is_in; } } } .a out tags;";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_NE(area_test::run(db, request, 1).printed.find(kHallPrinted), std::string::npos);
  const auto reader_time = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  const auto pause = std::max(std::chrono::microseconds(300000), 4 * reader_time);
  const pid_t writer = fork();
  if (writer == 0) {
    bool failed = false;
    for (int run = 0; run < 8; ++run) {
      failed = area_test::run(db, run % 2 ? kHallInPlace : kHallMoved, 2).failed || failed;
      usleep(static_cast<useconds_t>(pause.count()));
    }
    _exit(failed ? 1 : 0);
  }
  int answers = 0;
  int without_tags = 0;
  std::string wrong;
  int status = 0;
  while (waitpid(writer, &status, WNOHANG) == 0) {
    const area_test::Outcome answer = area_test::run(db, request, 1);
    EXPECT_FALSE(answer.failed) << answer.errors;
    if (answer.printed.find(kHallPrinted) == std::string::npos) {
      ++without_tags;
      wrong = answer.printed;
    }
    ++answers;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(answers, 0);
  EXPECT_EQ(without_tags, 0) << "of " << answers << " answers, for instance:\n" << wrong;
}

}  // namespace
