#ifndef TESSEL_TESTS_ELEMENTS_HISTORY_DATABASE_H
#define TESSEL_TESTS_ELEMENTS_HISTORY_DATABASE_H

// A database built from a synthetic history file, with the states that
// osmium's time filter gives for chosen dates of that file.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "storage/timestamp.h"
#include "tests/elements/built_database.h"
#include "testing/db_builder/osm_file_writer.h"
#include "testing/db_builder/packed_dates.h"
#include "testing/db_builder/synthetic_data.h"

struct History_Database : Built_Database {
  explicit History_Database(uint64_t nodes = 600, uint64_t seed = 5) {
    tessel::db_builder::Synthetic_Settings settings;
    settings.nodes = nodes;
    settings.seed = seed;
    settings.history = true;
    const std::string file = dir.file("town.osh");
    tessel::db_builder::write_osm_file(tessel::db_builder::make_synthetic_data(settings), file);
    build_from_file(file);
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
    using namespace tessel::db_builder;
    return packed_date(epoch_seconds(date) - 1);
  }

  // The state at `date` as osmium's time filter gives it; false when
  // osmium is missing (tests then skip).
  bool osmium_state(uint64_t date, tessel::db_builder::Osm_Data& state) const {
    std::string file;
    if (!osmium_usable() || !osmium_time_filter(date, file)) return false;
    state = tessel::db_builder::read_osm_file(file);
    return true;
  }
};

#endif
