#ifndef TESSEL_TESTING_DB_BUILDER_OSM_FILE_READER_H
#define TESSEL_TESTING_DB_BUILDER_OSM_FILE_READER_H

// Reads an OSM XML, PBF or history file (format from the file name).

#include <stdexcept>
#include <string>

#include "testing/db_builder/osm_data.h"

namespace tessel::db_builder {

class Input_Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws Input_Error for unreadable or malformed input, and for elements
// the database cannot hold (negative ids, way ids beyond 32 bits).
Osm_Data read_osm_file(const std::string& path);

}  // namespace tessel::db_builder

#endif
