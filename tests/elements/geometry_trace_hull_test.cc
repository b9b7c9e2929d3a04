// Trace and hull of geometries, with the line order that makes a line and
// its reverse one trace piece, and a comparison of hulls with shapely.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "elements/geometry_classes.h"
#include "elements/geometry_hull.h"
#include "elements/geometry_trace.h"
#include "tests/storage/temp_dir.h"

namespace {

using Points = std::vector<Point_Double>;
// Placed in a partial way's point list, it splits the way into separate trace pieces, as the
// partial way case shows.
const Point_Double gap{100, 200};
// b is the inner vertex of the line a-b-c, and d lies off that line; the tests use them to make
// shared and unshared vertices.
const Point_Double a{0, 0}, b{1, 1}, c{2, 0}, d{3, 3};

// Default stream formatting prints whole numbers without decimals, so expectations read "(1 1)".
std::string text(const Points& points) {
  std::ostringstream out;
  for (const Point_Double& p : points) out << "(" << p.lat << " " << p.lon << ")";
  return out.str();
}

// The trace as text: "p(lat lon)" per point component, "l(..)(..)" per line.
std::vector<std::string> describe(const Compound_Geometry& trace) {
  std::vector<std::string> parts;
  for (const auto& component : *trace.get_components()) {
    // A component without a line is described by its centre, so a box turns up as a single point.
    if (component->has_line_geometry())
      parts.push_back("l" + text(*component->get_line_geometry()));
    else
      parts.push_back("p" + text({{component->center_lat(), component->center_lon()}}));
  }
  return parts;
}

std::unique_ptr<Opaque_Geometry> line(const Points& points) {
  return std::make_unique<Linestring_Geometry>(points);
}

std::unique_ptr<Opaque_Geometry> compound(std::vector<std::unique_ptr<Opaque_Geometry>> parts) {
  return std::make_unique<Compound_Geometry>(std::move(parts));
}

template <typename... Parts>
std::vector<std::unique_ptr<Opaque_Geometry>> list(Parts... parts) {
  std::vector<std::unique_ptr<Opaque_Geometry>> result;
  (result.push_back(std::move(parts)), ...);
  return result;
}

TEST(LineOrder, ReverseLinesAreEquivalent) {
  const Linestring_Geometry forward({a, b, c});
  const Linestring_Geometry backward({c, b, a});
  const Linestring_Geometry other({a, d, c});
  const Linestring_Geometry shorter({d, c});
  const Linestring_Geometry loop({b, a, b});
  const Linestring_Geometry loop_other_way({b, c, b});
  const Linestring_Geometry_Ptr f(&forward), r(&backward), o(&other), s(&shorter), n(nullptr);
  // forward and backward hold the same points in opposite order, so neither is less than the
  // other.
  EXPECT_FALSE(f < r);
  EXPECT_FALSE(r < f);
  // forward and other first differ at the second point, where b (1 1) comes before d (3 3).
  EXPECT_TRUE(f < o);  // b before d at the second place
  EXPECT_FALSE(o < f);
  EXPECT_TRUE(s < f);  // fewer points first
  // A null pointer orders before every line and is not less than itself.
  EXPECT_TRUE(n < f);
  EXPECT_FALSE(f < n);
  EXPECT_FALSE(n < n);
  // Lines with equal ends are read forwards.
  EXPECT_TRUE(Linestring_Geometry_Ptr(&loop) < Linestring_Geometry_Ptr(&loop_other_way));
}

// Each case gives the trace as described text. Lines are split at vertices shared with another
// component or visited twice, a point on a line's inner vertex splits it there, and a line and its
// reverse give one set of pieces. The box becomes its centre (1 2), and the partial way's lone
// point c after the gap becomes the one-point line (2 0)(2 0).
TEST(Trace, Cases) {
  auto partial = std::make_unique<Partial_Way_Geometry>(Points{a, b, gap, c});
  const struct {
    const char* name;
    std::unique_ptr<Opaque_Geometry> geometry;
    std::vector<std::string> parts;
  } cases[] = {
      {"closed way", line({a, b, c, a}), {"l(0 0)(1 1)(2 0)(0 0)"}},
      {"line and its reverse",
       compound(list(line({a, b, c}), line({c, b, a}))),
       {"l(0 0)(1 1)", "l(1 1)(2 0)"}},
      {"point on an inner vertex",
       compound(list(line({a, b, c}), std::make_unique<Point_Geometry>(1, 1))),
       {"p(1 1)", "l(0 0)(1 1)", "l(1 1)(2 0)"}},
      {"box", std::make_unique<Bbox_Geometry>(0, 0, 2, 4), {"p(1 2)"}},
      {"partial way", std::move(partial), {"l(0 0)(1 1)", "l(2 0)(2 0)"}},
      {"line ending on another's inner vertex",
       compound(list(line({a, b, c}), line({b, d}))),
       {"l(0 0)(1 1)", "l(1 1)(2 0)", "l(1 1)(3 3)"}},
      {"repeated points are merged and sorted",
       compound(list(std::make_unique<Point_Geometry>(3, 3), std::make_unique<Point_Geometry>(0, 5),
                     std::make_unique<Point_Geometry>(3, 3))),
       {"p(0 5)", "p(3 3)"}},
      {"self-crossing at a vertex visited twice",
       line({a, b, c, d, b, a}),
       {"l(0 0)(1 1)", "l(1 1)(2 0)(3 3)(1 1)"}},
      {"null", std::make_unique<Null_Geometry>(), {}},
  };
  for (const auto& k : cases) {
    const auto trace = make_trace(*k.geometry);
    EXPECT_EQ(describe(*trace), k.parts) << k.name;
  }
}

// Random lines on a small grid, so that they share many vertices.
TEST(Trace, PiecesCoverTheLinesOnceAndEndAtSharedVertices) {
  using Key = std::pair<double, double>;
  // A fixed seed makes the 200 rounds repeat; a 6 x 6 grid of cells makes lines share many
  // vertices.
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> cell(0, 5);
  std::uniform_int_distribution<int> size(2, 8);
  std::uniform_int_distribution<int> parts(1, 4);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::unique_ptr<Opaque_Geometry>> components;
    std::vector<Points> lines;
    std::set<Key> standalone;
    for (int k = parts(rng); k > 0; --k) {
      Points line(size(rng));
      for (Point_Double& p : line) p = {double(cell(rng)), double(cell(rng))};
      lines.push_back(line);
      components.push_back(std::make_unique<Linestring_Geometry>(line));
    }
    // Odd rounds add one standalone point, which must come back as a point component.
    if (round % 2) {
      const Point_Double p{double(cell(rng)), double(cell(rng))};
      standalone.insert({p.lat, p.lon});
      components.push_back(std::make_unique<Point_Geometry>(p.lat, p.lon));
    }
    const auto trace = make_trace(Compound_Geometry(std::move(components)));

    // Each vertex is counted as a trace would see it: a line end counts 2, each pass through an
    // inner vertex 1, a standalone point 1. Any vertex reaching 2 must end a piece; for example,
    // an inner vertex of two lines counts 2.
    std::map<Key, unsigned> count;
    for (const Key& p : standalone) ++count[p];
    std::set<std::pair<Key, Key>> input_segments;
    auto undirected = [](Key x, Key y) {
      return x < y ? std::make_pair(x, y) : std::make_pair(y, x);
    };
    for (const Points& line : lines) {
      count[{line.front().lat, line.front().lon}] += 2;
      count[{line.back().lat, line.back().lon}] += 2;
      for (size_t i = 1; i + 1 < line.size(); ++i) ++count[{line[i].lat, line[i].lon}];
      for (size_t i = 1; i < line.size(); ++i)
        input_segments.insert(
            undirected({line[i - 1].lat, line[i - 1].lon}, {line[i].lat, line[i].lon}));
    }

    std::set<Key> points_seen;
    std::set<std::pair<Key, Key>> piece_segments;
    std::set<std::vector<Key>> pieces;
    for (const auto& component : *trace->get_components()) {
      if (!component->has_line_geometry()) {
        points_seen.insert({component->center_lat(), component->center_lon()});
        continue;
      }
      const Points& piece = *component->get_line_geometry();
      std::vector<Key> keys;
      for (const Point_Double& p : piece) keys.push_back({p.lat, p.lon});
      // Inner vertices of a piece must have been passed only once.
      for (size_t i = 1; i + 1 < keys.size(); ++i) EXPECT_LT(count[keys[i]], 2u) << round;
      for (size_t i = 1; i < keys.size(); ++i)
        piece_segments.insert(undirected(keys[i - 1], keys[i]));
      std::vector<Key> reversed(keys.rbegin(), keys.rend());
      // Keying each piece by the smaller of its two directions detects a piece repeated in either
      // direction.
      EXPECT_TRUE(pieces.insert(std::min(keys, reversed)).second) << "repeated piece in " << round;
    }
    // Only the standalone point may become a point component; line vertices never do.
    EXPECT_EQ(points_seen, standalone) << round;
    EXPECT_EQ(piece_segments, input_segments) << round;
  }
}

