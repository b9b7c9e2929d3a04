// Great-circle distance and the length of each kind of geometry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "elements/geometry_classes.h"
#include "elements/geometry_length.h"
#include "elements/great_circle_distance.h"
#include "tests/storage/temp_dir.h"

namespace {

// The same latitude and longitude that a placeholder slot reports; a partial way treats this point
// as a gap.
const Point_Double gap{100, 200};

TEST(GreatCircleDist, ExactValues) {
  const struct {
    double lat1, lon1, lat2, lon2, meters;
  } cases[] = {
      {0, 0, 0, 1, 111111.11111110002},
      {0, 0, 1, 0, 111111.11111110002},
      {0, 0, 0, 180, 20000000},
      {0, 0, 0, 90, 10000000},
      {0, 0, 0, 1e-7, 0},
      {47.5, 8.25, 47.5, 8.25, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(great_circle_dist(c.lat1, c.lon1, c.lat2, c.lon2), c.meters)
        << c.lat1 << "," << c.lon1 << " " << c.lat2 << "," << c.lon2;
  EXPECT_NEAR(great_circle_dist(0, 0, 0, 1e-6), 0.0949, 0.0001);
}

TEST(GreatCircleDist, AntipodalPairsAreHalfACircle) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> lat(-90, 90);
  // Longitudes are drawn from [-180, 0] so that b + 180 stays within [0, 180]. Each pair (a, b)
  // and (-a, b + 180) is antipodal, must not give NaN and must lie within 1 m of half the circle.
  std::uniform_real_distribution<double> lon(-180, 0);
  for (int i = 0; i < 2000; ++i) {
    const double a = lat(rng);
    const double b = lon(rng);
    const double d = great_circle_dist(a, b, -a, b + 180);
    ASSERT_FALSE(std::isnan(d)) << a << "," << b;
    EXPECT_NEAR(d, 20000000, 1) << a << "," << b;
  }
}

TEST(GreatCircleDist, MatchesTheHaversineFormula) {
  // 20,000,000 / pi, the radius at which half a circle measures exactly 20,000,000 m.
  const double radius = 6366197.7236758135;
  const double k = std::acos(-1.0) / 180;
  std::mt19937 rng(11);
  // Latitudes stop at ±89. The tolerance is relative (1e-6) plus 1 mm, so very short pairs are not
  // held to a relative bound.
  std::uniform_real_distribution<double> lat(-89, 89);
  std::uniform_real_distribution<double> lon(-180, 180);
  for (int i = 0; i < 1000; ++i) {
    const double a = lat(rng), b = lon(rng), c = lat(rng), d = lon(rng);
    const double h = std::pow(std::sin((c - a) * k / 2), 2) +
                     std::cos(a * k) * std::cos(c * k) * std::pow(std::sin((d - b) * k / 2), 2);
    const double expected = 2 * radius * std::asin(std::sqrt(h));
    EXPECT_NEAR(great_circle_dist(a, b, c, d), expected, 1e-6 * expected + 1e-3);
  }
}

// Builds a sphere of the same radius in pyproj. Each input line is lat1 lon1 lat2 lon2, passed to
// inv as longitude first, and the third value returned, the distance, is printed with repr to keep
// full precision.
const char* const pyproj_script = R"(
import sys
from pyproj import Geod
r = 6366197.7236758135
geod = Geod(a=r, b=r)
for line in sys.stdin:
    lat1, lon1, lat2, lon2 = map(float, line.split())
    print(repr(geod.inv(lon1, lat1, lon2, lat2)[2]))
)";

TEST(GreatCircleDist, MatchesPyproj) {
  // Skips the test when the configured system interpreter cannot import pyproj.
  if (std::system(
          (std::string(TESSEL_SYSTEM_PYTHON) + " -c 'import pyproj' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no pyproj for " << TESSEL_SYSTEM_PYTHON;
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> lat(-89.9, 89.9);
  std::uniform_real_distribution<double> lon(-180, 180);
  std::uniform_real_distribution<double> near(-0.01, 0.01);
  std::vector<std::vector<double>> pairs;
  std::ostringstream input;
  input.precision(17);
  // Every even pair is close, within 0.01 degrees, with its latitude clamped to [-90, 90];
  // precision 17 lets each double be read back exactly.
  for (int i = 0; i < 1000; ++i) {
    const double a = lat(rng), b = lon(rng);
    const bool close = i % 2 == 0;
    const double c = close ? std::max(-90.0, std::min(90.0, a + near(rng))) : lat(rng);
    const double d = close ? b + near(rng) : lon(rng);
    pairs.push_back({a, b, c, d});
    input << a << ' ' << b << ' ' << c << ' ' << d << '\n';
  }
  Temp_Dir dir;
  std::ofstream(dir.file("dist.py")) << pyproj_script;
  std::ofstream(dir.file("pairs.txt")) << input.str();
  const std::string command =
      std::string(TESSEL_SYSTEM_PYTHON) + " " + dir.file("dist.py") + " < " + dir.file("pairs.txt");
  // The pipe is closed with pclose when it goes out of scope; the script prints one line for each
  // input pair, in order.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, got);
  std::istringstream lines(out);
  const double radius = 6366197.7236758135;
  for (const auto& p : pairs) {
    double expected = -1;
    ASSERT_TRUE(lines >> expected);
    // The cosine formula loses digits for very short and nearly
    // antipodal distances: a few units in the last place of the cosine.
    const double half = radius * std::acos(-1.0);
    // For example, radius squared times 1e-15 is about 0.04 m²: 1000 m from either end of the half
    // circle this gives 4e-5 m, and the max with 1 caps it at about 0.04 m for the shortest
    // distances.
    const double rounding =
        radius * radius * 1e-15 / std::max(1.0, std::min(expected, half - expected));
    EXPECT_NEAR(great_circle_dist(p[0], p[1], p[2], p[3]), expected, 1e-9 * expected + rounding)
        << p[0] << "," << p[1] << " " << p[2] << "," << p[3];
  }
}

// Wraps a list of points, gap points included, in a Partial_Way_Geometry.
std::unique_ptr<Opaque_Geometry> partial_way(const std::vector<Point_Double>& points) {
  return std::make_unique<Partial_Way_Geometry>(points);
}

TEST(Length, PerGeometry) {
  const double degree = 111111.11111110002;
  const Point_Double a{0, 0}, b{0, 1}, c{0, 3};
  auto compound = std::make_unique<Compound_Geometry>();
  compound->add_component(std::make_unique<Point_Geometry>(5, 5));
  compound->add_component(std::make_unique<Linestring_Geometry>(std::vector<Point_Double>{a, b}));
  // Members: a way a–b (one degree), the point c, then a way a, placeholder, b. The placeholder
  // breaks the second way, so it adds nothing.
  auto relation = std::make_unique<Partial_Relation_Geometry>();
  relation->start_way();
  relation->add_way_point(a);
  relation->add_way_point(b);
  relation->add_point(c);
  relation->start_way();
  relation->add_way_point(a);
  relation->add_way_placeholder();
  relation->add_way_point(b);

  const struct {
    const char* name;
    std::unique_ptr<Opaque_Geometry> geometry;
    double meters;
  } cases[] = {
      {"line", std::make_unique<Linestring_Geometry>(std::vector<Point_Double>{a, b, a}),
       2 * degree},
      {"one-point line", std::make_unique<Linestring_Geometry>(std::vector<Point_Double>{a}), 0},
      {"partial way with a gap", partial_way({a, gap, b}), 0},
      {"partial way ending in a gap", partial_way({a, b, gap}), degree},
      {"partial way of two runs", partial_way({a, b, gap, b, a}), 2 * degree},
      {"point and line", std::move(compound), degree},
      {"partial relation", std::move(relation), degree},
      {"point", std::make_unique<Point_Geometry>(1, 1), 0},
      {"box", std::make_unique<Bbox_Geometry>(0, 0, 1, 1), 0},
      {"free polygon",
       std::make_unique<Free_Polygon_Geometry>(std::vector<std::vector<Point_Double>>{{a, b, c}}),
       0},
      {"rebuilt polygon",
       std::make_unique<RHR_Polygon_Geometry>(std::vector<std::vector<Point_Double>>{{a, b, c, a}}),
       0},
      {"null", std::make_unique<Null_Geometry>(), 0},
  };
  for (const auto& k : cases) EXPECT_EQ(length(*k.geometry), k.meters) << k.name;
}

}  // namespace
