// Walks over the members of hand-made ways and relations: positions,
// references, types, roles and the angles at a way's vertices.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "query/element_functions/vertex_angle.h"
#include "tests/query/element_functions/element_contexts.h"

namespace {

using namespace element_test;

// Every way built here is constructed from 5; the per_member(id()) case expects 5 for each member.
Way_Skeleton way_of(const std::vector<uint64_t>& ids) {
  Way_Skeleton way(Uint32_Index(5));
  for (uint64_t id : ids)
    way.nds.push_back(Uint64(id));
  return way;
}

// Only element and geometry are set; without a geometry, angle() has nothing to work on and gives
// empty values.
Element_With_Context<Way_Skeleton> context_of(const Way_Skeleton& way,
                                              const Opaque_Geometry* geometry = nullptr) {
  Element_With_Context<Way_Skeleton> result;
  result.element = &way;
  result.geometry = geometry;
  return result;
}

TEST(Per_Member, walks_the_node_references_of_ways) {
  struct Case {
    const char* expression;
    std::vector<uint64_t> nds;
    const char* result;
  };
  // Positions count from 1. per_vertex leaves out both ends of an open way (five nodes give
  // 2;3;4), but for a closed way, whose first and last ids match, it keeps the closing member
  // (1,2,3,4,1 gives 2;3;4;5); two nodes give nothing. A nested walk repeats the inner walk per
  // outer member, so three members give nine values, and three empty roles join to ";;".
  const Case cases[] = {
      {"per_member(pos())", {1, 2, 3, 4}, "1;2;3;4"},
      {"per_member(ref())", {7, 8, 7}, "7;8;7"},
      {"per_member(mtype())", {7, 8}, "node;node"},
      {"per_member(role())", {1, 2, 3}, ";;"},
      {"per_member(pos())", {}, ""},
      {"per_member(pos())", {9}, "1"},
      {"per_vertex(pos())", {1, 2, 3, 4, 5}, "2;3;4"},
      {"per_vertex(pos())", {1, 2, 3, 4, 1}, "2;3;4;5"},
      {"per_vertex(pos())", {1, 2, 1}, "2;3"},
      {"per_vertex(pos())", {1, 2}, ""},
      {"per_member(per_member(pos()))", {1, 2, 3}, "1;2;3;1;2;3;1;2;3"},
      {"per_member(pos()*10+1)", {1, 2}, "11;21"},
      {"per_member(id())", {1, 2}, "5;5"},
  };
  for (const Case& c : cases) {
    const Way_Skeleton way = way_of(c.nds);
    EXPECT_EQ(value_of(c.expression, context_of(way)), c.result) << c.expression;
  }
}

TEST(Per_Member, walks_the_members_of_relations) {
  Relation_Skeleton relation(Uint32_Index(3));
  // Member types 0, 1, 2 name node, way and relation; 7 matches none of them and shows as
  // "invalid". Roles are ids into the database's role table.
  relation.members = {{Uint64(11), Relation_Entry::NODE, 0},
                      {Uint64(12), Relation_Entry::WAY, 1},
                      {Uint64(13), Relation_Entry::RELATION, 2},
                      {Uint64(14), 7, 0}};
  Element_With_Context<Relation_Skeleton> data;
  data.element = &relation;
  struct Case {
    const char* expression;
    const char* result;
  };
  // Role id 2 is not in the database's table.
  const Case cases[] = {
      {"per_member(pos())", "1;2;3;4"},
      {"per_member(ref())", "11;12;13;14"},
      {"per_member(mtype())", "node;way;relation;invalid"},
      {"per_member(role())", "a;b;???;a"},
      {"per_member(angle())", ";;;"},
      {"per_vertex(pos())", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(value_of(c.expression, data), c.result) << c.expression;
  // A relation without members gives the empty text, as an empty way does.
  Relation_Skeleton empty(Uint32_Index(4));
  data.element = &empty;
  EXPECT_EQ(value_of("per_member(pos())", data), "");
}

TEST(Per_Member, is_empty_for_other_kinds_and_without_element) {
  const Elements e;
  // The expected strings hold one value per element kind, separated by "|", eight in all; only the
  // third to sixth kinds have members, and only the third and fourth yield a vertex.
  EXPECT_EQ(values_by_kind("per_member(pos())", e), "||1;2;3|1;2;3|1;2;3|1;2;3||");
  EXPECT_EQ(values_by_kind("per_vertex(pos())", e), "||2|2||||");
  EXPECT_EQ(value_without_element("per_member(pos())"), "");
}

// A member function standing directly under an element holder, as the XML
// form allows, has no position and so no value.
TEST(Per_Member, member_functions_outside_a_walk_are_empty) {
  const Elements e;
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  for (const char* element : {"eval-pos", "eval-ref", "eval-membertype", "eval-role",
                              "eval-angle"}) {
    auto* evaluator = static_cast<Evaluator*>(factory.create_statement(element, 1, {}));
    Prepare_Task_Context context(evaluator->request_context(), *evaluator, runtime());
    auto task = evaluator->get_string_task(context, nullptr);
    EXPECT_EQ(task->eval(e.way_context(), nullptr), "") << element;
    EXPECT_EQ(task->eval(e.relation_context(), nullptr), "") << element;
    // Without any element the tasks also give the empty text.
    EXPECT_EQ(task->eval(nullptr), "") << element;
  }
  // Without a child the walk has nothing to evaluate, so no string task is handed out, and no
  // static error is recorded for it.
  auto* childless = static_cast<Evaluator*>(factory.create_statement("eval-per-member", 2, {}));
  Prepare_Task_Context context(childless->request_context(), *childless, runtime());
  EXPECT_EQ(childless->get_string_task(context, nullptr), nullptr);
  EXPECT_TRUE(errors.static_errors.empty());
}

// Angles by a numpy-free recomputation: a right turn, a left turn, straight
// on, and a reversal, on small steps near Monaco.
TEST(Per_Member, angles_at_vertices) {
  struct Case {
    std::vector<Point_Double> points;
    std::vector<uint64_t> nds;
    const char* angles;
  };
  // d is a thousandth of a degree, about a hundred metres north to south, small enough that the
  // turns stay close to whole angles.
  const double a = 43.73, o = 7.42, d = 0.001;
  const Case cases[] = {
      // North, then east: a right turn, positive; then south: right again.
      {{{a, o}, {a + d, o}, {a + d, o + d}, {a, o + d}}, {1, 2, 3, 4}, "90.000;90.000"},
      {{{a, o}, {a + d, o}, {a + d, o - d}}, {1, 2, 3}, "-90.000"},
      {{{a, o}, {a + d, o}, {a + 2 * d, o}}, {1, 2, 3}, "0.000"},
      // A reversal: the cosine is held at -1, whatever rounding gives.
      {{{a, o}, {a + d, o}, {a, o}}, {1, 2, 3}, "-180.000"},
      // A repeated position gives its segment no direction.
      {{{a, o}, {a, o}, {a + d, o}, {a + d, o + d}}, {1, 2, 3, 4}, "NaN;90.000"},
      // Closed: the closing vertex turns into the first segment again.
      {{{a, o}, {a + d, o}, {a + d, o + d}, {a, o + d}, {a, o}},
       {1, 2, 3, 4, 1},
       "90.000;90.000;90.000;90.000"},
  };
  for (const Case& c : cases) {
    const Way_Skeleton way = way_of(c.nds);
    const Linestring_Geometry line(c.points);
    const std::string result = value_of("per_vertex(angle())", context_of(way, &line));
    // The small steps bend the planes a little: compare to 0.01 degrees.
    std::vector<std::string> got, wanted;
    std::istringstream got_in(result), wanted_in(c.angles);
    for (std::string item; std::getline(got_in, item, ';');) got.push_back(item);
    for (std::string item; std::getline(wanted_in, item, ';');) wanted.push_back(item);
    // A count mismatch stops this test at once, as indexing the two lists below would go wrong
    // otherwise.
    ASSERT_EQ(got.size(), wanted.size()) << result;
    for (size_t i = 0; i < got.size(); ++i) {
      if (wanted[i] == "NaN") {
        EXPECT_EQ(got[i], "NaN") << result;
        continue;
      }
      // Only magnitudes are compared, since straight on and reversal may come with either sign
      // (such as -0.000); the sign is checked for the 90 degree turns alone.
      EXPECT_NEAR(std::abs(std::stod(got[i])), std::abs(std::stod(wanted[i])), 0.01) << result;
      if (std::abs(std::stod(wanted[i])) == 90)
        EXPECT_EQ(got[i][0] == '-', wanted[i][0] == '-') << result;
    }
  }
}

TEST(Per_Member, angles_at_the_ends_of_open_ways_and_without_geometry) {
  const double a = 43.73, o = 7.42, d = 0.001;
  const Way_Skeleton way = way_of({1, 2, 3});
  const Linestring_Geometry line({{a, o}, {a + d, o}, {a + 2 * d, o}});
  const std::string straight = value_of("per_member(angle())", context_of(way, &line));
  // An open way's end members have no angle and so give empty values around the middle one.
  EXPECT_TRUE(straight == ";0.000;" || straight == ";-0.000;") << straight;
  EXPECT_EQ(value_of("per_member(angle())", context_of(way)), ";;");
  // A way whose middle position is missing.
  Partial_Way_Geometry partial;
  // With the middle point at (100, 200), the expected value at the middle vertex is NaN rather
  // than an angle.
  partial.add_point({a, o});
  partial.add_point({100.0, 200.0});
  partial.add_point({a + 2 * d, o});
  EXPECT_EQ(value_of("per_member(angle())", context_of(way, &partial)), ";NaN;");
}

// Contexts are rebuilt per element, and the next way's geometry may stand
// at the address of the last one: the vectors of one way never serve
// another, nor another version of the same way.
TEST(Per_Member, angles_never_come_from_a_previous_way) {
  harness::Expression expression("per_vertex(angle())", Statement::elem_eval);
  auto task = string_task(expression);
  const double a = 43.73, o = 7.42, d = 0.001;
  const Way_Skeleton way = way_of({1, 2, 3});
  // Both geometries are placed in this one buffer, so the second has the same address as the
  // first; a task that kept anything by that address would give -90 a second time.
  alignas(Linestring_Geometry) unsigned char storage[sizeof(Linestring_Geometry)];
  auto* left = new (storage) Linestring_Geometry({{a, o}, {a + d, o}, {a + d, o - d}});
  EXPECT_EQ(task->eval(context_of(way, left), nullptr).substr(0, 4), "-90.");
  // Objects made by placement new need explicit destructor calls before the storage is used again.
  left->~Linestring_Geometry();
  auto* right = new (storage) Linestring_Geometry({{a, o}, {a + d, o}, {a + d, o + d}});
  EXPECT_EQ(task->eval(context_of(way, right), nullptr).substr(0, 3), "90.");
  right->~Linestring_Geometry();
}

TEST(Per_Member, cartesian_vectors_lie_on_the_unit_sphere) {
  // The expectations fix the axes: latitude 90 lies on x, (0, 90) on y and (0, 0) on z, each a
  // unit vector.
  const Cartesian north(90, 0), east(0, 90), origin(0, 0);
  EXPECT_NEAR(north.x, 1, 1e-12);
  EXPECT_NEAR(east.y, 1, 1e-12);
  EXPECT_NEAR(origin.z, 1, 1e-12);
}

TEST(Per_Member, parse_checks_and_dumps) {
  struct Case {
    const char* expression;
    const char* error;
  };
  // Each message begins with the line number, 1 here, and the case passes if it is anywhere in the
  // list of errors.
  const Case cases[] = {
      {"pos()", "1: pos(...) must be called in a context where it can evaluate an element's "
                "member"},
      {"per_member(pos()) + angle()", "1: angle(...) must be called in a context where it can "
                                      "evaluate an element's member"},
      {"per_member(abc)", "1: per_member(...) needs an argument"},
      {"per_member()", "1: per_member(...) must have one or more arguments"},
      {"per_vertex(pos(1))", "1: pos(...) does not accept any arguments"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> errors = errors_of(c.expression);
    EXPECT_NE(std::find(errors.begin(), errors.end(), c.error), errors.end())
        << c.expression << ": " << (errors.empty() ? "no error" : errors.front());
  }
  // A walk cannot follow a set prefix, yet it may stand inside arithmetic.
  EXPECT_FALSE(errors_of("_.per_member(pos())").empty());
  EXPECT_TRUE(errors_of("1 + per_member(pos())").empty());
  harness::Expression angles("per_vertex(angle())", Statement::elem_eval);
  EXPECT_EQ(angles.evaluator->dump_compact_ql(""), "per_vertex(angle())");
  EXPECT_EQ(angles.evaluator->dump_xml(""),
            "<eval-per-vertex>\n  <eval-angle/>\n</eval-per-vertex>\n");
  // Angles need both the geometry and the skeleton of each element; reading roles asks for role
  // names to be loaded.
  EXPECT_EQ(angles.evaluator->request_context().pending_usage,
            Set_Usage::GEOMETRY | Set_Usage::SKELETON);
  harness::Expression roles("per_member(role())", Statement::elem_eval);
  EXPECT_TRUE(roles.evaluator->request_context().role_names);
}

}  // namespace
