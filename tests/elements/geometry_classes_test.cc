// The answers of each geometry class, their building operations, copies
// and relevance to a box.

#include "elements/geometry_classes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A latitude of 100 lies outside the world; the geometries take such a point as an unknown
// position. RunsAndPositions counts a point as valid only when its latitude is below 100.
const Point_Double gap{100, 200};

// What every class answers to the questions that take no position.
struct Answers {
  bool has_center;
  double center_lat, center_lon;
  double south, west, north, east;
  bool line, multiline, components;
  uint32_t way_size;
  bool faithful_way, faithful_relation;
};

// For classes without faithful relation geometry, every member query by index must answer false or
// 0.
void expect_answers(const Opaque_Geometry& g, const Answers& a, const std::string& name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(g.has_center(), a.has_center);
  EXPECT_EQ(g.has_bbox(), a.has_center);
  EXPECT_EQ(g.center_lat(), a.center_lat);
  EXPECT_EQ(g.center_lon(), a.center_lon);
  EXPECT_EQ(g.south(), a.south);
  EXPECT_EQ(g.west(), a.west);
  EXPECT_EQ(g.north(), a.north);
  EXPECT_EQ(g.east(), a.east);
  EXPECT_EQ(g.has_line_geometry(), a.line);
  EXPECT_EQ(g.get_line_geometry() != nullptr, a.line);
  EXPECT_EQ(g.has_multiline_geometry(), a.multiline);
  EXPECT_EQ(g.get_multiline_geometry() != nullptr, a.multiline);
  EXPECT_EQ(g.has_components(), a.components);
  EXPECT_EQ(g.get_components() != nullptr, a.components);
  EXPECT_EQ(g.way_size(), a.way_size);
  EXPECT_EQ(g.has_faithful_way_geometry(), a.faithful_way);
  EXPECT_EQ(g.has_faithful_relation_geometry(), a.faithful_relation);
  if (!a.faithful_relation) {
    EXPECT_FALSE(g.relation_pos_is_valid(0));
    EXPECT_EQ(g.relation_pos_lat(0), 0);
    EXPECT_EQ(g.relation_way_size(0), 0u);
    EXPECT_FALSE(g.relation_pos_is_valid(0, 0));
    EXPECT_EQ(g.relation_pos_lon(0, 0), 0);
  }
}

// Points are added in order, gap placeholders included.
std::unique_ptr<Opaque_Geometry> partial_way(const std::vector<Point_Double>& points) {
  auto way = std::make_unique<Partial_Way_Geometry>();
  for (const Point_Double& p : points) way->add_point(p);
  return way;
}

std::unique_ptr<Opaque_Geometry> free_polygon(const std::vector<Point_Double>& ring) {
  auto polygon = std::make_unique<Free_Polygon_Geometry>();
  polygon->add_linestring(ring);
  return polygon;
}

// Point (-10, 5) and line (0, 0) to (20, 30) give south -10, west 0, north 20 and east 30, with a
// centre of (5, 15), the middle of that box.
std::unique_ptr<Opaque_Geometry> compound_of_point_and_line() {
  auto compound = std::make_unique<Compound_Geometry>();
  compound->add_component(std::make_unique<Point_Geometry>(-10, 5));
  compound->add_component(
      std::make_unique<Linestring_Geometry>(std::vector<Point_Double>{{0, 0}, {20, 30}}));
  return compound;
}

