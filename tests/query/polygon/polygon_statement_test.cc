// The polygon query as a request builds it: the checks of its point list,
// the cost answer of its clause, a malformed clause, and the printed forms.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/polygon/polygon_query_statement.h"
#include "query/request_state.h"
#include "query/statement_factory.h"
#include "tests/elements/built_database.h"
#include "tests/query/recording_error_output.h"

namespace {

// Each message starts with "1: " because the requests are on one line and Recording_Error_Output
// puts the line number in front.
const std::string EVEN =
    "1: For the attribute \"bounds\" of the element \"polygon-query\" an even number of float "
    "values must be provided.";
const std::string AT_LEAST_3 =
    "1: For the attribute \"bounds\" of the element \"polygon-query\" at least 3 lat/lon float "
    "value pairs must be provided.";
const std::string LATITUDE =
    "1: For the attribute \"bounds\" of the element \"polygon-query\" the only allowed values for "
    "latitude are floats between -90.0 and 90.0.";
const std::string LONGITUDE =
    "1: For the attribute \"bounds\" of the element \"polygon-query\" the only allowed values for "
    "longitude are floats between -180.0 and 180.0.";

// settings is never reset, while reset() clears the global statement stack and the error record
// and builds a new factory on settings, so each case starts with no statements or errors left
// over.
class Polygon_Statement : public ::testing::Test {
 protected:
  void reset() {
    get_statement_stack().clear();
    errors = Recording_Error_Output();
    factory = std::make_unique<Statement::Factory>(settings);
  }
  void SetUp() override { reset(); }

  // The top statement of the request, or null.
  Statement* parse(const std::string& text) {
    // The result of parsing is ignored here; tests read the outcome from errors and from the
    // statement stack.
    parse_and_validate(*factory, settings, text, &errors, parser_execute);
    // Null unless the request left exactly one top statement.
    if (get_statement_stack().size() != 1) return nullptr;
    return get_statement_stack().front();
  }

  // The request printed back in one notation.
  std::string dump(const std::string& text, Debug_Level level) {
    // Dumping uses its own settings and factory so the fixture's are untouched, but it still
    // records into the fixture's errors. The dump levels print to standard output, which is why
    // that output is captured.
    Parsed_Query dump_settings;
    Statement::Factory dump_factory(dump_settings);
    testing::internal::CaptureStdout();
    parse_and_validate(dump_factory, dump_settings, text, &errors, level);
    return testing::internal::GetCapturedStdout();
  }

