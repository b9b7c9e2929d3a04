// Boxes: centre, point and segment tests; bounds of point lists and
// component lists, including the antimeridian rules.

#include "storage/geometry_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "elements/geometry_classes.h"

namespace {

void expect_box(const Bbox_Double& got, const Bbox_Double& want) {
  EXPECT_EQ(got.south, want.south);
  EXPECT_EQ(got.west, want.west);
  EXPECT_EQ(got.north, want.north);
  EXPECT_EQ(got.east, want.east);
}

TEST(BboxDouble, CentreLongitude) {
  const struct {
    double west, east, center;
  } cases[] = {
      {10, 20, 15}, {170, -170, 180}, {160, -170, 175}, {175, -165, -175}, {-180, 180, 0},
  };
  for (const auto& c : cases) {
    const Bbox_Double box{0, c.west, 10, c.east};
    EXPECT_EQ(box.center_lon(), c.center) << c.west << " " << c.east;
    EXPECT_EQ(box.center_lat(), 5);
  }
}

TEST(BboxDouble, ContainsIsInclusiveAndCrossesTheAntimeridian) {
  const Bbox_Double plain{10, 20, 30, 40};
  const Bbox_Double across{10, 170, 30, -170};
  const struct {
    const Bbox_Double* box;
    double lat, lon;
    bool inside;
  } cases[] = {
      {&plain, 10, 20, true},      {&plain, 30, 40, true},      {&plain, 20, 30, true},
      {&plain, 9.999, 30, false},  {&plain, 30.001, 30, false}, {&plain, 20, 19.999, false},
      {&plain, 20, 40.001, false}, {&across, 20, 175, true},    {&across, 20, -175, true},
      {&across, 20, 0, false},     {&across, 20, 170, true},    {&across, 20, -170, true},
      {&across, 20, 180, true},    {&across, 31, 175, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.box->contains({c.lat, c.lon}), c.inside) << c.lat << " " << c.lon;
}

TEST(BboxDouble, SegmentIntersection) {
  const Bbox_Double plain{10, 20, 30, 40};
  const Bbox_Double across{10, 170, 30, -170};
  const Bbox_Double east_edge{10, 100, 30, 180};
  const Bbox_Double west_edge{10, -180, 30, -100};
  const struct {
    const Bbox_Double* box;
    Point_Double a, b;
    bool touches;
  } cases[] = {
      // Ends west and east of the box inside the band.
      {&plain, {20, 0}, {20, 60}, true},
      // Wholly south or north of the box.
      {&plain, {0, 0}, {5, 60}, false},
      {&plain, {35, 0}, {40, 60}, false},
      // Crosses the band west of the box.
      {&plain, {0, 10}, {40, 15}, false},
      // Diagonal through the box from south-west to north-east.
      {&plain, {0, 10}, {40, 50}, true},
      // Diagonal that passes the corner outside.
      {&plain, {0, 35}, {20, 55}, false},
      // Touches the corner exactly.
      {&plain, {0, 30}, {20, 50}, true},
      // The short way across the antimeridian into a box that spans it.
      {&across, {20, 160}, {20, -160}, true},
      {&across, {20, -160}, {20, 160}, true},
      // The same segment does not touch a box near longitude 0.
      {&plain, {20, 160}, {20, -160}, false},
      // Into a box ending at 180, from the western hemisphere.
      {&east_edge, {20, -170}, {20, 170}, true},
      {&east_edge, {20, -170}, {20, -160}, false},
      // A box starting at -180, from the eastern hemisphere: the segment
      // covers 170..180 and -180..-170 (the implementer's case).
      {&west_edge, {20, 170}, {20, -170}, true},
      {&west_edge, {20, 175}, {20, 179}, false},
      // A segment ending exactly at 180 and a box west of it.
      {&plain, {20, 180}, {20, -179}, false},
      // Longitude 180 is the meridian where a box from -180 begins.
      {&west_edge, {20, 180}, {20, 179}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.box->intersects(c.a, c.b), c.touches)
        << "(" << c.a.lat << "," << c.a.lon << ")-(" << c.b.lat << "," << c.b.lon << ") box "
        << c.box->west << ".." << c.box->east;
}

TEST(CalcBounds, PointLists) {
  const Point_Double gap{100, 200};
  const struct {
    std::vector<Point_Double> points;
    Bbox_Double bounds;
  } cases[] = {
      {{{10, 170}, {20, -170}}, {10, 170, 20, -170}},
      {{{0, 10}, {0, 170}, {0, -170}}, {0, -180, 0, 180}},
      {{{1, 2}, {-3, 4}, gap, {5, -6}}, {-3, -6, 5, 4}},
      {{gap, gap}, Bbox_Double::invalid},
      {{}, Bbox_Double::invalid},
      // No positive longitude: p is 180.
      {{{0, -179}, {0, 0}}, {0, -179, 0, 0}},
      // Any latitude of 100 or more is a placeholder, whatever the longitude.
      {{{100, 5}, {150, -5}, {1, 1}}, {1, 1, 1, 1}},
      {{{0, 0}, {0, 180}}, {0, 0, 0, 180}},
      {{{0, 179}, {0, -179}, {0, 10}}, {0, 10, 0, -179}},
  };
  for (const auto& c : cases) expect_box(*calc_bounds(c.points), c.bounds);
}

TEST(CalcBounds, ListsOfLinesUseAllTheirPositions) {
  const std::vector<std::vector<Point_Double>> lines = {{{10, 170}}, {{20, -170}, {100, 200}}};
  expect_box(*calc_bounds(lines), {10, 170, 20, -170});
  expect_box(*calc_bounds(std::vector<std::vector<Point_Double>>{}), Bbox_Double::invalid);
}

std::unique_ptr<Opaque_Geometry> box(double s, double w, double n, double e) {
  return std::make_unique<Bbox_Geometry>(s, w, n, e);
}

TEST(CalcBounds, ComponentLists) {
  const struct {
    std::vector<Bbox_Double> boxes;
    Bbox_Double bounds;
  } cases[] = {
      {{{0, 0, 1, 1}, {2, 3, 4, 5}}, {0, 0, 4, 5}},
      {{{0, 170, 1, 175}, {2, -175, 4, -170}}, {0, 170, 4, -170}},
      // One component across the antimeridian, one beside it.
      {{{0, 170, 1, -170}, {2, 160, 4, 165}}, {0, 160, 4, -170}},
      // A component over longitude 0 ends the second pass.
      {{{0, -10, 1, 10}, {2, 170, 4, 175}, {0, -175, 1, -170}}, {0, -180, 4, 180}},
      // A component across the antimeridian that reaches west of 0 or east
      // of 0 leaves no gap: the whole width, never an invalid box.
      {{{0, -10, 1, -20}}, {0, -180, 1, 180}},
      {{{0, 170, 1, 10}}, {0, -180, 1, 180}},
      {{{0, 170, 1, 10}, {2, 20, 3, 30}}, {0, -180, 3, 180}},
      {{}, Bbox_Double::invalid},
  };
  for (const auto& c : cases) {
    Geometry_List components;
    for (const Bbox_Double& b : c.boxes)
      components.push_back(box(b.south, b.west, b.north, b.east));
    expect_box(*calc_bounds(components), c.bounds);
  }
}

TEST(CalcBounds, ComponentsWithoutBoxAreSkipped) {
  Geometry_List components;
  components.push_back(std::make_unique<Null_Geometry>());
  components.push_back(std::make_unique<Point_Geometry>(5, 6));
  components.push_back(std::make_unique<Partial_Way_Geometry>());
  expect_box(*calc_bounds(components), {5, 6, 5, 6});
}

TEST(CompoundGeometry, ComponentAcrossTheAntimeridianStillHasACentre) {
  // A box component with west -10 and east -20 covers all but 10 degrees.
  Compound_Geometry compound;
  compound.add_component(box(0, -10, 10, -20));
  EXPECT_TRUE(compound.has_center());
  EXPECT_EQ(compound.west(), -180);
  EXPECT_EQ(compound.east(), 180);
  EXPECT_EQ(compound.center_lat(), 5);
}

}  // namespace
