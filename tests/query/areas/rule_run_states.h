#ifndef TESSEL_TESTS_QUERY_AREAS_RULE_RUN_STATES_H
#define TESSEL_TESTS_QUERY_AREAS_RULE_RUN_STATES_H

// For the tests of failed and killed rules runs: what the area files hold,
// as a reader finds it, a rules run in a child process that is killed on
// purpose, and the checks of what such a run leaves.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "query/dispatcher_stub.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "storage/block_backend.h"
#include "storage/commit_record.h"
#include "storage/kill_points.h"
#include "storage/settings.h"
#include "storage/tag_records.h"
#include "storage/transaction.h"
#include "tests/query/areas/area_requests.h"
#include "tests/query/recording_error_output.h"

namespace rule_run_states {

namespace fs = std::filesystem;

// Index files and the version file, by name, with their bytes.
inline std::map<std::string, std::string> area_index_files(const std::string& db) {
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

// Prints each record of one file. A data file that is missing or empty
// holds none: a folder that never had areas has no area files, and a tag
// index without entries has an empty data file.
template <typename Index, typename Object, typename Print>
void print_records(Transaction& transaction, const File_Properties* kind, Print print) {
  if (transaction.data_index(kind)->empty()) return;
  Block_Backend<Index, Object> records(transaction.data_index(kind));
  for (auto it = records.begin_flat(); !(it == records.end_flat()); ++it)
    print(it.index(), it.object());
}

// Every record of the four area files as text.
inline std::string area_contents(const std::string& db) {
  std::ostringstream out;
  Nonsynced_Transaction transaction(false, false, db, "");
  print_records<Uint31_Index, Area_Skeleton>(
      transaction, area_settings().AREAS, [&](const auto& index, const auto& area) {
        out << "area " << index.value << " " << area.id;
        for (const Uint31_Index& block : area.block_indexes) out << " " << block.value;
        out << "\n";
      });
  print_records<Uint31_Index, Area_Block>(
      transaction, area_settings().AREA_BLOCKS, [&](const auto& index, const auto& block) {
        out << "block " << index.value << " " << block.id;
        for (uint64_t point : block.points) out << " " << point;
        out << "\n";
      });
  print_records<Tag_Index_Local, Uint32_Index>(
      transaction, area_settings().AREA_TAGS_LOCAL, [&](const auto& index, const auto& area) {
        out << "local " << index.index << " " << index.key << "=" << index.value << " "
            << area.value << "\n";
      });
  print_records<Tag_Index_Global, Uint32_Index>(
      transaction, area_settings().AREA_TAGS_GLOBAL, [&](const auto& index, const auto& area) {
        out << "global " << index.key << "=" << index.value << " " << area.value << "\n";
      });
  return out.str();
}

// What a reader finds in the area files: every record and the version.
inline std::string area_state(const std::string& db) {
  std::ifstream version(db + "area_version");
  std::stringstream text;
  text << version.rdbuf();
  return area_contents(db) + "version " + text.str();
}

// Starts `rules` as a rules run in a child process, which kills itself at
// step `kill_step` of its commit (-1: never).
inline pid_t start_rule_run(const std::string& db, const std::string& rules, long kill_step) {
  const pid_t child = fork();
  if (child == 0) {
    // A killed run leaves its captured output behind: in the database's
    // folder, which the test removes.
    setenv("TEST_TMPDIR", (db + "../").c_str(), 1);
    kill_points::kill_at(kill_step);
    const area_test::Outcome run = area_test::run(db, rules, 2);
    if (run.failed) std::cerr << "The rules run in " << db << " failed:\n" << run.errors;
    _exit(run.failed ? 1 : 0);
  }
  return child;
}

// Waits for a child process; true when it died by SIGKILL.
inline bool died_by_kill(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Waits for a child process; true when it ended with status 0.
inline bool exited_cleanly(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `rules` as a rules run in a child process, which kills itself at
// step `kill_step` of its commit (-1: never) or is killed by this process
// after `kill_after`. True when it died by SIGKILL.
inline bool killed_rule_run(const std::string& db, const std::string& rules, long kill_step,
                     std::chrono::microseconds kill_after = std::chrono::microseconds(-1)) {
  const pid_t child = start_rule_run(db, rules, kill_step);
  if (kill_after.count() >= 0) {
    usleep(static_cast<useconds_t>(kill_after.count()));
    kill(child, SIGKILL);
  }
  return died_by_kill(child);
}

// The message with which a reader refuses the database; empty when it reads.
inline std::string reader_refusal(const std::string& db) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  try {
    Dispatcher_Stub stub(db, &errors, "", only_data, 1, 0, 0, settings);
  } catch (const Context_Error& e) {
    return e.message;
  } catch (const File_Error& e) {
    // A damaged file: the program ends with status 1.
    return "File_Error " + e.origin + " " + e.filename + " errno " +
           std::to_string(e.error_number);
  }
  return "";
}

// The area files and the commit record, each with its size: what a killed
// run left, for the messages of failed checks.
inline std::string area_folder_listing(const std::string& db) {
  const std::string record = fs::path(commit_record::name_in(db)).filename().string();
  std::map<std::string, uintmax_t> sizes;
  for (const auto& entry : fs::directory_iterator(db)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("area", 0) == 0 || name == record)
      sizes[name] = entry.is_regular_file() ? entry.file_size() : 0;
  }
  std::string listing = "area files:";
  for (const auto& [name, size] : sizes) listing += " " + name + "=" + std::to_string(size);
  return listing;
}

// The building's area (way 10) in its own tile, and again with the
// multipolygon's outline in another tile: a commit of either moves the
// area's tags from one tile's entries to the other's.
inline const std::string kHallInPlace = "way(10)->.p; (.p; .p >;)->.o; .o make_area(.p);";
inline const std::string kHallMoved = "way(10)->.p; (rel(20); >;)->.o; .o make_area(.p);";

// A rules run killed on purpose at each of its steps: it leaves the areas
// before it ("old"), those after it ("new"), or an unfinished commit
// ("unfinished") that readers refuse and the next writer puts back to the
// old state; that writer's own run then leaves the new areas. A run may
// store the areas it found again: its commit is then told apart by the
// index files, which name other pages.
class Killed_Run_Checks {
 protected:
  // `areas_change`: whether the run changes the records of the area files.
  Killed_Run_Checks(std::string rules, std::string probe, bool areas_change = true)
      : rules(std::move(rules)), probe(std::move(probe)), areas_change(areas_change) {}
  virtual ~Killed_Run_Checks() = default;

  // A folder holding the areas before the run; `name` is new for each call.
  virtual std::string old_copy(const std::string& name) = 0;

  // Takes both states from a run that nothing interrupts, and counts its
  // steps; the folder it ran in stays as `uninterrupted`.
  void run_uninterrupted() {
    uninterrupted = old_copy("uninterrupted");
    old_state = area_state(uninterrupted);
    old_files = area_index_files(uninterrupted);
    old_answer = area_test::run(uninterrupted, probe, 1);
    kill_points::kill_at(-1);
    const auto start = std::chrono::steady_clock::now();
    const area_test::Outcome run = area_test::run(uninterrupted, rules, 2);
    ASSERT_FALSE(run.failed) << run.errors;
    run_time = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    steps = kill_points::kill_at(-1);
    new_state = area_state(uninterrupted);
    new_files = area_index_files(uninterrupted);
    new_answer = area_test::run(uninterrupted, probe, 1);
    ASSERT_NE(old_files, new_files);
    if (areas_change) {
      ASSERT_NE(old_state, new_state);
      ASSERT_NE(old_answer.selected, new_answer.selected);
    } else {
      ASSERT_EQ(old_state, new_state);
    }
  }

  // Whether the state is the old one; fails unless it is old or new.
  bool check_whole_state(const std::string& db) {
    const std::string state = area_state(db);
    const auto files = area_index_files(db);
    const bool old = state == old_state && files == old_files;
    EXPECT_TRUE(old || (state == new_state && files == new_files)) << state;
    const area_test::Outcome answer = area_test::run(db, probe, 1);
    EXPECT_FALSE(answer.failed) << answer.errors;
    EXPECT_EQ(answer.selected, old ? old_answer.selected : new_answer.selected);
    return old;
  }

  // Checks what a killed run left and recovers it as the next writer does.
  // Says what the run left: "old", "new", or "unfinished".
  std::string check_and_recover(const std::string& db) {
    const bool unfinished = commit_record::present(commit_record::name_in(db));
    // Readers refuse nothing but an unfinished commit: the files of a run
    // that stopped before its commit are no damage.
    const std::string refusal = reader_refusal(db);
    if (unfinished)
      EXPECT_NE(refusal.find("unfinished commit"), std::string::npos) << refusal;
    else if (refusal.empty())
      check_whole_state(db);
    else
      ADD_FAILURE() << "readers refuse: " << refusal;
    // The next writer recovers.
    { Nonsynced_Transaction writer(true, false, db, ""); }
    EXPECT_FALSE(commit_record::present(commit_record::name_in(db)));
    const std::string recovered_refusal = reader_refusal(db);
    EXPECT_EQ(recovered_refusal, "");
    const bool old = recovered_refusal.empty() && check_whole_state(db);
    if (unfinished)
      EXPECT_TRUE(old);
    return unfinished ? "unfinished" : old ? "old" : "new";
  }

  // Checks what the rules run after the recovery left: the new areas.
  void check_rerun(const std::string& db, bool rerun_succeeded, const std::string& errors) {
    EXPECT_TRUE(rerun_succeeded) << "the rules run after the recovery failed: " << errors;
    if (rerun_succeeded)
      EXPECT_EQ(area_state(db), new_state);
    // Each commit leaves all four indexes, also those without entries.
    for (const char* trunk : {"areas", "area_blocks", "area_tags_local", "area_tags_global"})
      EXPECT_TRUE(fs::exists(db + trunk + ".bin.idx")) << trunk;
  }

  // Checks what a killed run left, recovers it and runs the rules again.
  // Says what the run left: "old", "new", or "unfinished".
  std::string check_after_kill(const std::string& db) {
    const std::string left = check_and_recover(db);
    const area_test::Outcome rerun = area_test::run(db, rules, 2);
    check_rerun(db, !rerun.failed, rerun.errors);
    return left;
  }

  // Kills the run at each of its steps, on a fresh copy each time, and
  // expects the kills to leave each of `expected` at some step. The rules
  // take most of a run's time, before its first write: the runs of a few
  // steps go side by side, each in a folder of its own, as do the runs
  // after their recoveries.
  void kill_at_every_step(
      const std::set<std::string>& expected = {"old", "unfinished", "new"}) {
    ASSERT_GT(steps, 15);
    const long side_by_side = std::clamp<long>(std::thread::hardware_concurrency(), 1, 4);
    std::set<std::string> left;
    for (long first = 0; first < steps; first += side_by_side) {
      const long end = std::min(steps, first + side_by_side);
      std::vector<std::string> dbs;
      std::vector<pid_t> runs;
      for (long step = first; step < end; ++step) {
        dbs.push_back(old_copy("step_" + std::to_string(step)));
        runs.push_back(start_rule_run(dbs.back(), rules, step));
      }
      std::vector<bool> killed;
      for (pid_t run : runs) killed.push_back(died_by_kill(run));
      std::vector<std::string> listings;
      for (long step = first; step < end; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        ASSERT_TRUE(killed[step - first]);
        listings.push_back(area_folder_listing(dbs[step - first]));
        SCOPED_TRACE(listings.back());
        left.insert(check_and_recover(dbs[step - first]));
      }
      for (long step = first; step < end; ++step)
        runs[step - first] = start_rule_run(dbs[step - first], rules, -1);
      for (long step = first; step < end; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        SCOPED_TRACE(listings[step - first]);
        check_rerun(dbs[step - first], exited_cleanly(runs[step - first]),
                    "its errors are printed above");
      }
    }
    // Kills came before, inside and after the renames.
    EXPECT_EQ(left, expected);
  }

  const std::string rules;
  const std::string probe;
  const bool areas_change;
  std::string uninterrupted;
  std::string old_state, new_state;
  std::map<std::string, std::string> old_files, new_files;
  area_test::Outcome old_answer, new_answer;
  long steps = 0;
  std::chrono::microseconds run_time{0};
};

}  // namespace rule_run_states

#endif