TEST(Trace, PolygonRingsAreClosedLines) {
  const Free_Polygon_Geometry polygon({{a, b, c}});
  // The ring is given open and traced as a closed line back to a.
  EXPECT_EQ(describe(*make_trace(polygon)), std::vector<std::string>{"l(0 0)(1 1)(2 0)(0 0)"});
}

Points ring_points(const Opaque_Geometry& geometry) {
  Points points;
  // All rings are joined into one list, since the tests only ask whether a point occurs.
  for (const auto& ring : *geometry.get_multiline_geometry())
    points.insert(points.end(), ring.begin(), ring.end());
  return points;
}

bool has_point(const Points& points, const Point_Double& p) {
  // Exact comparison: hull vertices taken from the input must keep their coordinates unchanged.
  return std::any_of(points.begin(), points.end(),
                     [&](const Point_Double& q) { return q.lat == p.lat && q.lon == p.lon; });
}

TEST(Hull, FewPoints) {
  // Neither a null geometry nor an empty compound yields a hull with a centre.
  EXPECT_FALSE(make_hull(Null_Geometry())->has_center());
  EXPECT_FALSE(make_hull(Compound_Geometry())->has_center());

  // A box's hull is the point at its centre, (1, 2) for lat 0..2, lon 0..4.
  const auto point = make_hull(Bbox_Geometry(0, 0, 2, 4));
  EXPECT_FALSE(point->has_line_geometry());
  EXPECT_EQ(point->center_lat(), 1);
  EXPECT_EQ(point->center_lon(), 2);

  // The duplicate (5, 3) collapses, leaving two points, whose hull runs there and back from the
  // southern one.
  const auto two = make_hull(
      *compound(list(std::make_unique<Point_Geometry>(5, 3), std::make_unique<Point_Geometry>(1, 1),
                     std::make_unique<Point_Geometry>(5, 3))));
  ASSERT_TRUE(two->has_line_geometry());
  EXPECT_EQ(text(*two->get_line_geometry()), "(1 1)(5 3)(1 1)");

  // Points on one meridian: from the southernmost to the northernmost.
  const auto meridian = make_hull(Linestring_Geometry({{5, 7}, {-2, 7}, {9, 7}, {1, 7}}));
  ASSERT_TRUE(meridian->has_line_geometry());
  EXPECT_EQ(text(*meridian->get_line_geometry()), "(-2 7)(9 7)");
}