TEST(GeometryClasses, AnswerTable) {
  const struct {
    std::string name;
    std::function<std::unique_ptr<Opaque_Geometry>()> make;
    // Centres are the middle of the bounding box, not the mean of the points: the line (0, 0),
    // (10, 20), (4, 6) gives (5, 10). The box from west 170 to east -170 wraps, so its centre
    // longitude is (170 + 190) / 2 = 180.
    Answers answers;
  } cases[] = {
      {"null",
       [] { return std::make_unique<Null_Geometry>(); },
       {false, 0, 0, 0, 0, 0, 0, false, false, false, 0, false, false}},
      {"point",
       [] { return std::make_unique<Point_Geometry>(1.5, -2.5); },
       {true, 1.5, -2.5, 1.5, -2.5, 1.5, -2.5, false, false, false, 0, false, false}},
      {"box",
       [] { return std::make_unique<Bbox_Geometry>(10, 170, 20, -170); },
       {true, 15, 180, 10, 170, 20, -170, false, false, false, 0, false, false}},
      {"line",
       [] {
         return std::make_unique<Linestring_Geometry>(
             std::vector<Point_Double>{{0, 0}, {10, 20}, {4, 6}});
       },
       {true, 5, 10, 0, 0, 10, 20, true, false, false, 3, true, false}},
      // A line without points has no position; what the sides answer is
      // never read.
      {"empty line",
       [] { return std::make_unique<Linestring_Geometry>(std::vector<Point_Double>{}); },
       {false, 100, 200, 100, 200, 100, 200, true, false, false, 0, true, false}},
      {"partial way",
       [] {
         // Gaps count toward way_size, 5 here, but not toward the bounds 0..6 and 0..8, which
         // centre at (3, 4).
         return partial_way({gap, {0, 0}, {2, 4}, gap, {6, 8}});
       },
       {true, 3, 4, 0, 0, 6, 8, false, true, false, 5, true, false}},
      {"partial way of placeholders",
       [] {
         // With only placeholders there is no centre, and every side answers 0.
         return partial_way({gap, gap});
       },
       {false, 0, 0, 0, 0, 0, 0, false, true, false, 2, true, false}},
      {"free polygon",
       [] {
         // A free polygon holds rings only; it is neither a faithful way nor a line.
         return free_polygon({{0, 0}, {0, 10}, {10, 10}});
       },
       {true, 5, 5, 0, 0, 10, 10, false, true, false, 0, false, false}},
      // Likewise a polygon without rings.
      {"empty free polygon",
       [] { return std::make_unique<Free_Polygon_Geometry>(); },
       {false, 100, 200, 100, 200, 100, 200, false, true, false, 0, false, false}},
      {"rebuilt polygon",
       [] {
         return std::make_unique<RHR_Polygon_Geometry>(
             std::vector<std::vector<Point_Double>>{{{0, 0}, {0, 10}, {10, 10}, {0, 0}}});
       },
       {true, 5, 5, 0, 0, 10, 10, false, true, false, 0, false, false}},
      {"compound",
       compound_of_point_and_line,
       {true, 5, 15, -10, 0, 20, 30, false, false, true, 0, false, true}},
      {"empty compound",
       [] { return std::make_unique<Compound_Geometry>(); },
       {false, 100, 200, 100, 200, 100, 200, false, false, true, 0, false, true}},
      {"partial relation",
       [] {
         // A member point (-4, -4) and a way with point (6, 2) give a box centred at (1, -1).
         auto relation = std::make_unique<Partial_Relation_Geometry>();
         relation->add_point({-4, -4});
         relation->start_way();
         relation->add_way_point({6, 2});
         return relation;
       },
       {true, 1, -1, -4, -4, 6, 2, false, false, true, 0, false, true}},
      {"partial relation without positions",
       [] {
         // Placeholders and the gap point count as members but give no position, so there is no
         // centre and every side answers 0.
         auto relation = std::make_unique<Partial_Relation_Geometry>();
         relation->add_placeholder();
         relation->start_way();
         relation->add_way_placeholder();
         relation->add_point(gap);
         return relation;
       },
       {false, 0, 0, 0, 0, 0, 0, false, false, true, 0, false, true}},
  };
  // Each case is checked on a fresh object, on its copy, and on the original once more, so a read
  // that caches values must not change later answers.
  for (const auto& c : cases) {
    const auto geometry = c.make();
    expect_answers(*geometry, c.answers, c.name);
    // A copy answers alike, and so does the original after being read.
    expect_answers(*geometry->clone(), c.answers, c.name + " clone");
    expect_answers(*geometry, c.answers, c.name + " again");
  }
}

// Dereferences without a check, so it is only called on geometries that have multiline geometry.
std::vector<std::vector<Point_Double>> runs_of(const Opaque_Geometry& g) {
  return *g.get_multiline_geometry();
}

// Compares exactly, without tolerance: run count, run lengths and each coordinate.
bool same(const std::vector<std::vector<Point_Double>>& a,
          const std::vector<std::vector<Point_Double>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (size_t j = 0; j < a[i].size(); ++j) {
      if (a[i][j].lat != b[i][j].lat || a[i][j].lon != b[i][j].lon) return false;
    }
  }
  return true;
}

