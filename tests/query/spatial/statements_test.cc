// The bbox-query and around statements as requests build them: attribute
// and clause checks with their messages, the printed forms, and that a
// printed form reads back as the same statement.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/spatial/around_statement.h"
#include "query/spatial/bbox_query_statement.h"
#include "query/statement_factory.h"
#include "tests/query/recording_error_output.h"

namespace {

// Parse errors come before static errors and each ends in a newline, so a request without errors
// gives exactly "" and the tests can compare against that.
std::string all_errors(const Recording_Error_Output& errors) {
  std::string result;
  for (const std::string& e : errors.parse_errors) result += e + "\n";
  for (const std::string& e : errors.static_errors) result += e + "\n";
  return result;
}

// What the request prints at the debug level, and its errors.
std::string dump(const std::string& request, Debug_Level level, std::string* errors = nullptr) {
  // The scope makes recorded the error output for the request and, as the Request_Scope tests
  // below show, clears the statement stack again when it ends, so every call starts without
  // statements of an earlier call.
  Recording_Error_Output recorded;
  Request_Scope scope(&recorded);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  // Capture only around the parse, so what is returned is exactly what the chosen dump level
  // printed for this request.
  testing::internal::CaptureStdout();
  parse_and_validate(factory, settings, request, &recorded, level);
  const std::string printed = testing::internal::GetCapturedStdout();
  // Errors are copied out only when the caller asks for them; otherwise they are dropped with the
  // scope.
  if (errors) *errors = all_errors(recorded);
  return printed;
}

// Runs at parser_execute, so the printed text is ignored and only the error text counts.
std::string errors_of(const std::string& request) {
  std::string errors;
  dump(request, parser_execute, &errors);
  return errors;
}

// One request with its two expected printed forms; the compact form is compared with the newline
// the dump adds after it.
struct Compact_Case {
  const char* request;
  const char* xml;  // the statement's lines inside osm-script
  const char* compact;
};

// The cases also pin how values are rewritten: 50.123456789012345 prints as 50.123456789012,
// -0.00001 as -1e-05, and the quoted radius "30" prints unquoted. Any type other than node wraps
// the clause in a query element, which then carries the into name: "->.b" on a way ends up on the
// query, not on the around.
const Compact_Case kCompactCases[] = {
    {"node(50,7,51,8);", "  <bbox-query s=\"50\" w=\"7\" n=\"51\" e=\"8\"/>\n",
     "node(50,7,51,8);"},
    {"node(50.123456789012345,7,51,8)->.x;",
     "  <bbox-query s=\"50.123456789012\" w=\"7\" n=\"51\" e=\"8\" into=\"x\"/>\n",
     "node(50.123456789012,7,51,8)->.x;"},
    {"node(-0.00001,179,0,-179);",
     "  <bbox-query s=\"-1e-05\" w=\"179\" n=\"0\" e=\"-179\"/>\n",
     "node(-1e-05,179,0,-179);"},
    {"way(50,7,51,8);",
     "  <query into=\"_\" type=\"way\">\n    <bbox-query s=\"50\" w=\"7\" n=\"51\" e=\"8\"/>\n  </query>\n",
     "way(50,7,51,8);"},
    {"node(around:100,50.5,7);", "  <around radius=\"100\" lat=\"50.5\" lon=\"7\"/>\n",
     "node(around:100,50.5,7);"},
    {"node(around.a:100,50.5,7)->.b;",
     "  <around from=\"a\" radius=\"100\" lat=\"50.5\" lon=\"7\" into=\"b\"/>\n",
     "node(around.a:100,50.5,7)->.b;"},
    {"node(around.a:2.5);", "  <around from=\"a\" radius=\"2.5\"/>\n", "node(around.a:2.5);"},
    {"way(around:25,1,2,3,4);",
     "  <query into=\"_\" type=\"way\">\n    <around radius=\"25\" polyline=\"1,2,3,4\"/>\n  </query>\n",
     "way(around:25,1,2,3,4);"},
    {"way(around.a:25,1,2)->.b;",
     "  <query into=\"b\" type=\"way\">\n    <around from=\"a\" radius=\"25\" lat=\"1\" lon=\"2\"/>\n"
     "  </query>\n",
     "way(around.a:25,1,2)->.b;"},
    {"node(around:\"30\",1,2);", "  <around radius=\"30\" lat=\"1\" lon=\"2\"/>\n",
     "node(around:30,1,2);"},
};

// Each case is checked four ways: no errors, the XML form inside osm-script, the compact form, and
// the compact form of the printed XML read back as a request.
TEST(Spatial_Statements, compact_clauses_print_in_both_notations_and_read_back) {
  for (const Compact_Case& c : kCompactCases) {
    std::string errors;
    const std::string xml = dump(c.request, parser_dump_xml, &errors);
    EXPECT_EQ(errors, "") << c.request;
    EXPECT_EQ(xml, std::string("<osm-script>\n") + c.xml + "</osm-script>\n") << c.request;
    EXPECT_EQ(dump(c.request, parser_dump_compact_map_ql), std::string(c.compact) + "\n")
        << c.request;
    // The XML printed above is itself parsed as a request; getting the same compact line back
    // shows the XML form loses nothing the compact form has.
    EXPECT_EQ(dump(xml, parser_dump_compact_map_ql), std::string(c.compact) + "\n") << c.request;
  }
}

// Statements built from an attribute map through the factory, without a parser, to reach values
// the compact syntax cannot write.
struct Attribute_Case {
  const char* element;
  Statement::Attributes attributes;
  const char* xml;
  const char* compact;
};

// Traced values: s="abc" is read as 0 without an error; a quote in into is escaped as &quot; in
// XML but kept raw in compact form. The polyline "1,2,3" drops the unpaired 3 and, having one
// pair, prints as lat and lon; "1,2,3," reads the empty fourth entry as 0 and keeps two pairs;
// ",5,6" gives the pair (0,5). A lat without lon prints lon 0, but a lon without lat prints
// neither. A radius of 20000000 is the largest one accepted.
const Attribute_Case kAttributeCases[] = {
    {"bbox-query", {{"s", "abc"}, {"n", "1"}, {"w", "2"}, {"e", "3"}},
     "<bbox-query s=\"0\" w=\"2\" n=\"1\" e=\"3\"/>\n", "node(0,2,1,3);"},
    {"bbox-query", {{"s", "1"}, {"n", "2"}, {"w", "3"}, {"e", "4"}, {"into", "a\"b"}},
     "<bbox-query s=\"1\" w=\"3\" n=\"2\" e=\"4\" into=\"a&quot;b\"/>\n",
     "node(1,3,2,4)->.a\"b;"},
    {"around", {{"radius", "10"}, {"polyline", "1,2,3"}},
     "<around radius=\"10\" lat=\"1\" lon=\"2\"/>\n", "node(around:10,1,2);"},
    {"around", {{"radius", "10"}, {"polyline", "1,2,3,"}},
     "<around radius=\"10\" polyline=\"1,2,3,0\"/>\n", "node(around:10,1,2,3,0);"},
    {"around", {{"radius", "10"}, {"polyline", ",5,6"}},
     "<around radius=\"10\" lat=\"0\" lon=\"5\"/>\n", "node(around:10,0,5);"},
    {"around", {{"radius", "abc"}, {"lat", "50"}},
     "<around radius=\"0\" lat=\"50\" lon=\"0\"/>\n", "node(around:0,50,0);"},
    {"around", {{"radius", "5"}, {"lon", "7"}}, "<around radius=\"5\"/>\n", "node(around:5);"},
    {"around", {{"radius", "5"}, {"from", "a<b"}},
     "<around from=\"a&lt;b\" radius=\"5\"/>\n", "node(around.a<b:5);"},
    {"around", {{"radius", "20000000"}, {"lat", "0"}, {"lon", "0"}},
     "<around radius=\"20000000\" lat=\"0\" lon=\"0\"/>\n", "node(around:20000000,0,0);"},
};

TEST(Spatial_Statements, attribute_forms_print_in_both_notations) {
  for (const Attribute_Case& c : kAttributeCases) {
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    Statement* statement = factory.create_statement(c.element, 1, c.attributes);
    ASSERT_NE(statement, nullptr) << c.xml;
    // None of the odd values above may raise an error; they are silently turned into the printed
    // numbers.
    EXPECT_EQ(all_errors(errors), "") << c.xml;
    EXPECT_EQ(statement->dump_xml(""), c.xml);
    EXPECT_EQ(statement->dump_compact_ql(""), c.compact) << c.xml;
    // For these single statements the pretty form is the indent followed by the compact form.
    EXPECT_EQ(statement->dump_pretty_ql("  "), std::string("  ") + c.compact) << c.xml;
  }
}

// A request and one message that must be among its errors.
struct Error_Case {
  const char* request;
  const char* message;  // one of the errors; "" for none at all
};

// The messages are quoted in full because the test looks for them as substrings of the collected
// errors.
const char kSouth[] =
    "For the attribute \"s\" of the element \"bbox-query\" the only allowed values are floats "
    "between -90.0 and 90.0.";
const char kWest[] =
    "For the attribute \"w\" of the element \"bbox-query\" the only allowed values are floats "
    "between -180.0 and 180.0.";
// kOrder is checked alone below, with the line prefix, to show that no range message comes with
// it.
const char kOrder[] =
    "The value of attribute \"n\" of the element \"bbox-query\" must always be greater or equal "
    "than the value of attribute \"s\".";
const char kRadius[] =
    "For the attribute \"radius\" of the element \"around\" the only allowed values are "
    "nonnegative floats.";
// Not-a-number, infinity and values above 20000000 get this message, not kRadius; kRadius is for a
// missing or negative radius.
const char kFiniteRadius[] =
    "For the attribute \"radius\" of the element \"around\" the only allowed values are finite "
    "floats of at most 20000000 meters (half the Earth's circumference).";
const char kLat[] =
    "For the attribute \"lat\" of the element \"around\" the only allowed values are floats "
    "between -90.0 and 90.0 or an empty value.";
const char kLon[] =
    "For the attribute \"lon\" of the element \"around\" the only allowed values are floats "
    "between -180.0 and 180.0 or an empty value.";
const char kPolylineLat[] =
    "For a latitude entry in the attribute \"polyline\" of the element \"around\" the only "
    "allowed values are floats between -90.0 and 90.0 or an empty value.";
const char kPolylineLon[] =
    "For a longitude entry in the attribute \"polyline\" of the element \"around\" the only "
    "allowed values are floats between -180.0 and 180.0 or an empty value.";

// The ends of each range are accepted: s=-90, n=90, w=-180, e=180, and around at lat 90, lon 180.
// s equal to n passes, and w=179 with e=-179 passes, so a box across the antimeridian is not
// refused. A missing w is reported with the range message, just like an empty or out-of-range
// value. Each coordinate of a polyline is checked whatever its place in the list.
const Error_Case kErrorCases[] = {
    {"node(50,7,51);", "bbox requires four arguments"},
    {"node(1,2,3,4,5);", "bbox requires four arguments"},
    {"node(bbox);", "bbox requires four arguments"},
    {"node(bbox:50,7,51,8);", "bbox requires four arguments"},
    {"node(1,2,3,4+5);", "bbox requires four arguments"},
    {"<bbox-query s=\"1\" n=\"2\" e=\"3\"/>", kWest},
    {"<bbox-query s=\"\" n=\"2\" w=\"1\" e=\"3\"/>", kSouth},
    {"<bbox-query s=\"-90.5\" n=\"2\" w=\"1\" e=\"3\"/>", kSouth},
    {"<bbox-query s=\"nan\" n=\"2\" w=\"1\" e=\"3\"/>", kSouth},
    {"<bbox-query s=\"1\" n=\"2\" w=\"180.1\" e=\"3\"/>", kWest},
    {"<bbox-query s=\"-90\" n=\"90\" w=\"-180\" e=\"180\"/>", ""},
    {"<bbox-query s=\"5\" n=\"5\" w=\"179\" e=\"-179\"/>", ""},
    {"node(around:100,50);", "around requires an odd number of arguments"},
    {"node(around);", "around requires the radius as first argument"},
    {"<around lat=\"1\" lon=\"2\"/>", kRadius},
    {"<around radius=\"-1\" lat=\"1\" lon=\"2\"/>", kRadius},
    {"<around radius=\"nan\" lat=\"1\" lon=\"2\"/>", kFiniteRadius},
    {"<around radius=\"inf\" lat=\"1\" lon=\"2\"/>", kFiniteRadius},
    {"<around radius=\"20000000.5\" lat=\"1\" lon=\"2\"/>", kFiniteRadius},
    {"<around radius=\"1\" lat=\"90.5\" lon=\"2\"/>", kLat},
    {"<around radius=\"1\" lat=\"nan\" lon=\"2\"/>", kLat},
    {"<around radius=\"1\" lat=\"1\" lon=\"-180.5\"/>", kLon},
    {"<around radius=\"1\" lat=\"1\" lon=\"nan\"/>", kLon},
    {"<around radius=\"1\" polyline=\"1,2,95,3\"/>", kPolylineLat},
    {"<around radius=\"1\" polyline=\"95,3,1,2\"/>", kPolylineLat},
    {"<around radius=\"1\" polyline=\"nan,3,1,2\"/>", kPolylineLat},
    {"<around radius=\"1\" polyline=\"1,200,1,2\"/>", kPolylineLon},
    {"<around radius=\"1\" polyline=\"1,2,3,nan\"/>", kPolylineLon},
    {"<around radius=\"1\" polyline=\"5\"/>",
     "In \"around\", the attribute \"polyline\" needs at least one pair of latitude and "
     "longitude."},
    {"<around radius=\"1\" lat=\"1\" polyline=\"1,2,3,4\"/>",
     "In \"around\", the attribute \"polyline\" cannot be used if \"lat\" or \"lon\" are used."},
    {"node(around:0,90,180);", ""},
};

// A non-empty message must occur somewhere in the errors; an empty one demands that there are no
// errors at all.
TEST(Spatial_Statements, refuse_bad_attributes_and_clauses_with_their_message) {
  for (const Error_Case& c : kErrorCases) {
    const std::string errors = errors_of(c.request);
    // Testing the first character picks the no-error branch for "".
    if (*c.message)
      EXPECT_NE(errors.find(c.message), std::string::npos) << c.request << "\n" << errors;
    else
      EXPECT_EQ(errors, "") << c.request;
  }
}

// With s=10 above n=5 and all values in range, the order check gives exactly one error, prefixed
// by the line of the element.
TEST(Spatial_Statements, bbox_order_error_comes_alone) {
  const std::string errors = errors_of("<bbox-query s=\"10\" n=\"5\" w=\"1\" e=\"2\"/>");
  EXPECT_EQ(errors, std::string("1: ") + kOrder + "\n");
}

}  // namespace
