#include "elements/rhr_polygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "elements/great_circle_interpolation.h"
#include "elements/polygon_geometries.h"
#include "elements/rhr_cells.h"
#include "elements/rhr_ring_assembly.h"

namespace {

using Ring = std::vector<Point_Double>;
using Rings = std::vector<Ring>;

const double step = 0.0065536;

// Twice the signed area in degrees: positive for counter-clockwise rings.
double signed_area(const Ring& ring) {
  double sum = 0;
  for (size_t i = 1; i < ring.size(); ++i)
    sum += ring[i - 1].lon * ring[i].lat - ring[i].lon * ring[i - 1].lat;
  return sum;
}

bool closed(const Ring& ring) {
  return ring.size() >= 4 && ring.front().lat == ring.back().lat &&
         ring.front().lon == ring.back().lon;
}

Ring square(double south, double west, double side, bool counter_clockwise) {
  Ring ring{{south, west}, {south, west + side}, {south + side, west + side},
            {south + side, west}, {south, west}};
  if (!counter_clockwise) std::reverse(ring.begin(), ring.end());
  return ring;
}

bool has_point_near(const Ring& ring, double lat, double lon) {
  for (const auto& point : ring)
    if (std::fabs(point.lat - lat) < 1e-9 && std::fabs(point.lon - lon) < 1e-9) return true;
  return false;
}

// --- densification ---------------------------------------------------------

TEST(Interpolate_Segment, EquatorGetsEvenInnerPoints) {
  Ring out;
  interpolate_segment(0, 0, 0, 0.02, out);
  ASSERT_EQ(out.size(), 4u);
  const double expected[] = {0.005, 0.01, 0.015, 0.02};
  for (int i = 0; i < 4; ++i) {
    // The segment's angle comes from acos of a cosine close to 1.
    EXPECT_NEAR(out[i].lon, expected[i], 1e-10);
    EXPECT_NEAR(out[i].lat, 0, 1e-15);
  }
}

TEST(Interpolate_Segment, CloseEndsAreJoinedDirectly) {
  Ring out;
  interpolate_segment(10, 20, 10.006, 20.0065, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].lat, 10.006);
  EXPECT_EQ(out[0].lon, 20.0065);
}

TEST(Interpolate_Segment, OppositeMeridiansRunOverTheNearerPole) {
  for (double sign : {1.0, -1.0}) {
    Ring out;
    interpolate_segment(sign * 80, 10, sign * 70, -170, out);
    double pole = sign * 90;
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().lat, sign * 70);
    EXPECT_EQ(out.back().lon, -170);
    bool at_pole = false;
    double previous_lat = sign * 80;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
      const auto& point = out[i];
      if (point.lat == pole) at_pole = true;
      if (!at_pole) {
        EXPECT_EQ(point.lon, 10);  // up the start meridian
      }
      EXPECT_LT(std::fabs(point.lat - previous_lat), step);
      previous_lat = point.lat;
    }
    EXPECT_TRUE(at_pole);
  }
}

// Unit vector of a position.
void to_vector(const Point_Double& p, double v[3]) {
  double rad = M_PI / 180;
  v[0] = std::cos(p.lat * rad) * std::cos(p.lon * rad);
  v[1] = std::cos(p.lat * rad) * std::sin(p.lon * rad);
  v[2] = std::sin(p.lat * rad);
}