// Gaps split a way into runs of known points, with no empty runs at either end. In these cases
// line geometry exists exactly when there is one run, as in {a, b, gap}.
TEST(PartialWayGeometry, RunsAndPositions) {
  const Point_Double a{1, 2}, b{3, 4}, c{5, 6};
  const struct {
    std::vector<Point_Double> points;
    std::vector<std::vector<Point_Double>> runs;
    bool has_line;
  } cases[] = {
      {{gap, a, b, gap, c}, {{a, b}, {c}}, false},
      {{a, b, gap}, {{a, b}}, true},
      {{gap, gap, gap}, {}, false},
      {{a, gap, gap, b, c}, {{a}, {b, c}}, false},
      {{}, {}, false},
  };
  for (const auto& k : cases) {
    const auto way = partial_way(k.points);
    EXPECT_TRUE(same(runs_of(*way), k.runs));
    EXPECT_EQ(way->has_line_geometry(), k.has_line);
    if (k.has_line) {
      // The single run is the line itself.
      EXPECT_TRUE(same({*way->get_line_geometry()}, {k.runs[0]}));
    }
    const auto copy = way->clone();
    EXPECT_TRUE(same(runs_of(*copy), k.runs));
    EXPECT_EQ(copy->has_center(), way->has_center());
    EXPECT_EQ(way->way_size(), k.points.size());
    // i runs one past the end, so an out-of-range index must answer invalid.
    for (uint32_t i = 0; i <= k.points.size(); ++i) {
      const bool valid = i < k.points.size() && k.points[i].lat < 100;
      EXPECT_EQ(way->way_pos_is_valid(i), valid) << i;
      EXPECT_EQ(copy->way_pos_is_valid(i), valid) << i;
      if (i < k.points.size()) {
        EXPECT_EQ(way->way_pos_lat(i), k.points[i].lat);
        EXPECT_EQ(way->way_pos_lon(i), k.points[i].lon);
      }
    }
  }
}

// Positions are read before the bounds, and the bounds must still come out right afterwards.
TEST(LinestringGeometry, PositionsAndBoundsAfterReading) {
  const Linestring_Geometry line({{1, 2}, {3, 4}});
  EXPECT_TRUE(line.way_pos_is_valid(1));
  EXPECT_FALSE(line.way_pos_is_valid(2));
  EXPECT_EQ(line.way_pos_lon(1), 4);
  EXPECT_EQ(line.north(), 3);
}

// North is 1 after the first read; adding (5, 7) must raise it to 5, and the gap in between does
// not count.
TEST(PartialWayGeometry, AddingAfterReadingRecomputesTheBounds) {
  Partial_Way_Geometry way;
  way.add_point({1, 1});
  EXPECT_EQ(way.north(), 1);
  way.add_point(gap);
  way.add_point({5, 7});
  EXPECT_EQ(way.north(), 5);
  EXPECT_EQ(way.east(), 7);
}

// A one-point ring is dropped, and a two-point line is closed by repeating its first point, giving
// three points.
TEST(FreePolygonGeometry, RingsAreClosedAndShortLinesIgnored) {
  Free_Polygon_Geometry polygon;
  polygon.add_linestring({{1, 1}});
  EXPECT_TRUE(polygon.get_multiline_geometry()->empty());
  polygon.add_linestring({{1, 1}, {2, 3}});
  EXPECT_TRUE(same(*polygon.get_multiline_geometry(), {{{1, 1}, {2, 3}, {1, 1}}}));
  // An already closed ring stays as it is.
  polygon.add_linestring({{0, 0}, {0, 1}, {1, 1}, {0, 0}});
  EXPECT_EQ((*polygon.get_multiline_geometry())[1].size(), 4u);
  EXPECT_EQ(polygon.south(), 0);
  // A single point read before adding stays cached, a real ring replaces it.
  polygon.add_linestring({{-50, -50}});
  EXPECT_EQ(polygon.south(), 0);
  polygon.add_linestring({{-50, -50}, {-40, -40}});
  EXPECT_EQ(polygon.south(), -50);

  // When built from a list, the first ring is closed but the one-point ring is kept, unlike with
  // add_linestring.
  const Free_Polygon_Geometry from_list({{{5, 5}, {6, 6}, {7, 5}}, {{1, 1}}});
  EXPECT_TRUE(
      same(*from_list.get_multiline_geometry(), {{{5, 5}, {6, 6}, {7, 5}, {5, 5}}, {{1, 1}}}));
  EXPECT_TRUE(
      same(*from_list.clone()->get_multiline_geometry(), *from_list.get_multiline_geometry()));
}

TEST(RhrPolygonGeometry, CopyKeepsRingsAsTheyAre) {
  // An open ring would be closed by a rebuild; a copy must not touch it.
  const RHR_Polygon_Geometry polygon({{{0, 0}, {0, 1}, {1, 1}}});
  EXPECT_TRUE(same(*polygon.clone()->get_multiline_geometry(), {{{0, 0}, {0, 1}, {1, 1}}}));
}