TEST(ProtoHull, CentreJoinsAndLeavesTheRing) {
  // As the hull sees the corners of a square with its centre, in
  // longitude order.
  const Point_Double sw{0, 0}, nw{10, 0}, centre{5, 5}, se{0, 10}, ne{10, 10};
  Proto_Hull hull(sw, sw, nw, ne);
  for (const Point_Double& p : {sw, nw, centre}) hull.enhance(p);
  // The arc from sw to ne bows north of the straight line, so the centre
  // lies outside the hull of the first three corners.
  EXPECT_TRUE(has_point(hull.get_line_geometry(), centre));
  // Once the east corners are added, the centre falls inside and leaves the ring.
  for (const Point_Double& p : {se, ne}) hull.enhance(p);
  const Points ring = hull.get_line_geometry();
  // Four points holding all four corners means each corner appears once, with no closing repeat.
  EXPECT_EQ(ring.size(), 4u) << text(ring);
  for (const Point_Double& corner : {sw, nw, se, ne}) EXPECT_TRUE(has_point(ring, corner));
  EXPECT_FALSE(has_point(ring, centre));
}

TEST(Hull, SquareWithCentre) {
  // Point_Geometry takes latitude first, so these are the corners of a 10 x 10 square and its
  // centre.
  const auto hull = make_hull(*compound(
      list(std::make_unique<Point_Geometry>(0, 0), std::make_unique<Point_Geometry>(0, 10),
           std::make_unique<Point_Geometry>(10, 0), std::make_unique<Point_Geometry>(10, 10),
           std::make_unique<Point_Geometry>(5, 5))));
  ASSERT_TRUE(hull->has_multiline_geometry());
  const Points ring = ring_points(*hull);
  for (const Point_Double& corner : Points{{0, 0}, {0, 10}, {10, 0}, {10, 10}})
    EXPECT_TRUE(has_point(ring, corner)) << text(ring);
  EXPECT_FALSE(has_point(ring, {5, 5}));
}

