// Checks the coordinate encoding against an outside reader of real map data:
// its fixed-point node positions must equal what encoding the degrees gives.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "storage/index_types.h"

namespace {

TEST(CoordinateOracle, RealNodePositionsEncodeToTheReadersFixedPoint) {
  const std::string data = std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf";
  // Skips rather than fails when the sample data, or the Python module the dump script needs, is
  // absent.
  if (!std::ifstream(data)) GTEST_SKIP() << "no real data at " << data;
  if (std::system((std::string(TESSEL_SYSTEM_PYTHON) + " -c 'import osmium' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no osmium module for " << TESSEL_SYSTEM_PYTHON;

  // The dump script lies beside this test.
  const std::string here = std::string(TESSEL_SOURCE_DIR) + "/tests/storage";
  const std::string command = std::string(TESSEL_SYSTEM_PYTHON) + " " + here +
                              "/dump_node_locations.py " + data;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);

  long long x = 0, y = 0;
  double lat = 0, lon = 0;
  size_t nodes = 0, mismatches = 0;
  // Each line gives the reader's fixed-point x and y, then latitude and longitude in degrees.
  // Reading stops at the first incomplete line.
  while (std::fscanf(pipe.get(), "%lld %lld %lf %lf", &x, &y, &lat, &lon) == 4) {
    ++nodes;
    // Latitude is compared as y moved by a fixed offset into unsigned range, and longitude as
    // signed x. decode_ulon must return that longitude with its top bit flipped.
    const uint32_t expected_ilat = static_cast<uint32_t>(y + 910000000LL);
    const int32_t expected_ilon = static_cast<int32_t>(x);
    const Quad_Coord coord = encode_coord(lat, lon);
    const bool same = ilat(lat) == expected_ilat && ilon(lon) == expected_ilon &&
                      decode_ilat(coord) == expected_ilat &&
                      decode_ulon(coord) == (static_cast<uint32_t>(expected_ilon) ^ 0x80000000u);
    // Every mismatch is counted, but only the first five are reported.
    if (!same && ++mismatches <= 5)
      ADD_FAILURE() << "node at " << x << " " << y << ": ilat " << ilat(lat) << " ilon " << ilon(lon);
  }
  EXPECT_EQ(mismatches, 0u);
  // This floor makes a dump that stops early fail.
  EXPECT_GT(nodes, 40000u) << "the reader delivered too few nodes";
}

}  // namespace
