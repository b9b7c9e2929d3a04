// A rules run killed at each write, sync and rename of its data and its
// commit, or at random moments, leaves the state before it, the state after
// it, or an unfinished commit that readers refuse and the next writer puts
// back; also when the run writes again pages that it wrote and replaced
// itself, and beside void-block files. Readers beside rules runs answer from
// one whole state.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <utility>

#include "storage/kill_points.h"
#include "tests/query/areas/area_requests.h"
#include "tests/query/areas/rule_run_states.h"
#include "tests/query/areas/small_map_database.h"

namespace {

namespace fs = std::filesystem;
using namespace rule_run_states;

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
class Killed_Rule_Run : public Small_Map_Database, protected Killed_Run_Checks {
 protected:
  // `stored` makes the areas stored before the run; `rules` is the run. Only
  // the area of the building is stored: the multipolygon around the probe's
  // point is new.
  explicit Killed_Rule_Run(std::string stored = kHallInPlace,
                           std::string rules = area_test::sample_rules())
      : Killed_Run_Checks(std::move(rules), "is_in(11.05,21.05);"),
        stored_rules(std::move(stored)) {}

  void SetUp() override {
    Small_Map_Database::SetUp();
    ASSERT_NO_FATAL_FAILURE(run_uninterrupted());
  }
  void TearDown() override { kill_points::kill_at(-1); }

  std::string stored_copy(const std::string& name) {
    const std::string db = fresh_copy(name);
    EXPECT_FALSE(area_test::run(db, stored_rules, 2).failed);
    return db;
  }
  std::string old_copy(const std::string& name) override { return stored_copy(name); }

  const std::string stored_rules;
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

}  // namespace
