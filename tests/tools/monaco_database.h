#ifndef TESSEL_TESTS_TOOLS_MONACO_DATABASE_H
#define TESSEL_TESTS_TOOLS_MONACO_DATABASE_H

// The database of the shared Monaco extract for tests that run the query
// program on it: made by the test builder once and kept between runs.

#include <sys/stat.h>

#include <string>

#include "testing/db_builder/osm_file_reader.h"
#include "tests/testing/db_builder/cached_database.h"

inline const std::string& monaco_extract() {
  static const std::string path = std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf";
  return path;
}

// The database directory; empty when the extract is missing, which the
// tests report as a skip.
inline const std::string& monaco_database() {
  static const std::string dir = [] {
    struct stat info;
    if (stat(monaco_extract().c_str(), &info) != 0) return std::string();
    return tessel::db_builder::cached_database(
        monaco_extract(), [] { return tessel::db_builder::read_osm_file(monaco_extract()); });
  }();
  return dir;
}

#endif
