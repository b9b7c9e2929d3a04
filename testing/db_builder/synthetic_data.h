#ifndef TESSEL_TESTING_DB_BUILDER_SYNTHETIC_DATA_H
#define TESSEL_TESTING_DB_BUILDER_SYNTHETIC_DATA_H

// A made-up town of streets, buildings, points of interest, routes and
// multipolygons, the same for the same settings.

#include <cstdint>

#include "testing/db_builder/osm_data.h"

namespace tessel::db_builder {

struct Synthetic_Settings {
  uint64_t nodes = 1000;  // about this many nodes in the first versions
  uint64_t seed = 1;
  // Adds later versions: moved and retagged nodes, changed and deleted
  // ways and relations, and nodes deleted and brought back.
  bool history = false;
};

Osm_Data make_synthetic_data(const Synthetic_Settings& settings);

}  // namespace tessel::db_builder

#endif
