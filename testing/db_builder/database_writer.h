#ifndef TESSEL_TESTING_DB_BUILDER_DATABASE_WRITER_H
#define TESSEL_TESTING_DB_BUILDER_DATABASE_WRITER_H

// Writes a database directory through the storage layer's own write paths:
// the grouped block update and the id-to-index map files.

#include <string>

#include "testing/db_builder/database_content.h"

namespace tessel::db_builder {

// Writes every file kind into `db_dir` (created when missing; refused when
// it already holds a database). Kinds without records get empty files, since
// readers take a missing data file for an error. Also writes the data
// version file. Throws File_Error or std::runtime_error on failure.
void write_database(Database_Content& content, const std::string& db_dir);

// The directory name with exactly one trailing slash, as the storage layer
// joins names without separators.
std::string directory_prefix(const std::string& db_dir);

}  // namespace tessel::db_builder

#endif
