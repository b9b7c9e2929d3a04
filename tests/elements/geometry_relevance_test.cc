// Relevance of each geometry class to a box, the crossing rule, and a
// cross-check of the straight-line tests against shapely.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "elements/crossing_rule.h"
#include "elements/geometry_classes.h"
#include "tests/storage/temp_dir.h"

namespace {

// The placeholder position used by partial ways; segments that touch it are not tested against a
// box.
const Point_Double gap{100, 200};
// A closed ring from latitude and longitude 0 to 10; its first and last points are the same.
const std::vector<Point_Double> square = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};

TEST(Relevance, PerClass) {
  const Bbox_Double small_inside{4, 4, 6, 6};
  const Bbox_Double over_edge{-1, 4, 1, 6};
  const Bbox_Double far{40, 40, 50, 50};
  const struct {
    std::string name;
    std::function<std::unique_ptr<Opaque_Geometry>()> make;
    const Bbox_Double* box;
    bool relevant;
  } cases[] = {
      {"null", [] { return std::make_unique<Null_Geometry>(); }, &small_inside, false},
      {"box", [] { return std::make_unique<Bbox_Geometry>(0, 0, 10, 10); }, &small_inside, false},
      {"point inside", [] { return std::make_unique<Point_Geometry>(5, 5); }, &small_inside, true},
      {"point outside", [] { return std::make_unique<Point_Geometry>(5, 7); }, &small_inside,
       false},
      {"line through",
       [] {
         return std::make_unique<Linestring_Geometry>(std::vector<Point_Double>{{5, 0}, {5, 10}});
       },
       &small_inside, true},
      {"line beside",
       [] {
         return std::make_unique<Linestring_Geometry>(std::vector<Point_Double>{{0, 0}, {0, 10}});
       },
       &small_inside, false},
      {"partial way with a gap over the box",
       [] {
         auto way = std::make_unique<Partial_Way_Geometry>();
         way->add_point({5, 0});
         way->add_point(gap);
         way->add_point({5, 10});
         return way;
       },
       &small_inside, false},
      {"partial way through",
       [] {
         auto way = std::make_unique<Partial_Way_Geometry>();
         way->add_point(gap);
         way->add_point({5, 0});
         way->add_point({5, 10});
         return way;
       },
       &small_inside, true},
      {"free polygon around the box",
       [] {
         return std::make_unique<Free_Polygon_Geometry>(
             std::vector<std::vector<Point_Double>>{square});
       },
       &small_inside, false},
      {"free polygon over the box edge",
       [] {
         return std::make_unique<Free_Polygon_Geometry>(
             std::vector<std::vector<Point_Double>>{square});
       },
       &over_edge, true},
      {"rebuilt polygon around the box",
       [] {
         return std::make_unique<RHR_Polygon_Geometry>(
             std::vector<std::vector<Point_Double>>{square});
       },
       &small_inside, true},
      {"rebuilt polygon far away",
       [] {
         return std::make_unique<RHR_Polygon_Geometry>(
             std::vector<std::vector<Point_Double>>{square});
       },
       &far, false},
      {"compound with a later hit",
       [] {
         auto compound = std::make_unique<Compound_Geometry>();
         compound->add_component(std::make_unique<Point_Geometry>(30, 30));
         compound->add_component(std::make_unique<Point_Geometry>(5, 5));
         return compound;
       },
       &small_inside, true},
      {"partial relation without a hit",
       [] {
         auto relation = std::make_unique<Partial_Relation_Geometry>();
         relation->add_point({30, 30});
         relation->add_placeholder();
         return relation;
       },
       &small_inside, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.make()->relevant_to_bbox(*c.box), c.relevant) << c.name;
}

// Boxes of one point: on a vertex, on an edge, inside and outside.
TEST(Relevance, RebuiltPolygonCentreOnVertexOrBorder) {
  // One-point boxes: the rebuilt polygon counts its vertices, its edges and its inside. The free
  // polygon misses the inside point (5, 5), and only its rebuild covers the box from 4 to 6.
  const RHR_Polygon_Geometry polygon({square});
  const Free_Polygon_Geometry free({square});
  const struct {
    Bbox_Double box;
    bool relevant;
  } cases[] = {
      {{10, 10, 10, 10}, true},  // on a vertex
      {{10, 5, 10, 5}, true},    // on the northern edge
      {{5, 0, 5, 0}, true},      // on the western edge
      {{5, 5, 5, 5}, true},      // inside
      {{5, 15, 5, 15}, false},   // east of it
      {{-5, 5, -5, 5}, false},   // south of it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(polygon.relevant_to_bbox(c.box), c.relevant) << c.box.south << " " << c.box.west;
  }
  EXPECT_FALSE(free.relevant_to_bbox({5, 5, 5, 5}));
  // The same through a rebuild of the free polygon.
  EXPECT_TRUE(RHR_Polygon_Geometry(free).relevant_to_bbox({4, 4, 6, 6}));
  EXPECT_FALSE(free.relevant_to_bbox({4, 4, 6, 6}));
}

TEST(CrossingRule, CentreOfVertexAndBorder) {
  // The flags over the four edges of the square, for points around it. On
  // the boundary `inside` depends on which edges lie below the point.
  const struct {
    Point_Double pt;
    bool inside, on_vertex, on_border;
  } cases[] = {
      {{5, 5}, true, false, false},   {{0, 0}, false, true, false},
      {{10, 10}, false, true, false}, {{0, 5}, false, false, true},
      {{5, 10}, false, false, true},  {{5, 11}, false, false, false},
      {{11, 5}, false, false, false}, {{-1, 5}, false, false, false},
      {{5, -1}, false, false, false}, {{10, 5}, true, false, true},
  };
  for (const auto& c : cases) {
    bool inside = false, on_vertex = false, on_border = false;
    // The ring is closed, so starting at index 1 covers each of the four edges once; -90 and -180
    // are passed as the south-west corner.
    for (size_t i = 1; i < square.size(); ++i)
      toggle_if_inside(inside, on_vertex, on_border, -90, -180, c.pt, square[i - 1], square[i]);
    EXPECT_EQ(inside, c.inside) << c.pt.lat << " " << c.pt.lon;
    EXPECT_EQ(on_vertex, c.on_vertex) << c.pt.lat << " " << c.pt.lon;
    EXPECT_EQ(on_border, c.on_border) << c.pt.lat << " " << c.pt.lon;
  }
}

TEST(CrossingRule, SegmentEndsMoveToThePointsSideOfTheAntimeridian) {
  // A segment with ends 0.02 degrees apart across the antimeridian.
  const Point_Double a{0, -179.99};
  const Point_Double b{10, 179.99};
  const struct {
    Point_Double pt;
    bool toggles;
  } cases[] = {
      // At 180 the moved segment runs from (0, 180.01) to (10, 179.99)
      // and passes latitude 5 below the point.
      {{6, 180}, true},
      {{4, 180}, false},
      // Unmoved, the segment would run the long way round and pass under
      // this point; moved, it lies east of it.
      {{9.9995, 179.95}, false},
      {{6, -180}, true},
  };
  for (const auto& c : cases) {
    bool inside = false, on_vertex = false, on_border = false;
    toggle_if_inside(inside, on_vertex, on_border, -90, -180, c.pt, a, b);
    EXPECT_EQ(inside, c.toggles) << c.pt.lat << " " << c.pt.lon;
  }
}

// Random star-shaped simple polygon around a centre.
std::vector<Point_Double> random_ring(std::mt19937& rng, double lat, double lon, double radius) {
  // Sorting 3 to 9 random angles and placing each point 0.2 to 1 radius from the centre makes a
  // star-shaped ring that never crosses itself; it is closed by repeating its first point.
  std::uniform_real_distribution<double> angle(0, 6.283185307179586);
  std::uniform_real_distribution<double> dist(0.2 * radius, radius);
  std::uniform_int_distribution<int> count(3, 9);
  std::vector<double> angles(count(rng));
  for (double& a : angles) a = angle(rng);
  std::sort(angles.begin(), angles.end());
  std::vector<Point_Double> ring;
  for (double a : angles) {
    const double r = dist(rng);
    ring.push_back({lat + r * std::sin(a), lon + r * std::cos(a)});
  }
  ring.push_back(ring.front());
  return ring;
}

TEST(CrossingRule, ParityMatchesPointInPolygonFromAnyCornerSouthWestOfIt) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> offset(-12, 12);
  std::uniform_real_distribution<double> below(0.5, 30);
  for (int round = 0; round < 300; ++round) {
    const auto ring = random_ring(rng, 20, 30, 10);
    const Point_Double pt{20 + offset(rng), 30 + offset(rng)};
    // The ring lies within 10 degrees of (20, 30), so the second corner, a further 0.5 to 30
    // degrees south and west, is always south-west of the ring. The parity of crossings must match
    // the one from corner (-90, -180).
    const double corners[][2] = {{-90, -180}, {20 - 10 - below(rng), 30 - 10 - below(rng)}};
    bool results[2];
    for (int k = 0; k < 2; ++k) {
      bool inside = false, on_vertex = false, on_border = false;
      for (size_t i = 1; i < ring.size(); ++i)
        toggle_if_inside(inside, on_vertex, on_border, corners[k][0], corners[k][1], pt,
                         ring[i - 1], ring[i]);
      results[k] = inside;
    }
    EXPECT_EQ(results[0], results[1]) << round;
  }
}