TEST(Interpolate_Segment, PointsStayOnTheGreatCircleAndWithinOneCellStep) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> lat_dist(-70, 70);
  std::uniform_real_distribution<double> lon_dist(-180, 180);
  std::uniform_real_distribution<double> delta(-3, 3);
  for (int round = 0; round < 200; ++round) {
    Point_Double a{lat_dist(rng), lon_dist(rng)};
    Point_Double b{std::max(-80.0, std::min(80.0, a.lat + delta(rng))), a.lon + delta(rng)};
    if (b.lon > 180) b.lon -= 360;
    if (b.lon < -180) b.lon += 360;
    Ring out;
    interpolate_segment(a.lat, a.lon, b.lat, b.lon, out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().lat, b.lat);
    double va[3], vb[3];
    to_vector(a, va);
    to_vector(b, vb);
    double normal[3] = {va[1] * vb[2] - va[2] * vb[1], va[2] * vb[0] - va[0] * vb[2],
                        va[0] * vb[1] - va[1] * vb[0]};
    double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    Point_Double previous = a;
    for (const auto& point : out) {
      double v[3];
      to_vector(point, v);
      double off = (v[0] * normal[0] + v[1] * normal[1] + v[2] * normal[2]) / length;
      EXPECT_LT(std::fabs(off), 1e-12) << round;
      EXPECT_LT(std::fabs(point.lat - previous.lat), step) << round;
      double dlon = std::fabs(point.lon - previous.lon);
      EXPECT_LT(std::min(dlon, 360 - dlon), step) << round;
      previous = point;
    }
  }
}

// The window near the latitude extreme must not depend on the hemisphere:
// a segment and its mirror image south of the equator get the same number
// of points, and neither runs into millions.
TEST(Interpolate_Segment, NearPolarSegmentsGetTheSameBudgetInBothHemispheres) {
  struct Case {
    double lat;
    double lon2;
    size_t budget;
  };
  // The last two pass within 0.001 degrees of the pole and go over it.
  for (const Case& c : {Case{80, 179, 250000}, Case{60, 120, 50000}, Case{89, 179.9, 100000},
                        Case{89.99, 179.999, 100000}}) {
    Ring north, south;
    interpolate_segment(c.lat, 0, c.lat, c.lon2, north);
    interpolate_segment(-c.lat, 0, -c.lat, c.lon2, south);
    EXPECT_LT(north.size(), c.budget) << c.lat;
    EXPECT_EQ(north.size(), south.size()) << c.lat;
    for (size_t i = 0; i < north.size() && i < south.size(); ++i) {
      ASSERT_NEAR(north[i].lat, -south[i].lat, 1e-9);
      ASSERT_NEAR(north[i].lon, south[i].lon, 1e-9);
    }
  }
}

// --- ring rebuilding --------------------------------------------------------

TEST(Interpolate_Segment, GreatCircleNextToThePoleRunsOverIt) {
  Ring out;
  interpolate_segment(89.99, 0, 89.99, 179.999, out);
  bool at_pole = false;
  for (const auto& point : out) at_pole |= point.lat == 90;
  EXPECT_TRUE(at_pole);
  EXPECT_LT(out.size(), 100000u);
}

// A ring along a parallel next to the pole: its edges pass the pole at a
// few metres, and the cells there hold thousands of pieces each.
TEST(Make_Rhr_Rings, RingNextToThePoleStaysTractable) {
  for (double lat : {89.9999, -89.9999}) {
    Rings rings = make_rhr_rings({{{lat, 0}, {lat, 120}, {lat, -120}, {lat, 0}}});
    EXPECT_FALSE(rings.empty()) << lat;
    for (const auto& ring : rings) EXPECT_TRUE(closed(ring));
  }
}

