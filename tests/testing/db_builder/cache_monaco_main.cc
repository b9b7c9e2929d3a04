// Makes the Monaco database that the test binaries of this build share, as a
// setup test that runs before them, so no test slot waits on the lock while
// another binary builds it. Without the extract there is nothing to make:
// the tests that read it skip.

#include <sys/stat.h>

#include <exception>
#include <iostream>
#include <string>

#include "testing/db_builder/osm_file_reader.h"
#include "tests/testing/db_builder/cached_database.h"

int main() {
  const std::string extract = std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf";
  struct stat info;
  if (stat(extract.c_str(), &info) != 0) {
    std::cout << "no extract at " << extract << "\n";
    return 0;
  }
  try {
    using namespace tessel::db_builder;
    std::cout << cached_database(extract, [&] { return read_osm_file(extract); }) << "\n";
  } catch (const std::exception& error) {
    std::cerr << "cannot make the Monaco database: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
