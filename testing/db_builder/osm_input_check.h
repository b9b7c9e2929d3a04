#ifndef TESSEL_TESTING_DB_BUILDER_OSM_INPUT_CHECK_H
#define TESSEL_TESTING_DB_BUILDER_OSM_INPUT_CHECK_H

// Checks an OSM file before the map library reads it. The library trusts
// parts of its input: it walks tag lists by their zero bytes, so a PBF string
// with a zero byte inside sends it past the end of its buffer, and it scales
// and adds up numbers (PBF coordinates, deltas and timestamps, XML
// coordinates with an exponent) without looking for overflow. Such input is
// refused here with Input_Error.

#include <string>

namespace tessel::db_builder {

// PBF files (name ending in ".pbf") and uncompressed XML files; other files
// are left to the library.
void check_osm_input(const std::string& path);

}  // namespace tessel::db_builder

#endif