// Runs the system interpreter on a script; empty when shapely is missing.
std::string run_shapely(const Temp_Dir& dir, const std::string& script, const std::string& input) {
  // A failed import, a failed popen or empty output all yield an empty string, which the caller
  // treats as a skip.
  if (std::system(
          (std::string(TESSEL_SYSTEM_PYTHON) + " -c 'import shapely' 2>/dev/null").c_str()) != 0)
    return "";
  std::ofstream(dir.file("check.py")) << script;
  std::ofstream(dir.file("cases.txt")) << input;
  const std::string command = std::string(TESSEL_SYSTEM_PYTHON) + " " + dir.file("check.py") +
                              " < " + dir.file("cases.txt");
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[4096];
  size_t got;
  while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, got);
  return out;
}

// Each input line: kind, box (s w n e), then lat lon pairs. Kinds: p point,
// s segment, l line, f free polygon boundary, r polygon area.
const char* const shapely_script = R"(
import sys
from shapely.geometry import box, Point, LineString, LinearRing, Polygon
for line in sys.stdin:
    f = line.split()
    kind = f[0]
    s, w, n, e = map(float, f[1:5])
    v = list(map(float, f[5:]))
    pts = [(v[i + 1], v[i]) for i in range(0, len(v), 2)]
    b = box(w, s, e, n)
    if kind == 'p':
        g = Point(pts[0])
    elif kind in 'sl':
        g = LineString(pts)
    elif kind == 'f':
        g = LinearRing(pts)
    else:
        g = Polygon(pts)
    print(1 if b.intersects(g) else 0)
)";