TEST(Hull, SpansTheAntimeridian) {
  const auto hull = make_hull(Linestring_Geometry({{0, 170}, {5, 175}, {-3, -175}, {1, -170}}));
  ASSERT_TRUE(hull->has_multiline_geometry());
  const Points ring = ring_points(*hull);
  for (const Point_Double& p : Points{{0, 170}, {5, 175}, {-3, -175}, {1, -170}})
    EXPECT_TRUE(has_point(ring, p)) << text(ring);
  // The hull lies around 180, not around 0.
  EXPECT_EQ(hull->west(), 170);
  EXPECT_EQ(hull->east(), -170);
}

// The script swaps each lat-lon pair into shapely's x-lon, y-lat order, prints the exterior ring
// without its repeated closing point, and writes it back as lat lon with repr so the values read
// back exactly.
const char* const shapely_hull_script = R"(
import sys
from shapely.geometry import MultiPoint
for line in sys.stdin:
    v = list(map(float, line.split()))
    hull = MultiPoint([(v[i + 1], v[i]) for i in range(0, len(v), 2)]).convex_hull
    print(' '.join('%r %r' % (y, x) for x, y in hull.exterior.coords[:-1]))
)";

// Points are kept in a one-degree square on the equator, where the test expects the hull on the
// sphere to pick the same input vertices as shapely's planar hull.
TEST(Hull, VerticesMatchShapelyNearTheEquator) {
  if (std::system(
          (std::string(TESSEL_SYSTEM_PYTHON) + " -c 'import shapely' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no shapely for " << TESSEL_SYSTEM_PYTHON;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> lat(-0.5, 0.5);
  std::uniform_real_distribution<double> lon(20, 21);
  std::uniform_int_distribution<int> count(3, 40);
  std::vector<Points> sets;
  std::ostringstream input;
  // Seventeen significant digits let each double pass through text unchanged, as the exact vertex
  // comparison needs.
  input.precision(17);
  for (int i = 0; i < 200; ++i) {
    Points points(count(rng));
    for (Point_Double& p : points) {
      p = {lat(rng), lon(rng)};
      input << p.lat << ' ' << p.lon << ' ';
    }
    input << '\n';
    sets.push_back(points);
  }
  Temp_Dir dir;
  std::ofstream(dir.file("hull.py")) << shapely_hull_script;
  std::ofstream(dir.file("points.txt")) << input.str();
  const std::string command = std::string(TESSEL_SYSTEM_PYTHON) + " " + dir.file("hull.py") +
                              " < " + dir.file("points.txt");
  // pclose as the deleter closes the pipe even when an ASSERT leaves the test early.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, got);
  std::istringstream lines(out);
  for (const Points& points : sets) {
    std::string hull_line;
    // The script prints one line per input line, so hull lines are matched with point sets in
    // order.
    ASSERT_TRUE(std::getline(lines, hull_line));
    std::istringstream values(hull_line);
    std::set<std::pair<double, double>> expected;
    double p_lat, p_lon;
    while (values >> p_lat >> p_lon) expected.insert({p_lat, p_lon});

    const auto hull = make_hull(Linestring_Geometry(points));
    ASSERT_TRUE(hull->has_multiline_geometry()) << text(points);
    // The rebuilt ring may add points along its arcs; only input points count.
    std::set<std::pair<double, double>> got_vertices;
    for (const Point_Double& p : ring_points(*hull)) {
      if (has_point(points, p)) got_vertices.insert({p.lat, p.lon});
    }
    EXPECT_EQ(got_vertices, expected) << text(points);
  }
}

}  // namespace
