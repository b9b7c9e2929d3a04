// Derived elements of the two runs of a difference request are matched by
// content: centre, geometry and tags without "_previous" and "_next".

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "elements/compound_geometries.h"
#include "elements/line_geometries.h"
#include "elements/simple_geometries.h"
#include "query/derived_comparison.h"

namespace {

using Tags = std::vector<std::pair<std::string, std::string>>;
using Derived_Map = std::map<Uint31_Index, std::vector<Derived_Structure>>;

// A point geometry at the given latitude and longitude, owned by the caller.
std::unique_ptr<Opaque_Geometry> point(double lat, double lon) {
  return std::make_unique<Point_Geometry>(lat, lon);
}

std::unique_ptr<Opaque_Geometry> line(std::vector<Point_Double> points) {
  return std::make_unique<Linestring_Geometry>(points);
}

// Builds a derived element with type, id and tags; the geometry is optional and stays null when
// left out.
Derived_Structure derived(const char* type, uint64_t id, Tags tags,
                          std::unique_ptr<Opaque_Geometry> geometry = nullptr) {
  return Derived_Structure(type, Uint64(id), std::move(tags), std::move(geometry));
}

// Puts all elements under the single index 0, in the given order, as compare_deriveds expects a
// map by index.
Derived_Map map_of(std::vector<Derived_Structure> elements) {
  Derived_Map result;
  for (auto& element : elements) result[Uint31_Index(0u)].push_back(std::move(element));
  return result;
}

// Type and id are ignored: "stat" 1 matches "count" 7 with equal tags and centre. _previous and
// _next are ignored too. Order within a side does not matter: of a,b,c against c,a,d only b and d
// are reported. A moved centre alone, from (1,2) to (1,3), makes both sides reported.
TEST(Derived_Comparison, reports_only_elements_without_an_equal_on_the_other_side) {
  struct Case {
    const char* what;
    std::vector<Derived_Structure> old_side, new_side;
    std::vector<std::string> only_old, only_new;  // a tag value of each reported element
  };
  std::vector<Case> cases;
  cases.push_back({"empty sides", {}, {}, {}, {}});
  {
    Case c{"made again with a new id and type", {}, {}, {}, {}};
    c.old_side.push_back(derived("stat", 1, {{"n", "3"}}, point(1, 2)));
    c.new_side.push_back(derived("count", 7, {{"n", "3"}}, point(1, 2)));
    cases.push_back(std::move(c));
  }
  {
    Case c{"_previous and _next do not count", {}, {}, {}, {}};
    c.old_side.push_back(derived("stat", 1, {{"_previous", "a"}, {"n", "3"}}));
    c.new_side.push_back(derived("stat", 2, {{"n", "3"}, {"_next", "b"}}));
    cases.push_back(std::move(c));
  }
  {
    Case c{"changed tag value", {}, {}, {"3"}, {"4"}};
    c.old_side.push_back(derived("stat", 1, {{"n", "3"}}));
    c.new_side.push_back(derived("stat", 1, {{"n", "4"}}));
    cases.push_back(std::move(c));
  }
  {
    Case c{"moved centre", {}, {}, {"x"}, {"x"}};
    c.old_side.push_back(derived("stat", 1, {{"n", "x"}}, point(1, 2)));
    c.new_side.push_back(derived("stat", 1, {{"n", "x"}}, point(1, 3)));
    cases.push_back(std::move(c));
  }
  {
    Case c{"one of three removed, one added", {}, {}, {"b"}, {"d"}};
    for (const char* value : {"a", "b", "c"}) c.old_side.push_back(derived("s", 1, {{"n", value}}));
    for (const char* value : {"c", "a", "d"}) c.new_side.push_back(derived("s", 9, {{"n", value}}));
    cases.push_back(std::move(c));
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Derived_Structure> only_old, only_new;
    // The pacing object compare_deriveds takes; a default Value_Watch is given.
    Paced_Work unchecked{Value_Watch()};
    compare_deriveds(map_of(std::move(c.old_side)), map_of(std::move(c.new_side)), only_old,
                     only_new, unchecked);
    std::vector<std::string> old_values, new_values;
    // In every case the last tag is "n", so its value names the reported element.
    for (const auto& element : only_old) old_values.push_back(element.tags.back().second);
    for (const auto& element : only_new) new_values.push_back(element.tags.back().second);
    EXPECT_EQ(old_values, c.only_old);
    EXPECT_EQ(new_values, c.only_new);
  }
}

// The old side and its geometry are destroyed at the end of the inner block. A readable centre
// latitude of 5 afterwards shows that the reported element holds a geometry of its own.
TEST(Derived_Comparison, reported_elements_are_copies_with_their_own_geometry) {
  std::vector<Derived_Structure> only_old, only_new;
  {
    Derived_Map old_side = map_of({});
    old_side[Uint31_Index(0u)].push_back(derived("stat", 1, {{"n", "1"}}, point(5, 6)));
    Paced_Work unchecked{Value_Watch()};
    compare_deriveds(old_side, {}, only_old, only_new, unchecked);
  }
  ASSERT_EQ(only_old.size(), 1u);
  ASSERT_NE(only_old.front().geometry, nullptr);
  EXPECT_EQ(only_old.front().geometry->center_lat(), 5);
}

// Handles order by geometry first: an element with a centre comes before one without. Lower
// latitude comes first, so (9,50) precedes (10,10) despite the larger longitude. Then fewer tags
// come first. Because _next is not counted, {k} and {k,_next} are equivalent, and neither is less
// than the other.
TEST(Derived_Comparison, order_of_handles) {
  const Derived_Structure with_centre = derived("a", 1, {}, point(10, 10));
  const Derived_Structure without_geometry = derived("a", 1, {{"k", "v"}});
  const Derived_Structure lower_centre = derived("a", 1, {}, point(9, 50));
  const Derived_Structure more_tags = derived("a", 1, {{"k", "v"}, {"l", "w"}});
  const Derived_Structure skipped_only = derived("a", 1, {{"k", "v"}, {"_next", "z"}});
  struct Case {
    const char* what;
    const Derived_Structure& a;
    const Derived_Structure& b;
    bool less;
  };
  const Case cases[] = {
      {"a centre before no geometry", with_centre, without_geometry, true},
      {"no geometry after a centre", without_geometry, with_centre, false},
      {"lower latitude first", lower_centre, with_centre, true},
      {"fewer tags first", without_geometry, more_tags, true},
      {"a skipped tag is no tag", without_geometry, skipped_only, false},
      {"a skipped tag is no tag, reversed", skipped_only, without_geometry, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Derived_Structure_Handle(c.a) < Derived_Structure_Handle(c.b), c.less);
  }
}

// Only the sign of compare_geometry is checked, so any negative or positive value is reduced to -1
// or 1.
int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Compounds compare part by part. pair_a and pair_b share (1,1) and differ in the second point's
// longitude, 2 against 3, so pair_a sorts first.
TEST(Derived_Comparison, geometry_order) {
  // Builds a compound that takes ownership of each part in the given order.
  auto compound = [](std::vector<std::unique_ptr<Opaque_Geometry>> parts) {
    auto result = std::make_unique<Compound_Geometry>();
    for (auto& part : parts) result->add_component(std::move(part));
    return result;
  };
  std::vector<std::unique_ptr<Opaque_Geometry>> two_points;
  two_points.push_back(point(1, 1));
  two_points.push_back(point(2, 2));
  std::vector<std::unique_ptr<Opaque_Geometry>> other_two_points;
  other_two_points.push_back(point(1, 1));
  other_two_points.push_back(point(2, 3));
  std::vector<std::unique_ptr<Opaque_Geometry>> one_point;
  one_point.push_back(point(1, 1));
  const auto pair_a = compound(std::move(two_points));
  const auto pair_b = compound(std::move(other_two_points));
  const auto single = compound(std::move(one_point));
  const auto short_line = line({{1, 1}, {2, 2}});
  const auto long_line = line({{1, 1}, {2, 2}, {3, 3}});
  const auto same_line = line({{1, 1}, {2, 2}});
  const auto origin = point(0, 0);
  const Null_Geometry nothing;
  struct Case {
    const char* what;
    const Opaque_Geometry& a;
    const Opaque_Geometry& b;
    int expected;
  };
  const Case cases[] = {
      {"equal lines", *short_line, *same_line, 0},
      {"a centre sorts before none", *origin, nothing, -1},
      {"equal compounds", *pair_a, *pair_a, 0},
      {"compounds by their first differing part", *pair_a, *pair_b, -1},
      {"nothing equals nothing", nothing, nothing, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is also checked reversed, so the order must be antisymmetric: swapping the
    // arguments flips the sign, and equal stays equal.
    EXPECT_EQ(sign(compare_geometry(c.a, c.b)), c.expected);
    EXPECT_EQ(sign(compare_geometry(c.b, c.a)), -c.expected);
  }
  // Lines and compounds of different sizes are never equal.
  EXPECT_NE(compare_geometry(*short_line, *long_line), 0);
  // Only inequality is checked here, not which side sorts first.
  EXPECT_NE(compare_geometry(*single, *pair_a), 0);
}

}  // namespace
