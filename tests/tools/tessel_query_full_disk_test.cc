// A rules run on a file system that fills up, at every amount of free room
// from none to enough, in steps that cross the writes of the run and those
// of its commit. Each run must either fail with a non-zero status and its
// message, or succeed with the new areas in place; the database afterwards
// holds its old areas or the new ones, and never the old ones after a
// success.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "program_runner.h"
#include "town_database.h"

namespace {

const std::string program = TESSEL_QUERY_PROGRAM;
const std::string room_script = std::string(TESSEL_SOURCE_DIR) + "/tests/tools/rules_run_in_small_room.sh";

// Every area with a tag, by id: what tells one set of areas from another.
const std::string state_request = "[out:csv(::id)];area[~\".\"~\".\"];out ids;";
// The old set: the areas of the houses alone.
const std::string first_rules =
    "way[building=house]->.ways;foreach.ways->.pivot((.pivot;.pivot>;)->.outline;"
    ".outline make_area(.pivot,no););";

constexpr uint64_t page = 4096;
constexpr uint64_t coarse_step = 16 * page;
constexpr uint64_t ample_room = 32 << 20;

struct Room_Run {
  int setup_status = -1;  // 0 when the small file system was made
  std::string setup_err;
  int status = -1;
  std::string err;
  std::string state;
};

class Rules_Run_In_Small_Room : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old state: the town with a first, smaller set of areas.
    db_ = base_.path() + "/db";
    town_with_own_areas(db_);
    const Program_Result first =
        run_program(program, {"--db-dir=" + db_, "--rules", "--quiet", "--request=" + first_rules});
    ASSERT_EQ(first.status, 0) << first.err;
    old_state_ = run_program(program, {"--db-dir=" + db_, "--quiet", "--request=" + state_request}).out;
  }

  Room_Run run_in_room(uint64_t room, const std::string& level = "--concise") {
    Temp_Dir out;
    const Program_Result setup =
        run_program("/bin/sh", {"-c", "exec unshare --user --map-root-user --mount /bin/sh \"$@\"",
                                "sh", room_script, program, db_, std::to_string(room),
                                sample_rules(), state_request, out.path(), level});
    Room_Run run;
    run.setup_status = setup.status;
    run.setup_err = setup.err;
    if (setup.status != 0) return run;
    run.status = std::stoi(read_file(out.path() + "/status"));
    run.err = read_file(out.path() + "/run.err");
    run.state = read_file(out.path() + "/state");
    return run;
  }

  Temp_Dir base_;
  std::string db_;
  std::string old_state_;
};

TEST_F(Rules_Run_In_Small_Room, fails_with_its_message_or_succeeds_with_the_new_areas) {
  const Room_Run ample = run_in_room(ample_room);
  if (ample.setup_status != 0)
    GTEST_SKIP() << "no private tmpfs to be had here: " << ample.setup_err;
  ASSERT_EQ(ample.status, 0) << ample.err;
  const std::string new_state = ample.state;
  ASSERT_NE(new_state, old_state_);
  ASSERT_NE(old_state_.find('\n'), std::string::npos) << "the first set holds no areas";

  const std::string no_space = std::strerror(ENOSPC);
  auto areas_in = [&](const std::string& state) -> std::string {
    if (state == new_state) return "new areas";
    if (state == old_state_) return "old areas";
    return "neither: " + state.substr(0, 300);
  };
  int failures = 0;
  uint64_t last_failure = 0;
  // The room that first suffices, found in coarse steps, then every page
  // below it down to the last coarse step that did not: the commit's own
  // writes take the last few pages.
  auto check = [&](uint64_t room) {
    SCOPED_TRACE("room " + std::to_string(room));
    const Room_Run run = run_in_room(room);
    EXPECT_EQ(run.setup_status, 0) << run.setup_err;
    if (run.status == 0) {
      EXPECT_EQ(areas_in(run.state), "new areas") << run.err;
    } else {
      ++failures;
      last_failure = room;
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find("runtime error: open64: " + std::to_string(ENOSPC) + " " + no_space),
                std::string::npos)
          << run.err;
      EXPECT_NE(areas_in(run.state).substr(0, 8), "neither:") << areas_in(run.state);
    }
    return run.status == 0;
  };
  uint64_t enough = 0;
  while (enough < ample_room && !check(enough)) enough += coarse_step;
  ASSERT_LT(enough, ample_room);
  ASSERT_GT(enough, 0u);
  for (uint64_t room = enough - coarse_step + page; room < enough; room += page) check(room);
  EXPECT_GT(failures, 1);

  // Quiet, the status is all the caller learns.
  const Room_Run quiet = run_in_room(last_failure, "--quiet");
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.err, "");
  EXPECT_NE(areas_in(quiet.state).substr(0, 8), "neither:") << areas_in(quiet.state);
}

}  // namespace
