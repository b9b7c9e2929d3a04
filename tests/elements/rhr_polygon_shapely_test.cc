// Cross-checks rebuilt rings with shapely on random small polygons: rings
// closed, the inside on the left of every ring, no two rings crossing, the
// area equal to the even-odd area of the input, and for simple inputs a
// valid polygon.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "elements/rhr_polygon.h"
#include "tests/storage/temp_dir.h"

namespace {

using Ring = std::vector<Point_Double>;
using Rings = std::vector<Ring>;

// Builds a closed star-shaped ring around (lat, lon) with 3 to 14 corners at evenly spaced angles,
// each at a random 0.3 to 1.0 share of radius. With lon as x and lat as y, rising angles run
// counter-clockwise, and reversing gives the clockwise ring when ccw is false.
Ring random_star(std::mt19937& rng, double lat, double lon, double radius, bool ccw) {
  std::uniform_real_distribution<double> fraction(0.3, 1.0);
  std::uniform_real_distribution<double> phase(0, 1);
  std::uniform_int_distribution<int> corners(3, 14);
  int n = corners(rng);
  // A random phase keeps corners off each other's meridians and parallels.
  double start = phase(rng);
  Ring ring;
  for (int i = 0; i < n; ++i) {
    double angle = 2 * M_PI * (i + start) / n;
    double r = radius * fraction(rng);
    ring.push_back({lat + r * std::sin(angle), lon + r * std::cos(angle)});
  }
  // The closing copy of the first corner goes in before any reversal, so the reversed ring still
  // starts and ends on one point.
  ring.push_back(ring.front());
  if (!ccw) std::reverse(ring.begin(), ring.end());
  return ring;
}

// Builds a closed ring of 4 to 9 corners spread at random over a size by size box. Its edges may
// cross each other, which is why these cases count as not simple.
Ring random_scribble(std::mt19937& rng, double lat, double lon, double size) {
  std::uniform_real_distribution<double> offset(0, size);
  std::uniform_int_distribution<int> corners(4, 9);
  int n = corners(rng);
  Ring ring;
  for (int i = 0; i < n; ++i) ring.push_back({lat + offset(rng), lon + offset(rng)});
  ring.push_back(ring.front());
  return ring;
}

// Writes the rings as a JSON array of arrays of [lat, lon] pairs. %.17g prints enough digits to
// round-trip each double, so the checking script reads the exact coordinates used here.
void write_rings(std::ofstream& out, const Rings& rings) {
  out << "[";
  for (size_t i = 0; i < rings.size(); ++i) {
    out << (i ? "," : "") << "[";
    for (size_t j = 0; j < rings[i].size(); ++j) {
      char buffer[80];
      std::snprintf(buffer, sizeof(buffer), "%s[%.17g,%.17g]", j ? "," : "", rings[i][j].lat,
                    rings[i][j].lon);
      out << buffer;
    }
    out << "]";
  }
  out << "]";
}

TEST(Rhr_Polygon_Shapely, RandomPolygonsAgreeWithShapely) {
  // If importing shapely fails, the test is skipped rather than failed.
  std::string python = TESSEL_SYSTEM_PYTHON;
  if (std::system((python + " -c 'import shapely' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "python3-shapely is not installed";

  Temp_Dir dir;
  std::string cases_file = dir.file("cases.json");
  std::ofstream out(cases_file);
  // The fixed seed makes the 400 cases the same on every run, so a reported problem can be
  // reproduced.
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> lat_dist(-60, 60);
  std::uniform_real_distribution<double> lon_dist(-170, 170);
  std::uniform_real_distribution<double> radius_dist(0.005, 0.3);
  std::bernoulli_distribution coin(0.5);
  out << "[";
  // Cases 0 to 149 are plain stars, 150 to 249 are stars with a small inner star as a hole, and
  // 250 to 399 are scribbles.
  for (int n = 0; n < 400; ++n) {
    double lat = lat_dist(rng), lon = lon_dist(rng), radius = radius_dist(rng);
    Rings input;
    const char* name;
    bool simple = true;
    if (n < 150) {
      name = "star";
      input.push_back(random_star(rng, lat, lon, radius, coin(rng)));
    } else if (n < 250) {
      name = "star with hole";
      input.push_back(random_star(rng, lat, lon, radius, coin(rng)));
      // Every edge of the outer star keeps 0.15 radius from the centre.
      input.push_back(random_star(rng, lat, lon, radius * 0.1, coin(rng)));
    } else {
      name = "scribble";
      simple = false;
      input.push_back(random_scribble(rng, lat, lon, radius));
    }
    // Each case records its name, whether it is simple, the input and the rebuilt rings, for the
    // script to compare.
    Rings output = make_rhr_rings(input);
    out << (n ? ",\n" : "") << "{\"name\":\"" << name << "\",\"simple\":"
        << (simple ? "true" : "false") << ",\"input\":";
    write_rings(out, input);
    out << ",\"output\":";
    write_rings(out, output);
    out << "}";
  }
  out << "]\n";
  out.close();

  std::string report = dir.file("report.txt");
  std::string command = python + " " + TESSEL_SOURCE_DIR +
                        "/tests/elements/rhr_polygon_check.py " + cases_file + " > " + report +
                        " 2>&1";
  // Both the script's stdout and stderr go to the report. The test passes only if the script exits
  // with 0 and its summary names all 400 cases with no problems; otherwise the report text is
  // shown.
  int status = std::system(command.c_str());
  std::ifstream in(report);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("checked 400 cases, 0 problems"), std::string::npos) << text;
}

}  // namespace
