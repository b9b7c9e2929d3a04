#ifndef TESSEL_TESTS_ELEMENTS_HISTORY_DATABASE_H
#define TESSEL_TESTS_ELEMENTS_HISTORY_DATABASE_H

// A database built from a synthetic history file, with the states that
// osmium's time filter gives for chosen dates of that file.

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "query/resource_manager.h"
#include "storage/timestamp.h"
#include "storage/transaction.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/osm_file_reader.h"
#include "testing/db_builder/osm_file_writer.h"
#include "testing/db_builder/synthetic_data.h"
#include "tests/query/runtime_fakes.h"
#include "tests/storage/temp_dir.h"

struct History_Database {
  explicit History_Database(uint64_t nodes = 600, uint64_t seed = 5) {
    tessel::db_builder::Synthetic_Settings settings;
    settings.nodes = nodes;
    settings.seed = seed;
    settings.history = true;
    history_file = dir.file("town.osh");
    tessel::db_builder::write_osm_file(tessel::db_builder::make_synthetic_data(settings),
                                       history_file);
    input = tessel::db_builder::read_osm_file(history_file);
    auto content = tessel::db_builder::compute_database_content(input);
    db_dir = dir.file("db/");
    tessel::db_builder::write_database(content, db_dir);
    transaction = std::make_unique<Nonsynced_Transaction>(false, false, db_dir, "");
    rman = std::make_unique<Resource_Manager>(*transaction, nullptr, nullptr, &errors);
  }

  // Every distinct version date of the file, ascending.
  std::vector<uint64_t> version_dates() const {
    std::set<uint64_t> dates;
    for (const auto& v : input.nodes) dates.insert(v.timestamp);
    for (const auto& v : input.ways) dates.insert(v.timestamp);
    for (const auto& v : input.relations) dates.insert(v.timestamp);
    return std::vector<uint64_t>(dates.begin(), dates.end());
  }

  // The packed date one second before `date`.
  static uint64_t second_before(uint64_t date) {
    const Timestamp t(date);
    std::tm parts{};
    parts.tm_year = int(t.year()) - 1900;
    parts.tm_mon = int(t.month()) - 1;
    parts.tm_mday = int(t.day());
    parts.tm_hour = int(t.hour());
    parts.tm_min = int(t.minute());
    parts.tm_sec = int(t.second());
    const time_t earlier = timegm(&parts) - 1;
    std::tm out{};
    gmtime_r(&earlier, &out);
    return Timestamp::pack(out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour,
                           out.tm_min, out.tm_sec);
  }

  // The state at `date` as osmium's time filter gives it; empty data when
  // osmium is missing (tests then skip).
  bool osmium_state(uint64_t date, tessel::db_builder::Osm_Data& state) const {
    if (std::system("command -v osmium >/dev/null 2>&1") != 0) return false;
    const std::string out = dir.file("state_" + std::to_string(date) + ".osm");
    const std::string command = "osmium time-filter --overwrite -f osm -o '" + out + "' '" +
                                history_file + "' " + Timestamp(date).str() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    state = tessel::db_builder::read_osm_file(out);
    return true;
  }

  Temp_Dir dir;
  std::string history_file;
  std::string db_dir;
  tessel::db_builder::Osm_Data input;
  std::unique_ptr<Nonsynced_Transaction> transaction;
  Recording_Error_Output errors;
  std::unique_ptr<Resource_Manager> rman;
};

#endif