TEST(Relevance, AgreesWithShapelyAwayFromTheAntimeridian) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> coord(-40, 40);
  std::uniform_real_distribution<double> extent(0.1, 20);
  std::ostringstream input;
  input.precision(17);
  std::vector<std::function<bool()>> ours;
  // Kinds cycle with i % 5: point, segment, a line of four points, a free ring and a rebuilt
  // polygon. Coordinates stay within ±40 and spans within 40, so no case reaches the antimeridian.
  // Each case is stored as a closure to check once the script has answered.
  for (int i = 0; i < 2000; ++i) {
    const double s = coord(rng), w = coord(rng);
    const Bbox_Double bbox{s, w, s + extent(rng), w + extent(rng)};
    const int kind = i % 5;
    std::vector<Point_Double> points;
    if (kind == 0) points = {{coord(rng), coord(rng)}};
    if (kind == 1) points = {{coord(rng), coord(rng)}, {coord(rng), coord(rng)}};
    if (kind == 2) {
      for (int k = 0; k < 4; ++k) points.push_back({coord(rng), coord(rng)});
    }
    if (kind >= 3) points = random_ring(rng, coord(rng), coord(rng), extent(rng) * 2);
    input << "pslfr"[kind] << ' ' << bbox.south << ' ' << bbox.west << ' ' << bbox.north << ' '
          << bbox.east;
    for (const Point_Double& p : points) input << ' ' << p.lat << ' ' << p.lon;
    input << '\n';
    ours.push_back([bbox, points, kind]() -> bool {
      if (kind == 0) return bbox.contains(points[0]);
      if (kind == 1) return bbox.intersects(points[0], points[1]);
      if (kind == 2) return Linestring_Geometry(points).relevant_to_bbox(bbox);
      if (kind == 3) return Free_Polygon_Geometry({points}).relevant_to_bbox(bbox);
      return RHR_Polygon_Geometry({points}).relevant_to_bbox(bbox);
    });
  }
  Temp_Dir dir;
  const std::string answers = run_shapely(dir, shapely_script, input.str());
  if (answers.empty()) GTEST_SKIP() << "no shapely for " << TESSEL_SYSTEM_PYTHON;
  std::istringstream lines(answers);
  std::istringstream cases(input.str());
  int count[2] = {0, 0};
  for (size_t i = 0; i < ours.size(); ++i) {
    int expected = -1;
    lines >> expected;
    std::string case_line;
    std::getline(cases, case_line);
    // Asserting before the comparison also keeps expected at 0 or 1, so count[expected] stays in
    // range.
    ASSERT_NE(expected, -1) << "shapely stopped at case " << i;
    EXPECT_EQ(ours[i](), expected == 1) << case_line;
    ++count[expected];
  }
  // Both answers occur often enough to mean something.
  EXPECT_GT(count[0], 100);
  EXPECT_GT(count[1], 100);
}

}  // namespace