// A way member's position is the centre of its bounds: (3, 4) and (5, 6) give latitude 4. Its way
// size of 3 includes the gap, which is index 1 within it. Out-of-range members and the null member
// answer false or 0.
TEST(CompoundGeometry, MemberPositions) {
  Compound_Geometry compound;
  compound.add_component(std::make_unique<Point_Geometry>(1, 2));
  compound.add_component(partial_way({{3, 4}, gap, {5, 6}}));
  compound.add_component(std::make_unique<Null_Geometry>());
  EXPECT_TRUE(compound.relation_pos_is_valid(0));
  EXPECT_EQ(compound.relation_pos_lat(0), 1);
  EXPECT_EQ(compound.relation_pos_lon(0), 2);
  EXPECT_TRUE(compound.relation_pos_is_valid(1));
  EXPECT_EQ(compound.relation_pos_lat(1), 4);
  EXPECT_FALSE(compound.relation_pos_is_valid(2));
  EXPECT_FALSE(compound.relation_pos_is_valid(3));
  EXPECT_EQ(compound.relation_pos_lat(3), 0);
  EXPECT_EQ(compound.relation_way_size(1), 3u);
  EXPECT_EQ(compound.relation_way_size(0), 0u);
  EXPECT_EQ(compound.relation_way_size(7), 0u);
  EXPECT_TRUE(compound.relation_pos_is_valid(1, 2));
  EXPECT_FALSE(compound.relation_pos_is_valid(1, 1));
  EXPECT_FALSE(compound.relation_pos_is_valid(1, 3));
  EXPECT_FALSE(compound.relation_pos_is_valid(9, 0));
  EXPECT_EQ(compound.relation_pos_lon(1, 2), 6);
  EXPECT_EQ(compound.relation_pos_lon(9, 2), 0);
}

TEST(CompoundGeometry, TakingComponentsOutDropsTheBounds) {
  Compound_Geometry compound;
  compound.add_component(std::make_unique<Point_Geometry>(1, 2));
  compound.add_component(std::make_unique<Point_Geometry>(3, 4));
  EXPECT_EQ(compound.north(), 3);
  // move_components hands out the list itself. Once a component is removed, the bounds are
  // computed anew, so north falls from 3 to 1.
  Geometry_List* list = compound.move_components();
  std::unique_ptr<Opaque_Geometry> taken = std::move(list->back());
  list->pop_back();
  EXPECT_EQ(compound.north(), 1);
  EXPECT_EQ(taken->center_lat(), 3);
}

TEST(PartialRelationGeometry, MembersInOrder) {
  Partial_Relation_Geometry relation;
  relation.add_placeholder();
  relation.add_point({1, 2});
  relation.add_point(gap);
  relation.start_way();
  relation.add_way_point({3, 4});
  relation.add_way_placeholder();
  relation.add_way_point({5, 6});
  // The placeholder, the point, the gap point and the way make four members. Only the valid
  // positions (1, 2), (3, 4) and (5, 6) set the bounds, hence south 1 and north 5.
  ASSERT_EQ(relation.get_components()->size(), 4u);
  EXPECT_FALSE(relation.relation_pos_is_valid(0));
  EXPECT_TRUE(relation.relation_pos_is_valid(1));
  EXPECT_FALSE(relation.relation_pos_is_valid(2));
  EXPECT_EQ(relation.relation_way_size(3), 3u);
  EXPECT_FALSE(relation.relation_pos_is_valid(3, 1));
  EXPECT_EQ(relation.relation_pos_lat(3, 2), 5);
  EXPECT_EQ(relation.north(), 5);
  EXPECT_EQ(relation.south(), 1);

  // Way operations without a started way do nothing.
  Partial_Relation_Geometry lone;
  lone.add_way_point({1, 1});
  lone.add_way_placeholder();
  EXPECT_TRUE(lone.get_components()->empty());
  EXPECT_FALSE(lone.has_center());

  // A copy finds its positions from the components.
  const auto copy = relation.clone();
  EXPECT_TRUE(copy->has_center());
  EXPECT_EQ(copy->north(), 5);
  Partial_Relation_Geometry empty_way;
  empty_way.start_way();
  empty_way.add_way_placeholder();
  // A way holding only placeholders gives its copy no centre either.
  EXPECT_FALSE(empty_way.clone()->has_center());
}

TEST(GeometryCopies, AreDeepAndIndependent) {
  auto compound = compound_of_point_and_line();
  // The copy owns separate components and still answers after the original is destroyed.
  const auto copy = compound->clone();
  const Opaque_Geometry* original_first = (*compound->get_components())[0].get();
  const Opaque_Geometry* copy_first = (*copy->get_components())[0].get();
  EXPECT_NE(original_first, copy_first);
  compound.reset();
  EXPECT_EQ(copy->relation_pos_lat(0), -10);
  EXPECT_EQ(copy->relation_way_size(1), 2u);
}

}  // namespace
