#ifndef TESSEL_TESTING_DB_BUILDER_OSM_FILE_WRITER_H
#define TESSEL_TESTING_DB_BUILDER_OSM_FILE_WRITER_H

// Writes map data as an OSM file; the format follows the file name
// (".osm", ".osh", ".osm.pbf", ...). Used to make sample and test files.

#include <string>

#include "testing/db_builder/osm_data.h"

namespace tessel::db_builder {

// Elements with several versions or deletions need a history format
// (".osh" or ".osh.pbf"). Overwrites an existing file.
void write_osm_file(const Osm_Data& data, const std::string& path);

}  // namespace tessel::db_builder

#endif
