// The distance tests of the around search on small hand-made references:
// beside a long segment, beyond its ends, crossings, degenerate segments
// and radius 0.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "query/spatial/around_reference.h"
#include "query/spatial/sphere_vectors.h"

namespace {

TEST(Sphere_Vectors, crossings) {
  struct Case {
    const char* what;
    double a[4];
    double b[4];
    bool crosses;
  };
  const Case cases[] = {
      {"a plain cross", {0, 0, 0, 2}, {-1, 1, 1, 1}, true},
      {"apart", {0, 0, 0, 2}, {-1, 3, 1, 3}, false},
      {"on one great circle, overlapping", {0, 0, 0, 2}, {0, 1, 0, 3}, false},
      {"a segment whose ends coincide", {0, 1, 0, 1}, {-1, 1, 1, 1}, false},
      {"the great circles meet beyond the arcs", {0, 0, 0, 2}, {1, 5, 2, 5}, false},
      {"across the antimeridian", {0, 179, 0, -179}, {-1, 180, 1, 180}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(intersect(c.a[0], c.a[1], c.a[2], c.a[3], c.b[0], c.b[1], c.b[2], c.b[3]),
              c.crosses)
        << c.what;
}

TEST(Sphere_Vectors, line_distance_is_from_the_great_circle) {
  // One degree off the equator: a ninetieth of a quarter circle of 10,000 km.
  EXPECT_NEAR(great_circle_line_dist(0, 0, 0, 1, 1, 50), 10000000.0 / 90, 1e-6);
  EXPECT_TRUE(std::isnan(great_circle_line_dist(0, 1, 0, 1, 1, 1)));
}

TEST(Around_Reference, point_and_segment_tests) {
  Around_Reference line;
  line.reset(1000, nullptr);
  line.add_way(std::vector<Point_Double>{{0, 0}, {0, 1}});
  struct Case {
    const char* what;
    double lat, lon;
    bool inside;
  };
  const Case cases[] = {
      {"beside the middle of a long segment", 0.008, 0.5, true},
      {"too far beside it", 0.0095, 0.5, false},
      {"beyond an end, within the radius", 0, 1.0085, true},
      {"beyond an end, outside the radius", 0, 1.0095, false},
      {"on the great circle far beyond the end", 0, 3, false},
  };
  for (const Case& c : cases) EXPECT_EQ(line.is_inside(c.lat, c.lon), c.inside) << c.what;

  // A way crossing the reference line with all its vertices far away.
  const std::vector<Quad_Coord> crossing = {encode_coord(-1.0, 0.3), encode_coord(1.0, 0.3)};
  EXPECT_TRUE(line.is_inside(crossing));
  const std::vector<Quad_Coord> apart = {encode_coord(-1.0, 3.0), encode_coord(1.0, 3.0)};
  EXPECT_FALSE(line.is_inside(apart));
  EXPECT_FALSE(line.is_inside(std::vector<Quad_Coord>()));
}

TEST(Around_Reference, radius_zero_and_positions_beyond_the_tile_limit) {
  Around_Reference point;
  point.reset(0, nullptr);
  point.add_coord(50, 7);
  EXPECT_TRUE(point.is_inside(50, 7));
  EXPECT_TRUE(point.is_inside(50.00000005, 7));
  EXPECT_FALSE(point.is_inside(50.000001, 7));

  int health_checks = 0;
  Around_Reference wide;
  wide.reset(200000, [&health_checks] { ++health_checks; });
  wide.add_coord(89.5, 0);
  wide.add_coord(10, 7);
  EXPECT_EQ(wide.untiled_positions(), 2u);
  EXPECT_EQ(wide.registered_tiles(), 0u);
  EXPECT_TRUE(wide.is_inside(89.9, 180));
  EXPECT_TRUE(wide.is_inside(11.5, 7.5));
  EXPECT_FALSE(wide.is_inside(12, 7));

  // Many positions registered tile by tile pass the health check on the way.
  Around_Reference many;
  many.reset(3000, [&health_checks] { ++health_checks; });
  for (int i = 0; i < 1000; ++i) many.add_coord(40 + i * 0.001, 7);
  EXPECT_EQ(many.untiled_positions(), 0u);
  EXPECT_GT(health_checks, 0);
}

// A large radius leaves every reference position untiled, so each tested
// position is compared with all of them: making the reference and testing
// against it run the health check as they go, not only tile registrations.
TEST(Around_Reference, large_radii_pass_the_health_check_while_they_work) {
  struct Case {
    const char* what;
    int positions;
    int tests;
  };
  const Case cases[] = {{"widening many positions", 150, 0},
                        {"testing far positions against many", 150, 1000}};
  for (const Case& c : cases) {
    int health_checks = 0;
    Around_Reference wide;
    wide.reset(300000, [&health_checks] { ++health_checks; });
    for (int i = 0; i < c.positions; ++i) wide.add_coord(43.7 + i * 0.0001, 7.4);
    const int while_made = health_checks;
    for (int i = 0; i < c.tests; ++i) EXPECT_FALSE(wide.is_inside(-43.7, 7.4 + i * 0.0001));
    EXPECT_EQ(wide.registered_tiles(), 0u) << c.what;
    EXPECT_GT(c.tests ? health_checks - while_made : while_made, 0) << c.what;
  }
}

}  // namespace
