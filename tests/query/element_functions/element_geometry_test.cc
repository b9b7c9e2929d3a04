// Shapes of hand-made elements (is_closed, geom, length, lat, lon), the
// geometry functions center, trace and hull, and the constructors pt, lstr
// and poly.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/query/element_functions/element_contexts.h"

namespace {

using namespace element_test;

TEST(Element_Geometry, values_per_kind) {
  const Elements e;
  struct Case {
    const char* expression;
    const char* by_kind;  // node|attic node|way|attic way|relation|attic relation|area|derived
  };
  // The line runs 0.001 degrees north, then 0.001 degrees east at the
  // equator: 2 * 111.111 m on this sphere.
  const Case cases[] = {
      {"is_closed()", "NaW|NaW|0|0|NaW|NaW|NaW|NaW"},
      {"length()", "0|0|222.222|222.222|222.222|222.222|0|0"},
      {"lat()", "51.5000000|51.5000000|0.0005000|0.0005000|0.0005000|0.0005000|NaN|0.0000000"},
      {"lon()", "-0.1000000|-0.1000000|0.0005000|0.0005000|0.0005000|0.0005000|NaN|0.5000000"},
      {"geom()", "<Opaque_Geometry>|<Opaque_Geometry>|<Opaque_Geometry>|<Opaque_Geometry>|"
                 "<Opaque_Geometry>|<Opaque_Geometry>|<Opaque_Geometry>|<Opaque_Geometry>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(values_by_kind(c.expression, e), c.by_kind) << c.expression;
  // With no element at all, the shape functions yield the empty text rather than NaN or 0.
  for (const char* text : {"is_closed()", "length()", "lat()", "lon()"})
    EXPECT_EQ(value_without_element(text), "") << text;
}

// Each case holds only a way with node ids and no geometry, so the result can come from the node
// list alone; a single node counts as closed ("1") and an empty list as open ("0").
TEST(Element_Geometry, is_closed_reads_the_node_list_alone) {
  struct Case {
    std::vector<uint64_t> nds;
    const char* closed;
  };
  const Case cases[] = {{{7, 8, 9, 7}, "1"}, {{7, 8, 9}, "0"}, {{7}, "1"}, {{}, "0"}};
  for (const Case& c : cases) {
    Way_Skeleton way(Uint32_Index(1));
    for (uint64_t id : c.nds)
      way.nds.push_back(Uint64(id));
    Element_With_Context<Way_Skeleton> data;
    data.element = &way;
    EXPECT_EQ(value_of("is_closed()", data), c.closed) << c.nds.size();
  }
}

// The way keeps its element but loses its geometry: lat and lon turn NaN, length 0, and geom()
// returns an object that is neither line, rings nor point, which describe() prints as "null".
TEST(Element_Geometry, values_without_requested_geometry) {
  Elements e;
  Element_With_Context<Way_Skeleton> data = e.way_context();
  data.geometry = nullptr;
  EXPECT_EQ(value_of("lat()", data), "NaN");
  EXPECT_EQ(value_of("lon()", data), "NaN");
  EXPECT_EQ(value_of("length()", data), "0");
  EXPECT_EQ(geometry_of("geom()", &data), "null");
}

// center() of the line is its box centre and is unchanged when applied again. hull() of three
// points closes the ring by repeating the first. A pt() with an unreadable coordinate gives a null
// centre, and trace() of it an empty compound. A null element makes every task return no geometry,
// printed "none".
TEST(Element_Geometry, geometries_of_elements_and_functions) {
  const Elements e;
  const auto way = e.way_context();
  const auto node = e.node_context();
  const auto area = e.area_context();
  struct Case {
    const char* expression;
    std::string result;
  };
  const Case cases[] = {
      {"geom()", "line 0,0 0,0.001 0.001,0.001"},
      {"center(geom())", "point 0.0005,0.0005"},
      {"center(center(geom()))", "point 0.0005,0.0005"},
      {"hull(geom())", "rings [0,0 0,0.001 0.001,0.001 0,0]"},
      {"trace(geom())", "compound of 1"},
      {"center(pt(1,2))", "point 1,2"},
      {"hull(pt(1,2))", "point 1,2"},
      {"center(pt(\"\",2))", "null"},
      {"trace(pt(\"x\",2))", "compound of 0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(geometry_of(c.expression, &way), c.result) << c.expression;
  EXPECT_EQ(geometry_of("geom()", &node), "point 51.5,-0.1");
  EXPECT_EQ(geometry_of("geom()", &area), "null");
  EXPECT_EQ(geometry_of("center(geom())", &area), "null");
  const Element_With_Context<Way_Skeleton>* none = nullptr;
  EXPECT_EQ(geometry_of("geom()", none), "none");
  EXPECT_EQ(geometry_of("center(geom())", none), "none");
  EXPECT_EQ(geometry_of("hull(geom())", none), "none");
  EXPECT_EQ(geometry_of("trace(geom())", none), "none");
}

// Two evals of geom() must return distinct objects, neither of which is the element's own line,
// and freeing the first must leave e.line intact. The runtime is empty because geom() reads no
// tables.
TEST(Element_Geometry, geom_hands_out_independent_copies) {
  const Elements e;
  harness::Expression expression("geom()", Statement::elem_eval);
  Prepare_Task_Context& context = expression.context.emplace(
      expression.evaluator->request_context(), *expression.evaluator, harness::empty_runtime());
  auto task = expression.evaluator->get_geometry_task(context);
  std::unique_ptr<Opaque_Geometry> first(task->eval(e.way_context()));
  std::unique_ptr<Opaque_Geometry> second(task->eval(e.way_context()));
  EXPECT_NE(first.get(), second.get());
  EXPECT_NE(first.get(), static_cast<const Opaque_Geometry*>(&e.line));
  first.reset();
  EXPECT_EQ(describe(&e.line), "line 0,0 0,0.001 0.001,0.001");
}

// Coordinates are parsed from text: bounds ±90 and ±180 are inclusive, leading blanks pass but
// trailing ones fail, "nan" and the empty text fail, and "1e1" and "0x10" read as 10 and 16.
TEST(Element_Geometry, points_from_texts) {
  const Elements e;
  const auto way = e.way_context();
  struct Case {
    const char* lat;
    const char* lon;
    const char* result;
  };
  const Case cases[] = {
      {"51.5", "-0.1", "point 51.5,-0.1"}, {"90", "180", "point 90,180"},
      {"-90", "-180", "point -90,-180"},   {"90.0000001", "0", "null"},
      {"0", "180.5", "null"},              {" 51.5", "0", "point 51.5,0"},
      {"51.5 ", "0", "null"},              {"51.5x", "0", "null"},
      {"abc", "0", "null"},                {"nan", "0", "null"},
      {"", "0", "null"},                   {"0", "", "null"},
      {"1e1", "0x10", "point 10,16"},
  };
  for (const Case& c : cases) {
    // Both coordinates are passed as quoted literals, so the text parsing of pt() is exercised
    // rather than numeric constants.
    const std::string text =
        "pt(" + harness::quoted(c.lat) + "," + harness::quoted(c.lon) + ")";
    EXPECT_EQ(geometry_of(text, &way), c.result) << text;
  }
  // On the way the two values are its centre 0.0005,0.0005; on the area they are NaN, which pt()
  // turns into a null point.
  EXPECT_EQ(geometry_of("pt(lat(),lon())", &way), "point 0.0005,0.0005");
  Element_With_Context<Area_Skeleton> area = e.area_context();
  EXPECT_EQ(geometry_of("pt(lat(),lon())", &area), "null");
  // As a string, a geometry value prints its type name in angle brackets.
  EXPECT_EQ(value_of("pt(1,2)", way), "<Point_Geometry>");
}

TEST(Element_Geometry, lines_and_polygons_from_geometries) {
  const Elements e;
  const auto way = e.way_context();
  struct Case {
    const char* expression;
    const char* result;
  };
  const Case cases[] = {
      {"lstr(pt(1,2),pt(3,4))", "line 1,2 3,4"},
      {"lstr(pt(1,2),pt(\"x\",4),pt(5,6))", "line 1,2 5,6"},
      {"lstr(pt(1,2))", "line 1,2"},
      {"lstr(pt(\"x\",2))", "line"},
      {"lstr(geom(),pt(1,1))", "line 0.0005,0.0005 1,1"},
      {"lstr(pt(1,2),pt(3,4),pt(5,6))", "line 1,2 3,4 5,6"},
      {"poly(lstr(pt(0,0),pt(0,0.001),pt(0.001,0.001)))", "rings [0,0 0,0.001 0.001,0.001 0,0]"},
      {"poly(pt(0,0),lstr(pt(0,0)))", "rings"},
      // Either way round, the ring runs with the inside on its left; long
      // edges are split.
      {"poly(lstr(pt(0,0),pt(0.01,0.01),pt(0,0.01)))", "rings [0,0 0,0.005 0,0.01 0.005,0.01 0.01,0.01 0.00666667,0.00666667 0.00333333,0.00333333 0,0]"},
      {"poly(lstr(pt(0,0),pt(0,0.01),pt(0.01,0.01)))", "rings [0,0 0,0.005 0,0.01 0.005,0.01 0.01,0.01 0.00666667,0.00666667 0.00333333,0.00333333 0,0]"},
  };
  // lstr() drops unreadable points instead of failing, so all-bad input yields a bare "line", and
  // a geometry argument adds its centre. poly() with a point and a one-point line yields "rings"
  // holding no ring.
  for (const Case& c : cases)
    EXPECT_EQ(geometry_of(c.expression, &way), c.result) << c.expression;
  EXPECT_EQ(value_of("lstr(pt(1,2))", way), "<Linestring_Geometry>");
  EXPECT_EQ(value_of("poly(lstr(pt(1,2)))", way), "<Polygon_Geometry>");
  // Constant arguments need no element.
  const Element_With_Context<Way_Skeleton>* none = nullptr;
  // All arguments are constants, so the task evaluates with no element.
  EXPECT_EQ(geometry_of("lstr(pt(1,2),pt(3,4))", none), "line 1,2 3,4");
}

TEST(Element_Geometry, refuse_malformed_calls_with_their_messages) {
  struct Case {
    const char* expression;
    const char* error;
  };
  const Case cases[] = {
      {"pt(1)", "1: pt(...) needs two arguments"},
      {"pt((1,2),3)", "1: First argument of pt(...) must be an evaluator"},
      {"pt(1,geom())", "1: Second argument of pt(...) must be an evaluator"},
      {"lstr(pt(1,2),3)", "1: Every argument of lstr(...) must be an evaluator"},
      {"poly(1)", "1: Every argument of poly(...) must be an evaluator"},
      {"center(1)", "1: center(...) needs an argument"},
      {"lat(1)", "1: lat(...) does not accept any arguments"},
  };
  // The expected message may appear anywhere in the list, not only first.
  for (const Case& c : cases) {
    const std::vector<std::string> errors = errors_of(c.expression);
    EXPECT_NE(std::find(errors.begin(), errors.end(), c.error), errors.end())
        << c.expression << ": " << (errors.empty() ? "no error" : errors.front());
  }
  // center() without an argument fails, as do lat() outside element context and lat() behind a set
  // prefix; constant lstr() is accepted in the once context.
  EXPECT_FALSE(errors_of("center()").empty());
  EXPECT_FALSE(errors_of("lat()", Statement::once).empty());
  EXPECT_FALSE(errors_of("_.lat()").empty());
  EXPECT_TRUE(errors_of("lstr(pt(1,2))", Statement::once).empty());
}

// Builds statements through the XML factory. An unknown attribute is reported with the given line
// number. eval-point with three children reports an error yet dumps only the first two. A single
// child leaves the second coordinate as empty text, giving a null point. A childless statement
// dumps self-closed behind the indent.
TEST(Element_Geometry, xml_forms_take_no_attributes_and_count_arguments) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  factory.create_statement("eval-lat", 2, {{"k", "v"}});
  EXPECT_EQ(errors.static_errors,
            std::vector<std::string>{"2: Unknown attribute \"k\" in element \"eval-lat\"."});
  errors.static_errors.clear();
  Statement* point = factory.create_statement("eval-point", 3, {});
  for (const char* v : {"1", "2", "3"})
    point->add_statement(factory.create_statement("eval-fixed", 4, {{"v", v}}), "");
  EXPECT_EQ(errors.static_errors,
            std::vector<std::string>{"3: eval-point must have exactly two evaluator substatements."});
  EXPECT_EQ(point->dump_compact_ql(""), "pt(1,2)");
  EXPECT_EQ(point->dump_xml(""),
            "<eval-point>\n  <eval-fixed v=\"1\"/>\n  <eval-fixed v=\"2\"/>\n</eval-point>\n");
  // One coordinate only: the missing one reads as the empty text.
  auto* half = static_cast<Evaluator*>(factory.create_statement("eval-point", 5, {}));
  half->add_statement(factory.create_statement("eval-fixed", 6, {{"v", "1"}}), "");
  Prepare_Task_Context context(half->request_context(), *half, harness::empty_runtime());
  std::unique_ptr<Opaque_Geometry> made(half->get_geometry_task(context)->eval());
  EXPECT_EQ(describe(made.get()), "null");
  auto* length = factory.create_statement("eval-length", 7, {});
  EXPECT_EQ(length->dump_xml("  "), "  <eval-length/>\n");
  EXPECT_EQ(length->dump_compact_ql(""), "length()");
  auto* line = factory.create_statement("eval-linestring", 8, {});
  for (int i = 0; i < 3; ++i)
    line->add_statement(factory.create_statement("eval-geometry", 9, {}), "");
  EXPECT_EQ(line->dump_compact_ql(""), "lstr(geom(),geom(),geom())");
}

}  // namespace
