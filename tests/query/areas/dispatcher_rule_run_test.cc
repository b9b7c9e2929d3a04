// The sample rules run through the stand-in dispatcher: the areas are
// written behind shadow index files, which the dispatcher promotes when the
// run commits; read directly afterwards they answer like a direct run's.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "storage/dispatcher_client.h"
#include "storage/settings.h"
#include "tests/elements/built_database.h"
#include "tests/query/areas/area_requests.h"
#include "tests/query/areas/small_map.h"
#include "tests/storage/dispatcher_standin.h"

namespace {

namespace fs = std::filesystem;

// Every file of the folder with its bytes.
std::map<std::string, std::string> files_of(const std::string& db) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(db)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

// Runs `rules` as a rules run through stand-in dispatchers of the map data
// and of the areas, both on `db`; `area_commands`, where given, receives
// what the area dispatcher was asked.
area_test::Outcome rules_run_through_dispatchers(const std::string& db, const std::string& rules,
                                                 std::vector<std::string>* area_commands) {
  Temp_Dir temp;
  const std::string prefix = temp.file("prefix");
  for (const std::string& dir : {prefix, temp.file("data_work"), temp.file("area_work")})
    mkdir(dir.c_str(), 0700);
  set_installation_prefix(prefix);
  Dispatcher_Standin data(Standin_Paths{prefix, osm_base_settings().shared_name, db, db + "shadow"},
                          "{}", temp.file("data_work"));
  Dispatcher_Standin areas(Standin_Paths{prefix, area_settings().shared_name, db, db + "shadow"},
                           "{}", temp.file("area_work"));
  const area_test::Outcome outcome = area_test::run("", rules, 2);
  if (area_commands) *area_commands = areas.transcript();
  return outcome;
}

void rules_run_through_dispatcher_answers_once_promoted(const std::string& db) {
  {
    std::vector<std::string> commands;
    const area_test::Outcome outcome =
        rules_run_through_dispatchers(db, area_test::sample_rules(), &commands);
    EXPECT_FALSE(outcome.failed) << outcome.errors;
    EXPECT_EQ(outcome.errors, "");
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[2], "103");  // write_commit
  }

  // Nothing is visible under the real names before the dispatcher promotes
  // the shadows; the version file follows the commit.
  EXPECT_FALSE(fs::exists(db + "areas.bin.idx"));
  ASSERT_TRUE(fs::exists(db + "areas.bin.idx.shadow"));
  EXPECT_TRUE(fs::exists(db + "area_version"));
  for (const auto& entry : fs::directory_iterator(db)) {
    const std::string name = entry.path().string();
    if (name.size() > 11 && name.compare(name.size() - 11, 11, ".idx.shadow") == 0)
      fs::rename(name, name.substr(0, name.size() - 7));
  }
  EXPECT_EQ(area_test::run(db, "is_in(10.0005,20.0005);", 1).selected,
            (area_test::Selection{"a2400000010"}));
  EXPECT_EQ(area_test::run(db, "is_in(11.05,21.05);", 1).selected,
            (area_test::Selection{"a3600000020"}));
}

// Also on a database without a data date, as a copy made by --clone is.
TEST(Dispatcher_Rule_Run, writes_shadow_indexes_that_answer_once_promoted) {
  for (const bool dated : {true, false}) {
    SCOPED_TRACE(dated ? "with a data date" : "without a data date");
    Built_Database database;
    database.build_from_text(SMALL_MAP, "map.osm");
    if (!dated) fs::remove(database.db_dir + "osm_base_version");
    rules_run_through_dispatcher_answers_once_promoted(database.db_dir);
  }
}

// A damaged map index refuses a rules run through the dispatcher before
// it writes anything, as in a direct run: it reads the index after making
// and reading areas, which writes them.
TEST(Dispatcher_Rule_Run, refuses_a_damaged_index_before_it_writes) {
  Built_Database database;
  database.build_from_text(SMALL_MAP, "map.osm");
  const std::string db = database.db_dir;
  fs::resize_file(db + "relations.bin.idx", 20);
  const std::map<std::string, std::string> before = files_of(db);

  const area_test::Outcome outcome = rules_run_through_dispatchers(
      db,
      "way(10)->.p; (.p; .p >;)->.o; .o make_area(.p); is_in(10.0005,20.0005)->.x;"
      " rel(20); out count;",
      nullptr);
  EXPECT_TRUE(outcome.failed);
  EXPECT_EQ(outcome.printed, "");
  for (const auto& [name, bytes] : files_of(db)) {
    // The dispatcher's own files, the log that every client of it appends
    // to, and the version the run writes at its start.
    if (name.rfind("shadow", 0) == 0 || name == "transactions.log" ||
        name == "area_version.shadow")
      continue;
    EXPECT_TRUE(before.count(name) && before.at(name) == bytes) << name;
  }
}

}  // namespace
