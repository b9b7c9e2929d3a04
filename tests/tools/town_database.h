#ifndef TESSEL_TESTS_TOOLS_TOWN_DATABASE_H
#define TESSEL_TESTS_TOOLS_TOWN_DATABASE_H

// The database of the sample town, built once per build and only read:
// small enough that many rules runs on it stay short under the sanitizers,
// large enough that its areas fill many pages; and the sample area rules.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/db_builder/osm_file_reader.h"
#include "tests/testing/db_builder/cached_database.h"

inline const std::string& town_database() {
  static const std::string dir = [] {
    const std::string source = std::string(TESSEL_SOURCE_DIR) + "/samples/town.osh";
    return tessel::db_builder::cached_database(
        source, [&] { return tessel::db_builder::read_osm_file(source); });
  }();
  return dir;
}

// A folder `db` that reads the town through links and has copies of its own
// of the area files, which a rules run there then writes.
inline void town_with_own_areas(const std::string& db) {
  namespace fs = std::filesystem;
  fs::create_directory(db);
  for (const auto& entry : fs::directory_iterator(town_database())) {
    const std::string name = entry.path().filename().string();
    const std::string target = db + "/" + name;
    if (name.compare(0, 4, "area") == 0)
      fs::copy_file(entry.path(), target);
    else
      fs::create_symlink(entry.path(), target);
  }
}

inline std::string sample_rules() {
  std::ifstream in(std::string(TESSEL_SOURCE_DIR) + "/samples/area_rules.ql");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#endif