  Recording_Error_Output errors;
  Request_Scope scope{&errors};
  Parsed_Query settings;
  std::unique_ptr<Statement::Factory> factory;
};

// The table shows an odd count or a token that is not a number (including "nan" and "50.7x")
// giving both EVEN and AT_LEAST_3. Exactly ±90 and ±180 are accepted, and each coordinate out of
// range is reported on its own, as with the two longitudes in "50 181 50 7 51 -181".
TEST_F(Polygon_Statement, bounds_checks) {
  struct Case {
    const char* bounds;
    std::vector<std::string> errors;
  };
  const std::vector<Case> cases = {
      {"50.7 7.1 50.7 7.2 50.8 7.15", {}},
      {"  50.7 7.1 50.7 7.2 50.8 7.15  \n ", {}},
      {"-90 -180 -89.9 -180 -90 -179.9", {}},
      {"90 180 89.9 180 90 179.9", {}},
      {"50.7 7.1 50.7", {EVEN, AT_LEAST_3}},
      {"50.7 7.1 50.7 7.2 50.8 x", {EVEN, AT_LEAST_3}},
      {"50.7x 7.1 50.7 7.2 50.8 7.15", {EVEN, AT_LEAST_3}},
      {"", {AT_LEAST_3}},
      {"   ", {AT_LEAST_3}},
      {"91 7 50 7 50 8", {LATITUDE}},
      {"50 181 50 7 51 -181", {LONGITUDE, LONGITUDE}},
      {"-90.5 190 0 0 1 1", {LATITUDE, LONGITUDE}},
      {"nan 7 50 7 50 8", {EVEN, AT_LEAST_3}},
  };
  for (const Case& c : cases) {
    // Without reset the errors of earlier cases would still be in the list and the comparison
    // would fail.
    reset();
    parse(std::string("<polygon-query bounds=\"") + c.bounds + "\"/>");
    EXPECT_EQ(errors.static_errors, c.errors) << c.bounds;
  }
  reset();
  // A missing bounds attribute behaves like an empty one: only AT_LEAST_3.
  parse("<polygon-query/>");
  EXPECT_EQ(errors.static_errors, std::vector<std::string>{AT_LEAST_3});
  reset();
  parse("<polygon-query bounds=\"1 1 2 2 3 1\" from=\"a\"/>");
  EXPECT_EQ(errors.static_errors.size(), 1u) << "an unknown attribute";
}

// delivers_data gives 2 up to exactly one square degree of the box around the points and 1 beyond
// it. For example, 2 x 0.5 gives 2, while 2 x 0.51 = 1.02 gives 1. The antimeridian case spans 359
// degrees of raw longitude, so it gives 1.
TEST_F(Polygon_Statement, only_more_than_one_square_degree_is_large) {
  struct Case {
    const char* bounds;
    int delivers;
  };
  const std::vector<Case> cases = {
      {"50 7 52 7 52 7.5", 2},    // 2 x 0.5 is exactly 1
      {"50 7 52 7 52 7.51", 1},   // 2 x 0.51
      {"50 7 50.5 7.5 50 8", 2},  // 0.5 x 1
      {"10 179.5 10 -179.5 10.5 -179.5", 1},  // the full span of the longitude values
  };
  // delivers_data needs a Resource_Manager, so an empty database is written first to provide
  // db.rman.
  Built_Database db;
  tessel::db_builder::Database_Content empty;
  db.write(empty);
  for (const Case& c : cases) {
    reset();
    Statement* statement = parse(std::string("<polygon-query bounds=\"") + c.bounds + "\"/>");
    ASSERT_NE(statement, nullptr) << c.bounds;
    Query_Constraint* constraint = statement->get_query_constraint();
    ASSERT_NE(constraint, nullptr);
    // Each call of get_query_constraint returns a new object, so the two pointers differ.
    EXPECT_NE(statement->get_query_constraint(), constraint) << "each call makes another one";
    EXPECT_EQ(constraint->delivers_data(*db.rman), c.delivers) << c.bounds;
  }
}

// Three forms with no points after poly, including one followed by a tag filter, must all fail to
// parse with at least one parse error.
TEST_F(Polygon_Statement, a_poly_clause_without_points_is_a_parse_error) {
  for (const char* request : {"node(poly);", "way(poly)[highway];", "node(poly:);"}) {
    reset();
    EXPECT_FALSE(parse_and_validate(*factory, settings, request, &errors, parser_execute))
        << request;
    EXPECT_FALSE(errors.parse_errors.empty()) << request;
  }
  reset();
  parse("node(poly);");
  EXPECT_EQ(errors.parse_errors,
            std::vector<std::string>{"1: poly requires a quoted list of coordinates"});
}

// In the printed forms pairs are separated by two spaces and numbers are printed with at most
// fourteen significant digits. So 0.00001 becomes "1e-05", 1e2 becomes "100" and
// 10.123456789012345 becomes "10.123456789012", and single quotes come back as double quotes.
TEST_F(Polygon_Statement, printed_forms) {
  struct Case {
    const char* request;
    const char* xml;
    const char* compact;
  };
  const std::vector<Case> cases = {
      {"node(poly:\"50.7 7.1 50.7 7.2 50.8 7.15\");",
       "<polygon-query bounds=\"50.7 7.1  50.7 7.2  50.8 7.15\"/>\n",
       "node(poly:\"50.7 7.1  50.7 7.2  50.8 7.15\");"},
      {"node(poly:'50.7 7.1 50.7 7.2 50.8 7.15')->.x;",
       "<polygon-query bounds=\"50.7 7.1  50.7 7.2  50.8 7.15\" into=\"x\"/>\n",
       "node(poly:\"50.7 7.1  50.7 7.2  50.8 7.15\")->.x;"},
      {"node(poly:\"7.0 0.00001 -10 1e2 10.123456789012345 -0.5\");",
       "<polygon-query bounds=\"7 1e-05  -10 100  10.123456789012 -0.5\"/>\n",
       "node(poly:\"7 1e-05  -10 100  10.123456789012 -0.5\");"},
      {"node(poly:\"1 2 3 4 5 6\")->.a;",
       "<polygon-query bounds=\"1 2  3 4  5 6\" into=\"a\"/>\n",
       "node(poly:\"1 2  3 4  5 6\")->.a;"},
  };
  for (const Case& c : cases) {
    const std::string xml = dump(c.request, parser_dump_xml);
    // The XML dump wraps the statement in a root element and indents it by two spaces, so the line
    // is searched for rather than compared whole.
    EXPECT_NE(xml.find(std::string("  ") + c.xml), std::string::npos) << xml;
    EXPECT_EQ(dump(c.request, parser_dump_compact_map_ql), std::string(c.compact) + "\n")
        << c.request;
    // The XML form builds the same statement.
    reset();
    Statement* statement = parse(c.xml);
    ASSERT_NE(statement, nullptr) << c.xml;
    EXPECT_EQ(statement->get_name(), "polygon-query");
    EXPECT_EQ(statement->dump_xml(""), c.xml);
    EXPECT_EQ(statement->dump_compact_ql(""), c.compact);
    // dump_pretty_ql puts the given indent in front of the compact form.
    EXPECT_EQ(statement->dump_pretty_ql("  "), std::string("  ") + c.compact);
  }
  reset();
  // The set name holds an escaped quote and is printed escaped again.
  Statement* statement = parse("<polygon-query bounds=\"1 2 3 4 5 6\" into=\"a&quot;b\"/>");
  ASSERT_NE(statement, nullptr);
  EXPECT_EQ(statement->dump_xml(""), "<polygon-query bounds=\"1 2  3 4  5 6\" into=\"a&quot;b\"/>\n")
      << "set names are escaped";
}

// As a clause of a way query the polygon prints inside the way statement in the compact form, and
// as its own polygon-query element in XML.
TEST_F(Polygon_Statement, a_poly_clause_of_another_query_prints_inside_it) {
  EXPECT_EQ(dump("way[highway](poly:\"1 2 3 4 5 6\")->.w;", parser_dump_compact_map_ql),
            "way[\"highway\"](poly:\"1 2  3 4  5 6\")->.w;\n");
  const std::string xml = dump("way[highway](poly:\"1 2 3 4 5 6\")->.w;", parser_dump_xml);
  EXPECT_NE(xml.find("<polygon-query bounds=\"1 2  3 4  5 6\"/>"), std::string::npos) << xml;
}

// Each dump must be a fixed point: XML parsed again prints the same XML and the same compact form,
// and the compact form parsed again prints itself.
TEST_F(Polygon_Statement, dumps_round_trip) {
  for (const char* request :
       {"node(poly:\"50.7 7.1 50.7 7.2 50.8 7.15\")->.x;",
        "way[highway](poly:\"1 2 3 4 5 6\");",
        "<osm-script><polygon-query bounds=\"1 2 3 4 5 6\" into=\"x\"/></osm-script>"}) {
    const std::string xml = dump(request, parser_dump_xml);
    const std::string compact = dump(request, parser_dump_compact_map_ql);
    // errors is not reset inside this loop, so this check also covers the requests before it.
    ASSERT_TRUE(errors.parse_errors.empty() && errors.static_errors.empty()) << request;
    EXPECT_NE(xml.find("polygon-query"), std::string::npos) << xml;
    EXPECT_EQ(dump(xml, parser_dump_xml), xml) << request;
    EXPECT_EQ(dump(xml, parser_dump_compact_map_ql), compact) << request;
    EXPECT_EQ(dump(compact, parser_dump_compact_map_ql), compact) << request;
  }
}

}  // namespace