// Rings whose edges span the globe, the shortest from a fuzz input of 41
// bytes (two positions far apart at 85 degrees, and their ring closed): the
// interpolation refines such edges far below a cell, and the rebuild used to
// keep every point, several times what the cells they cross need. Each edge
// crosses at most its longitude span plus its latitude span plus the way to
// the pole and back in cells; the rebuild keeps at most two points per cell,
// and a few more where it splits crossings.
TEST(Make_Rhr_Rings, EdgesSpanningTheGlobeKeepTwoPointsPerCellAtMost) {
  struct Case {
    const char* name;
    Ring ring;
    size_t expected_rings;
  };
  const Case cases[] = {
      {"there and back past the pole", {{85, -179}, {85, 0}, {85, -179}}, 0},
      {"triangle past the pole", {{85, -179}, {85, 0}, {60, 90}, {85, -179}}, 1},
      {"round both poles", {{80, -90}, {80, 89}, {-80, 90}, {-80, -89}, {80, -90}}, 1},
  };
  for (const Case& c : cases) {
    double cells = 0;
    for (size_t i = 1; i < c.ring.size(); ++i) {
      const Point_Double& a = c.ring[i - 1];
      const Point_Double& b = c.ring[i];
      const double lon_span = std::min(std::fabs(a.lon - b.lon), 360 - std::fabs(a.lon - b.lon));
      const double to_pole = 90 - std::max(std::fabs(a.lat), std::fabs(b.lat));
      cells += (lon_span + std::fabs(a.lat - b.lat) + 2 * to_pole) / step;
    }
    const Rings rings = make_rhr_rings({c.ring});
    size_t points = 0;
    for (const auto& ring : rings) {
      EXPECT_TRUE(closed(ring)) << c.name;
      points += ring.size();
    }
    EXPECT_EQ(rings.size(), c.expected_rings) << c.name;
    EXPECT_LT(points, 2 * cells + 100) << c.name;
  }
}

// Found by fuzzing: a meridian leaving the pole has its latitude extreme at
// the pole itself, which used to shrink the step to 1e-9 degrees.
TEST(Interpolate_Segment, MeridianFromThePoleStaysSmall) {
  Ring out;
  interpolate_segment(90, -8.898620605, 76.377258301, -8.898620605, out);
  EXPECT_LT(out.size(), 3000u);
  EXPECT_EQ(out.back().lat, 76.377258301);
  for (const auto& point : out) EXPECT_EQ(point.lon, -8.898620605);
  EXPECT_TRUE(make_rhr_rings({{{90, -8.9}, {76.4, -8.9}, {90, -8.9}}}).empty());
}

TEST(Make_Rhr_Rings, NoRingsGiveNoRings) {
  EXPECT_TRUE(make_rhr_rings({}).empty());
  EXPECT_TRUE(make_rhr_rings({{}}).empty());
}

TEST(Make_Rhr_Rings, OuterRingsRunCounterClockwise) {
  for (bool ccw : {true, false}) {
    for (Point_Double corner : {Point_Double{10, 20}, Point_Double{-45.3, -120.7},
                                Point_Double{0.001, 179.9}, Point_Double{60, -179.99}}) {
      Rings rings = make_rhr_rings({square(corner.lat, corner.lon, 0.05, ccw)});
      ASSERT_EQ(rings.size(), 1u) << corner.lat << " " << corner.lon << " " << ccw;
      EXPECT_TRUE(closed(rings[0]));
      EXPECT_GT(signed_area(rings[0]), 0) << corner.lat << " " << corner.lon << " " << ccw;
      EXPECT_NEAR(signed_area(rings[0]) / 2, 0.0025, 1e-6);
      for (double lat : {corner.lat, corner.lat + 0.05})
        for (double lon : {corner.lon, corner.lon + 0.05})
          EXPECT_TRUE(has_point_near(rings[0], lat, lon));
    }
  }
}

TEST(Make_Rhr_Rings, CounterClockwiseRingKeepsItsOrder) {
  Ring input{{10, 20}, {10, 20.004}, {10.004, 20.004}, {10.004, 20}, {10, 20}};
  Rings rings = make_rhr_rings({input});
  ASSERT_EQ(rings.size(), 1u);
  ASSERT_EQ(rings[0].size(), 5u);
  // Same cyclic order as given.
  size_t start = 0;
  while (start < 4 && !(rings[0][start].lat == 10 && rings[0][start].lon == 20)) ++start;
  ASSERT_LT(start, 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rings[0][(start + i) % 4].lat, input[i].lat);
    EXPECT_EQ(rings[0][(start + i) % 4].lon, input[i].lon);
  }
}

