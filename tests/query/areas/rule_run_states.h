#ifndef TESSEL_TESTS_QUERY_AREAS_RULE_RUN_STATES_H
#define TESSEL_TESTS_QUERY_AREAS_RULE_RUN_STATES_H

// For the tests of failed and killed rules runs on the small map: what the
// area files hold, as a reader finds it, and a rules run in a child process
// that is killed on purpose.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "query/dispatcher_stub.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "storage/block_backend.h"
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

// Every record of the four area files as text.
inline std::string area_contents(const std::string& db) {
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
inline std::string area_state(const std::string& db) {
  std::ifstream version(db + "area_version");
  std::stringstream text;
  text << version.rdbuf();
  return area_contents(db) + "version " + text.str();
}

// Runs `rules` as a rules run in a child process, which kills itself at
// step `kill_step` of its commit (-1: never) or is killed by this process
// after `kill_after`. True when it died by SIGKILL.
inline bool killed_rule_run(const std::string& db, const std::string& rules, long kill_step,
                     std::chrono::microseconds kill_after = std::chrono::microseconds(-1)) {
  const pid_t child = fork();
  if (child == 0) {
    // A killed run leaves its captured output behind: in the database's
    // folder, which the test removes.
    setenv("TEST_TMPDIR", (db + "../").c_str(), 1);
    kill_points::kill_at(kill_step);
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
inline std::string reader_refusal(const std::string& db) {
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

// The building's area (way 10) in its own tile, and again with the
// multipolygon's outline in another tile: a commit of either moves the
// area's tags from one tile's entries to the other's.
inline const std::string kHallInPlace = "way(10)->.p; (.p; .p >;)->.o; .o make_area(.p);";
inline const std::string kHallMoved = "way(10)->.p; (rel(20); >;)->.o; .o make_area(.p);";

}  // namespace rule_run_states

#endif
