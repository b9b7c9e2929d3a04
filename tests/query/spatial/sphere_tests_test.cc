// The distance tests of the around search on small hand-made references:
// beside a long segment, beyond its ends, crossings, degenerate segments
// and radius 0.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "elements/great_circle_distance.h"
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

// A position whose search box is told too large from its size alone is
// compared with every node; the test must never say so of a box that holds
// few enough tiles to register, and should say so of large ones without
// making their ranges.
TEST(Around_Reference, boxes_told_untiled_by_their_size_hold_too_many_tiles) {
  const double lats[] = {-89.99, -60, -10, 0, 43.7, 80, 89.95};
  const double lons[] = {-179.999, 0, 7.4, 179.999};
  size_t told = 0;
  for (double lat : lats)
    for (double lon : lons)
      for (double radius = 1000; radius < 300000; radius *= 1.1) {
        if (!Around_Reference::surely_untiled(lat, lon, radius)) continue;
        ++told;
        EXPECT_GT(Around_Reference::tile_count(Around_Reference::search_tiles(lat, lon, radius)),
                  Around_Reference::kMaxTilesPerPosition)
            << lat << " " << lon << " " << radius;
      }
  EXPECT_GT(told, 500u);
  for (double lat : lats)
    for (double lon : lons)
      for (double radius : {100000.0, 5000000.0, 20000000.0})
        EXPECT_TRUE(Around_Reference::surely_untiled(lat, lon, radius))
            << lat << " " << lon << " " << radius;
}

// A position is tested first by its latitude alone (a stored one before
// the rest of it is decoded), then by its longitude, and only then by its
// distance. It must be inside exactly when its distance to a reference
// position is at most the radius (or it lies on one, for radius 0), and a
// stored position exactly when its decoded latitude and longitude are.
// Tested around each reference across the reach of the radius along the
// meridian and along the parallel, one unit of 1e-7 degrees at a time, and
// at random offsets.
TEST(Around_Reference, positions_are_inside_as_their_distance_says) {
  struct Case {
    const char* what;
    double radius;
    std::vector<Point_Double> points;
    bool line;
  };
  const Case cases[] = {
      {"30 m in Monaco", 30, {{43.7335, 7.4215}}, false},
      {"radius 0", 0, {{43.7335, 7.4215}}, false},
      {"two points apart, 1 m", 1, {{-33.9, 18.4}, {-33.90004, 18.40003}}, false},
      {"beside the north pole", 500, {{89.999, 45}}, false},
      {"at 80 degrees south", 2000, {{-80, -60}}, false},
      {"beside the antimeridian", 200, {{10, 179.9999}}, false},
      {"beyond the tile limit", 300000, {{43.7, 7.4}}, false},
      {"a line", 50, {{43.73, 7.42}, {43.74, 7.43}}, true},
  };
  uint32_t state = 12345;  // xorshift: the same offsets on every run
  auto random_offset = [&state](double reach) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (double(state) / 4294967295.0 * 2.0 - 1.0) * reach;
  };
  for (const Case& c : cases) {
    Around_Reference reference;
    reference.reset(c.radius, nullptr);
    if (c.line)
      reference.add_way(c.points);
    else
      for (const Point_Double& point : c.points) reference.add_coord(point.lat, point.lon);
    size_t inside = 0;
    size_t tested = 0;
    auto expect_same = [&](double lat, double lon) {
      const Quad_Coord stored = encode_coord(lat, lon);
      const double stored_lat = decode_lat(stored);
      const double stored_lon = decode_lon(stored);
      const bool decoded_inside = reference.is_inside(stored_lat, stored_lon);
      EXPECT_EQ(reference.is_inside(stored), decoded_inside)
          << c.what << ": " << stored_lat << ", " << stored_lon;
      // Beyond a pole or the antimeridian a position's tile is not one the
      // reference registers; no stored position lies there.
      if (!c.line && std::fabs(stored_lat) <= 90 && std::fabs(stored_lon) <= 180) {
        bool near = false;
        for (const Point_Double& point : c.points) {
          const double distance = great_circle_dist(point.lat, point.lon, stored_lat, stored_lon);
          near = near || (c.radius > 0 && distance <= c.radius) ||
                 (std::fabs(point.lat - stored_lat) < 1e-07 &&
                  std::fabs(point.lon - stored_lon) < 1e-07);
        }
        EXPECT_EQ(decoded_inside, near) << c.what << ": " << stored_lat << ", " << stored_lon;
      }
      inside += decoded_inside;
      ++tested;
    };
    for (const Point_Double& point : c.points) {
      const double reach = c.radius / 111111.0;
      const double reach_east = reach / std::cos(point.lat * M_PI / 180.0);
      for (int unit = -40; unit <= 40; ++unit) {
        for (double edge : {-reach, reach}) expect_same(point.lat + edge + unit * 1e-7, point.lon);
        for (double edge : {-reach_east, reach_east})
          expect_same(point.lat, point.lon + edge + unit * 1e-7);
      }
      for (int i = 0; i < 2000; ++i)
        expect_same(point.lat + random_offset(2 * reach + 1e-6),
                    point.lon + random_offset(3 * reach_east + 1e-6));
    }
    EXPECT_GT(inside, 0u) << c.what;
    EXPECT_LT(inside, tested) << c.what;
  }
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
