#ifndef TESSEL_TESTS_TOOLS_TOWN_DATABASE_H
#define TESSEL_TESTS_TOOLS_TOWN_DATABASE_H

// The database of the sample town, with its short history: made by the test
// builder once and kept between runs. It holds no areas; it must only be
// read.

#include <fstream>
#include <iterator>
#include <string>

#include "testing/db_builder/osm_file_reader.h"
#include "tests/testing/db_builder/cached_database.h"

inline const std::string& town_source() {
  static const std::string path = std::string(TESSEL_SOURCE_DIR) + "/samples/town.osh";
  return path;
}

inline const std::string& town_database() {
  static const std::string dir = tessel::db_builder::cached_database(
      town_source(), [] { return tessel::db_builder::read_osm_file(town_source()); });
  return dir;
}

// The rules that make the town's areas (a rules run, --rules).
inline std::string sample_area_rules() {
  std::ifstream in(std::string(TESSEL_SOURCE_DIR) + "/samples/area_rules.ql");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#endif