TEST(Make_Rhr_Rings, HolesRunClockwise) {
  for (bool outer_ccw : {true, false}) {
    for (bool hole_ccw : {true, false}) {
      Rings rings = make_rhr_rings(
          {square(10, 20, 0.1, outer_ccw), square(10.03, 20.03, 0.04, hole_ccw)});
      ASSERT_EQ(rings.size(), 2u);
      double a0 = signed_area(rings[0]), a1 = signed_area(rings[1]);
      double outer = std::fabs(a0) > std::fabs(a1) ? a0 : a1;
      double hole = std::fabs(a0) > std::fabs(a1) ? a1 : a0;
      EXPECT_GT(outer, 0);
      EXPECT_LT(hole, 0);
      EXPECT_NEAR((outer + hole) / 2, 0.01 - 0.0016, 1e-6);
    }
  }
}

// Ends meeting at a crossing pair up with their neighbours in direction,
// counted from the south through west: lobes west and east of the crossing
// come out as two rings. The diagonals are great circles, so they meet a
// little off the planar crossing.
TEST(Make_Rhr_Rings, BowTieBecomesTwoCounterClockwiseRings) {
  Ring bow{{10, 20}, {10.1, 20.1}, {10, 20.1}, {10.1, 20}, {10, 20}};
  Rings rings = make_rhr_rings({bow});
  ASSERT_EQ(rings.size(), 2u);
  for (const auto& ring : rings) {
    EXPECT_TRUE(closed(ring));
    EXPECT_GT(signed_area(ring), 0);
    EXPECT_NEAR(signed_area(ring) / 2, 0.0025, 1e-5);
    bool has_crossing = false;
    for (const auto& point : ring)
      has_crossing |= std::fabs(point.lat - 10.05) < 1e-4 && std::fabs(point.lon - 20.05) < 1e-4;
    EXPECT_TRUE(has_crossing);
  }
}

// The same bow-tie walked the other way round. Its west ring starts going
// north along a meridian, and its second point lies on the meridian of the
// lower end of the other diagonal's last piece, whose crossing of the
// cell's south edge lies east of the point and must not count.
TEST(Make_Rhr_Rings, BowTieWalkedBackwardsBecomesTwoCounterClockwiseRings) {
  Ring bow{{10, 20}, {10.1, 20.1}, {10, 20.1}, {10.1, 20}, {10, 20}};
  std::reverse(bow.begin(), bow.end());
  Rings rings = make_rhr_rings({bow});
  ASSERT_EQ(rings.size(), 2u);
  for (const auto& ring : rings) EXPECT_GT(signed_area(ring), 0);
}

// Lobes south and north of the crossing stay one ring that touches itself.
TEST(Make_Rhr_Rings, BowTieWithLobesNorthAndSouthKeepsBothLobes) {
  for (bool reversed : {false, true}) {
    Ring bow{{10, 20}, {10, 20.1}, {10.1, 20}, {10.1, 20.1}, {10, 20}};
    if (reversed) std::reverse(bow.begin(), bow.end());
    Rings rings = make_rhr_rings({bow});
    ASSERT_FALSE(rings.empty());
    double area = 0;
    for (const auto& ring : rings) {
      EXPECT_TRUE(closed(ring));
      EXPECT_GT(signed_area(ring), 0);
      area += signed_area(ring) / 2;
    }
    EXPECT_NEAR(area, 0.005, 1e-6);
  }
}

