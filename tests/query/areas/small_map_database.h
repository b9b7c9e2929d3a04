#ifndef TESSEL_TESTS_QUERY_AREAS_SMALL_MAP_DATABASE_H
#define TESSEL_TESTS_QUERY_AREAS_SMALL_MAP_DATABASE_H

// A fixture over a database of the small map, from which each test takes
// fresh copies without area files of their own.

#include <gtest/gtest.h>

#include <string>

#include "tests/elements/built_database.h"
#include "tests/query/areas/area_requests.h"
#include "tests/query/areas/small_map.h"

class Small_Map_Database : public ::testing::Test {
 protected:
  void SetUp() override {
    database.build_from_text(SMALL_MAP, "map.osm");
  }
  // The database without area files of its own.
  std::string fresh_copy(const std::string& name) {
    const std::string db = database.dir.file(name + "/");
    area_test::link_database(database.db_dir, db);
    return db;
  }

  Built_Database database;
};

#endif
