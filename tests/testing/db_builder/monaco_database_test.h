#ifndef TESSEL_TESTS_TESTING_DB_BUILDER_MONACO_DATABASE_TEST_H
#define TESSEL_TESTS_TESTING_DB_BUILDER_MONACO_DATABASE_TEST_H

// Suites that query the Monaco extract: its database is built once per
// machine (cached by the extract's contents) and opened once per suite; the
// suite skips where the extract is missing.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "storage/transaction.h"
#include "testing/db_builder/osm_file_reader.h"
#include "tests/testing/db_builder/cached_database.h"

class Monaco_Database_Test : public testing::Test {
 protected:
  static const std::string& extract() {
    static const std::string path = std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf";
    return path;
  }
  static void SetUpTestSuite() {
    struct stat info;
    if (dir || stat(extract().c_str(), &info) != 0) return;
    using namespace tessel::db_builder;
    dir = new Cached_Dir{cached_database(extract(), [] { return read_osm_file(extract()); })};
    transaction = new Nonsynced_Transaction(false, false, dir->dir(), "");
  }
  static void TearDownTestSuite() {
    delete transaction;
    delete dir;
    transaction = nullptr;
    dir = nullptr;
  }
  void SetUp() override {
    if (!dir) GTEST_SKIP() << "no extract at " << extract();
  }

  static inline tessel::db_builder::Cached_Dir* dir = nullptr;
  static inline Nonsynced_Transaction* transaction = nullptr;
};

#endif