// The second point of this ring lies in a cell whose list also holds the
// ring's last piece, which runs from the cell below to the cell to the west
// without entering it. That piece crosses the point's meridian below the
// cell; counted as a crossing, it turned the ring clockwise.
TEST(Make_Rhr_Rings, PiecesListedInACellTheyMissDoNotTurnTheRing) {
  Ring star{{22.934952306590503, -50.84653824424931}, {23.03160185395709, -50.745948419733544},
            {23.012474880091787, -50.87658877780953}, {23.03887112357385, -50.917480717872834},
            {23.108730683636455, -50.996004191945815}, {23.016909797244136, -51.022609629719355},
            {22.96693767006701, -51.05986846755536},   {22.904649901667693, -51.05304043629529},
            {22.816475640459917, -51.06383125745164},  {22.8316898274756, -50.96926103938974},
            {22.69888470332137, -50.9014349501616},    {22.857371568545386, -50.87654862972373},
            {22.83092757747932, -50.731896184964775},  {22.934952306590503, -50.84653824424931}};
  for (bool reversed : {false, true}) {
    if (reversed) std::reverse(star.begin(), star.end());
    Rings rings = make_rhr_rings({star});
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_GT(signed_area(rings[0]), 0) << reversed;
  }
}

TEST(Rhr_Polygon_Geometry, RebuildsTheRingsOfAFreePolygon) {
  Free_Polygon_Geometry free;
  free.add_linestring(square(10, 20, 0.05, false));
  free.add_linestring(square(10.01, 20.01, 0.01, true));
  RHR_Polygon_Geometry rebuilt(free);
  const Rings* rings = rebuilt.get_multiline_geometry();
  ASSERT_NE(rings, nullptr);
  ASSERT_EQ(rings->size(), 2u);
  EXPECT_GT(signed_area((*rings)[0]), 0);
  EXPECT_LT(signed_area((*rings)[1]), 0);
  EXPECT_NEAR(rebuilt.south(), 10, 1e-9);
  // The northern edge follows its great circle, slightly north of the parallel.
  EXPECT_NEAR(rebuilt.north(), 10.05, 1e-5);
  // A box inside the polygon but off its rings is relevant through its centre.
  EXPECT_TRUE(rebuilt.relevant_to_bbox({10.03, 20.03, 10.04, 20.04}));
  EXPECT_FALSE(rebuilt.relevant_to_bbox({10.012, 20.012, 10.018, 20.018}));  // in the hole
}

TEST(Make_Rhr_Rings, SpikeIsRemoved) {
  // The vertex (10.05, 20.2) is reached and left along the same line.
  Ring spiky{{10, 20}, {10, 20.1}, {10.05, 20.1}, {10.05, 20.2}, {10.05, 20.1},
             {10.1, 20.1}, {10.1, 20}, {10, 20}};
  Rings rings = make_rhr_rings({spiky});
  ASSERT_EQ(rings.size(), 1u);
  for (const auto& point : rings[0]) EXPECT_LE(point.lon, 20.1 + 1e-12);
  EXPECT_NEAR(signed_area(rings[0]) / 2, 0.01, 1e-6);
}

TEST(Make_Rhr_Rings, TwoPointRingVanishes) {
  EXPECT_TRUE(make_rhr_rings({{{10, 20}, {10.001, 20.002}, {10, 20}}}).empty());
  EXPECT_TRUE(make_rhr_rings({{{10, 20}, {10, 20}}}).empty());
}

TEST(Make_Rhr_Rings, OutsideTheWorldIsLeftOut) {
  Ring with_placeholder = square(10, 20, 0.05, true);
  with_placeholder.insert(with_placeholder.begin() + 2, Point_Double{100, 200});
  with_placeholder.insert(with_placeholder.begin() + 3, Point_Double{NAN, 20});
  Rings rings = make_rhr_rings({with_placeholder});
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_NEAR(signed_area(rings[0]) / 2, 0.0025, 1e-6);
}

