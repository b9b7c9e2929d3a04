// The Monaco extract built into a database in a temporary folder, removed
// again when the bench ends. `ready` is false where the extract is missing.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/osm_file_reader.h"

struct Monaco_Database {
  Monaco_Database() {
    char pattern[] = "/tmp/tessel_bench_XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir = std::string(pattern) + "/";
    const std::string extract = std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf";
    struct stat info;
    if (stat(extract.c_str(), &info) != 0) return;
    tessel::db_builder::Osm_Data data = tessel::db_builder::read_osm_file(extract);
    auto content = tessel::db_builder::compute_database_content(data);
    tessel::db_builder::write_database(content, dir);
    ready = true;
  }
  ~Monaco_Database() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
  Monaco_Database(const Monaco_Database&) = delete;
  Monaco_Database& operator=(const Monaco_Database&) = delete;

  std::string dir;
  bool ready = false;
};
