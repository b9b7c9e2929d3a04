#ifndef TESSEL_TESTING_DB_BUILDER_DATABASE_SUMMARY_H
#define TESSEL_TESTING_DB_BUILDER_DATABASE_SUMMARY_H

// What a database directory holds, read back through the storage readers.

#include <cstddef>
#include <string>
#include <vector>

namespace tessel::db_builder {

struct Kind_Summary {
  std::string name;  // file name trunk
  size_t groups = 0;
  size_t records = 0;
};

// One line per file kind of the current data, metadata and history.
std::vector<Kind_Summary> summarize_database(const std::string& db_dir);

}  // namespace tessel::db_builder

#endif
