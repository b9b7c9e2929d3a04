#ifndef TESSEL_TESTS_ELEMENTS_BUILT_DATABASE_H
#define TESSEL_TESTS_ELEMENTS_BUILT_DATABASE_H

// A database made by the test-support builder, opened in a runtime of its
// own, and, for one built from an OSM file, the states that osmium's time
// filter gives for dates of that file.

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "query/resource_manager.h"
#include "storage/timestamp.h"
#include "storage/transaction.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/osm_file_reader.h"
#include "tests/query/runtime_fakes.h"
#include "tests/storage/temp_dir.h"

struct Built_Database {
  // Writes `content` as the database and opens it.
  void write(tessel::db_builder::Database_Content& content) {
    db_dir = dir.file("db/");
    tessel::db_builder::write_database(content, db_dir);
    transaction = std::make_unique<Nonsynced_Transaction>(false, false, db_dir, "");
    rman = std::make_unique<Resource_Manager>(*transaction, nullptr, nullptr, &errors);
  }

  // Reads the OSM file `file` (kept as osm_file) and builds its database.
  void build_from_file(const std::string& file) {
    osm_file = file;
    input = tessel::db_builder::read_osm_file(osm_file);
    auto content = tessel::db_builder::compute_database_content(input);
    write(content);
  }

  // Writes the OSM file text under `name` in the database's folder and
  // builds from it.
  void build_from_text(const std::string& text, const std::string& name) {
    const std::string file = dir.file(name);
    std::ofstream(file) << text;
    build_from_file(file);
  }

  static bool osmium_usable() { return std::system("command -v osmium >/dev/null 2>&1") == 0; }

  // The state of osm_file at `date`, or the newest state for NOW, as
  // osmium's time filter gives it, written to state_file. False when
  // osmium fails.
  bool osmium_time_filter(uint64_t date, std::string& state_file) const {
    state_file = dir.file("state_" + std::to_string(date) + ".osm");
    const std::string when = date == Timestamp::NOW ? "" : " " + Timestamp(date).str();
    const std::string command = "osmium time-filter --overwrite -f osm -o '" + state_file +
                                "' '" + osm_file + "'" + when + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  Temp_Dir dir;
  std::string osm_file;
  std::string db_dir;
  tessel::db_builder::Osm_Data input;
  std::unique_ptr<Nonsynced_Transaction> transaction;
  Recording_Error_Output errors;
  std::unique_ptr<Resource_Manager> rman;
};

#endif
