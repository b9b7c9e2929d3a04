#ifndef TESSEL_TESTING_DB_BUILDER_FIXED_POINT_DEGREES_H
#define TESSEL_TESTING_DB_BUILDER_FIXED_POINT_DEGREES_H

// Degrees of the fixed-point latitude and longitude a node version keeps,
// for tests and benchmarks that choose boxes and points from the input.

#include <cstdint>

namespace tessel::db_builder {

inline double lat_of(uint32_t ilat) { return ilat / 10000000.0 - 91.0; }
inline double lon_of(uint32_t ulon) { return int32_t(ulon ^ 0x80000000u) / 10000000.0; }

}  // namespace tessel::db_builder

#endif
