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
#include "tests/query/areas/rule_run_states.h"
#include "tests/query/areas/small_map_database.h"

namespace {

namespace fs = std::filesystem;
using namespace rule_run_states;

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