TEST(Make_Rhr_Rings, CrossingNearAVertexSnapsOntoIt) {
  // The second ring's edge passes 5e-8 beside the first ring's corner.
  Ring first = square(10, 20, 0.004, true);
  Ring second{{10.002, 20.002}, {10.004 + 5e-8, 20.006}, {10.006, 20.002}, {10.002, 20.002}};
  Rings rings = make_rhr_rings({first, second});
  for (const auto& ring : rings)
    for (const auto& point : ring) {
      bool near_corner = std::fabs(point.lat - 10.004) < 1e-6 && std::fabs(point.lon - 20.004) < 1e-6;
      if (near_corner) {
        EXPECT_EQ(point.lat, 10.004);
        EXPECT_EQ(point.lon, 20.004);
      }
    }
}

TEST(Try_Intersect, SharedEndsDoNotMeet) {
  Point_Double x{0, 0};
  EXPECT_FALSE(try_intersect({0, 0}, {1, 1}, {1, 1}, {2, 0}, x));
  EXPECT_TRUE(try_intersect({0, 0}, {1, 1}, {0, 1}, {1, 0}, x));
  EXPECT_DOUBLE_EQ(x.lat, 0.5);
  EXPECT_DOUBLE_EQ(x.lon, 0.5);
  EXPECT_FALSE(try_intersect({0, 0}, {1, 1}, {0, 1}, {1, 2}, x));  // parallel
  // Collinear and overlapping: the start of the overlap.
  EXPECT_TRUE(try_intersect({0, 3}, {0, 0}, {0, 1}, {0, 5}, x));
  EXPECT_EQ(x.lon, 1);
  EXPECT_FALSE(try_intersect({0, 1}, {0, 0}, {0, 2}, {0, 5}, x));
}

// --- unpaired ends ----------------------------------------------------------

TEST(Assemble_Linestrings, UnpairedEndEndsTheRingInsteadOfReadingPastThePool) {
  // Three segments 0-1, 1-2, 2-3; the end at 3 has no partner.
  Ring pool{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  std::vector<Line_Divertion> divertions(2 * pool.size());
  divertions[1] = {1, 2};
  divertions[2] = {1, 0};
  divertions[3] = {2, 3};
  divertions[4] = {2, 1};
  divertions[0] = {0xfffffffeu, 0xffffffffu};  // garbage partner at the start
  Rings rings;
  assemble_linestrings(pool, divertions, rings);
  ASSERT_LE(rings.size(), 1u);
  if (!rings.empty()) {
    EXPECT_TRUE(closed(rings[0]));
  }
}

TEST(Assemble_Linestrings, NothingWalkableStopsAfterOnePass) {
  Ring pool{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
  std::vector<Line_Divertion> divertions(2 * pool.size());
  divertions[0] = {1, 0};  // a start linked, its segment's end not
  Rings rings;
  assemble_linestrings(pool, divertions, rings);
  EXPECT_TRUE(rings.empty());
}

TEST(Collect_Divertions, OddNumberOfEndsLeavesOneUnpaired) {
  // Three segments meet at (0, 0): a position rings alone cannot produce.
  Ring pool{{0, 0}, {0, 0.001}, {0, 0}, {0.001, 0}, {0, 0}, {-0.001, 0}};
  std::vector<uint32_t> segments{0, 2, 4};
  std::vector<Line_Divertion> divertions(2 * pool.size());
  collect_divertions(pool, cell_key(pool[0]), segments, divertions);
  int linked = 0;
  for (size_t slot : {0, 4, 8}) linked += divertions[slot].linked() ? 1 : 0;
  EXPECT_EQ(linked, 2);
  Rings rings;
  assemble_linestrings(pool, divertions, rings);
}

TEST(West_Of, ComparesAcrossTheAntimeridian) {
  EXPECT_TRUE(strictly_west_of(179, -179));
  EXPECT_FALSE(strictly_west_of(-179 + 360, 179));
  EXPECT_TRUE(strictly_west_of(10, 20));
  EXPECT_FALSE(strictly_west_of(20, 20));
  EXPECT_TRUE(weakly_west_of(20, 20));
  EXPECT_TRUE(weakly_west_of(179, -179));
}

}  // namespace
