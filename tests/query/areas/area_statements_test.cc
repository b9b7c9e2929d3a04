// The area statements' checks, prints and behaviour on a small hand-made
// map: a square building, a multipolygon with a hole, an open street, a way
// with a node missing from the database, and nodes inside, on and outside
// the outlines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/areas/area_ids.h"
#include "query/areas/pivot_statement.h"
#include "tests/elements/built_database.h"
#include "tests/query/areas/area_requests.h"
#include "tests/query/areas/small_map.h"
#include "tests/query/sets/front_end_print.h"

namespace {

using area_test::Selection;

// One XML element read into a statement; its three prints and the errors.
struct Prints {
  // Both prints stay empty unless the request read into exactly one top-level statement.
  std::string xml, compact;
  std::vector<std::string> errors;
};

// Parses the request into a scope of its own. It collects the parse errors followed by the static
// errors, then prints the single top-level statement back in both notations.
Prints statement_prints(const std::string& request) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  parse_and_validate(factory, settings, request, &errors, parser_execute);
  Prints result;
  result.errors = errors.parse_errors;
  result.errors.insert(result.errors.end(), errors.static_errors.begin(),
                       errors.static_errors.end());
  // With no statement or several statements, only the errors are returned, so the print checks
  // compare against empty strings.
  if (get_statement_stack().size() != 1) return result;
  result.xml = get_statement_stack().front()->dump_xml("");
  result.compact = get_statement_stack().front()->dump_compact_ql("");
  return result;
}

struct Print_Case {
  const char* xml;
  const char* compact;
};

// Each XML form must read without errors and print back identically, with a newline appended. Its
// compact form must then read through the compact front end and appear in that front end's
// printout.
TEST(Area_Statement_Prints, read_back_to_the_same_statement_in_both_notations) {
  const Print_Case cases[] = {
      {"<coord-query/>", "is_in;"},
      {"<coord-query lat=\"51.5\" lon=\"7.25\" into=\"a\"/>", "is_in(51.5,7.25)->.a;"},
      {"<coord-query from=\"s\"/>", ".s is_in;"},
      {"<area-query/>", "node(area);"},
      {"<area-query from=\"a\" ref=\"12\" into=\"b\"/>", "node(area.a:12)->.b;"},
      {"<pivot/>", "node(pivot);"},
      {"<pivot from=\"a\" into=\"b\"/>", "node(pivot.a)->.b;"},
      {"<map-to-area/>", "map_to_area;"},
      {"<map-to-area from=\"w\" into=\"a\"/>", ".w map_to_area->.a;"},
      {"<make-area pivot=\"p\"/>", "make_area(.p);"},
      {"<make-area from=\"o\" pivot=\"p\" return-area=\"no\" into=\"a\"/>",
       ".o make_area(.p,no)->.a;"},
  };
  for (const Print_Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const Prints from_xml = statement_prints(c.xml);
    EXPECT_EQ(from_xml.errors, std::vector<std::string>());
    EXPECT_EQ(from_xml.xml, std::string(c.xml) + "\n");
    EXPECT_EQ(from_xml.compact, c.compact);
    // Read through the compact front end and printed inside the script.
    Recording_Error_Output errors;
    // Only containment is checked, since the printout holds more than the statement itself.
    EXPECT_NE(front_end_print(c.compact, parser_dump_compact_map_ql, errors).find(c.compact),
              std::string::npos);
    EXPECT_EQ(errors.parse_errors, std::vector<std::string>());
    EXPECT_EQ(errors.static_errors, std::vector<std::string>());
  }
}

// A coordinate is read from its longest decimal prefix; the rest of the
// text is ignored.
TEST(Area_Statement_Prints, read_coordinates_from_their_decimal_prefix) {
  // Worked readings: "0x10" stops after "0" and gives 0. " 1.25e1x" skips the space and reads
  // 12.5. "1e" has no exponent digits and reads 1. "x1" and "infinity" have no decimal prefix and
  // read 0.
  const std::pair<const char*, const char*> cases[] = {
      {"<coord-query lat=\"0x10\" lon=\"1\"/>", "is_in(0,1);"},
      {"<coord-query lat=\" 1.25e1x\" lon=\"-.5\"/>", "is_in(12.5,-0.5);"},
      {"<coord-query lat=\"1e\" lon=\"+2.25E-1\"/>", "is_in(1,0.225);"},
      {"<coord-query lat=\"x1\" lon=\"infinity\"/>", "is_in(0,0);"},
  };
  for (const auto& [xml, compact] : cases) {
    const Prints prints = statement_prints(xml);
    EXPECT_EQ(prints.errors, std::vector<std::string>()) << xml;
    EXPECT_EQ(prints.compact, compact) << xml;
  }
}

// Set names come back with their XML entities. make-area prints "from" before "pivot", whatever
// order the input used.
TEST(Area_Statement_Prints, escape_set_names_in_xml) {
  EXPECT_EQ(statement_prints("<pivot from=\"a&quot;b\" into=\"c&lt;\"/>").xml,
            "<pivot from=\"a&quot;b\" into=\"c&lt;\"/>\n");
  EXPECT_EQ(statement_prints("<area-query from=\"a&amp;\"/>").xml,
            "<area-query from=\"a&amp;\"/>\n");
  EXPECT_EQ(statement_prints("<make-area pivot=\"&gt;\" from=\"&quot;\"/>").xml,
            "<make-area from=\"&quot;\" pivot=\"&gt;\"/>\n");
}

struct Error_Case {
  const char* request;
  std::vector<std::string> errors;
};

// Bounds are inclusive, so lat 90 and lon 180 pass, while 90.0000001 and "1e2" (100) are refused.
// Unreadable text such as "abc" passes as 0, yet a missing coordinate gets its range message.
// "ref" accepts "12abc" from its digit prefix but refuses 0, -3 and "x". "return-area" is matched
// case-sensitively, so "No" is refused.
TEST(Area_Statement_Checks, refuse_bad_attributes_with_their_messages) {
  const std::string lat = "For the attribute \"lat\" of the element \"coord-query\" the only "
                          "allowed values are floats between -90.0 and 90.0.";
  const std::string lon = "For the attribute \"lon\" of the element \"coord-query\" the only "
                          "allowed values are floats between -180.0 and 180.0.";
  const std::string ref = "For the attribute \"ref\" of the element \"area-query\" the only "
                          "allowed values are positive integers.";
  const Error_Case cases[] = {
      {"<coord-query lat=\"90\" lon=\"180\"/>", {}},
      {"<coord-query lat=\"abc\" lon=\"1\"/>", {}},
      {"<coord-query lat=\"90.0000001\" lon=\"0\"/>", {lat}},
      {"<coord-query lat=\"1\"/>", {lon}},
      {"<coord-query lon=\"1\"/>", {lat}},
      // Only a decimal prefix is read: hexadecimal 0x100 and 0x1p8 (256)
      // read as 0, and nan and inf, which have none, as 0 as well.
      {"<coord-query lat=\"0x100\" lon=\"0x1p8\"/>", {}},
      {"<coord-query lat=\"nan\" lon=\"nan\"/>", {}},
      {"<coord-query lat=\"-inf\" lon=\"1\"/>", {}},
      {"<coord-query lat=\"1e2\" lon=\"1\"/>", {lat}},
      {"<area-query ref=\"0\"/>", {ref}},
      {"<area-query ref=\"-3\"/>", {ref}},
      {"<area-query ref=\"x\"/>", {ref}},
      {"<area-query ref=\"12abc\"/>", {}},
      {"<make-area pivot=\"p\" return-area=\"No\"/>",
       {"For the attribute \"return-area\" of the element \"make-area\" the only allowed values "
        "are \"yes\" or \"no\", default is \"yes\"."}},
  };
  for (const Error_Case& c : cases) {
    SCOPED_TRACE(c.request);
    std::vector<std::string> errors = statement_prints(c.request).errors;
    // Everything up to the first ": " is cut off, removing the line-number prefix before the
    // messages are compared.
    for (std::string& error : errors) error = error.substr(error.find(": ") + 2);
    EXPECT_EQ(errors, c.errors);
  }
}

TEST(Area_Ids, name_their_pivots_and_refuse_ids_outside_their_kind) {
  // Worked ids: way 7 gives 2400000007, so a way's area id is its id plus 2400000000. Relation
  // 694967295 gives 4294967295, the largest 32-bit unsigned value, so 694967296 is refused. Way
  // 1200000000 would reach 3600000000, the first relation area id, and is refused, while
  // 1199999999 gives 3599999999. Node area ids refuse 0 and 2400000000.
  EXPECT_EQ(*way_area_id(7), 2400000007u);
  EXPECT_EQ(*relation_area_id(694967295), 4294967295u);
  EXPECT_FALSE(relation_area_id(694967296));
  EXPECT_FALSE(way_area_id(1200000000));
  EXPECT_EQ(*way_area_id(1199999999), 3599999999u);
  EXPECT_FALSE(node_area_id(2400000000u));
  EXPECT_FALSE(node_area_id(0));

  Area_Map areas;
  // The inputs 2400000000 and 3600000000 would be way 0 and relation 0 and appear in no list. The
  // node pivots come back as 5 before 2399999999, ordered by id although 5 was pushed last.
  for (uint32_t id : {2399999999u, 2400000000u, 2400000001u, 3599999999u, 3600000000u,
                      3600000001u, 5u})
    areas[Uint31_Index(0x100u)].push_back(Area_Skeleton(id, {}));
  EXPECT_EQ(get_node_pivot_ids(areas), (std::vector<Uint64>{Uint64(5u), Uint64(2399999999u)}));
  EXPECT_EQ(get_way_pivot_ids(areas),
            (std::vector<Uint32_Index>{Uint32_Index(1u), Uint32_Index(1199999999u)}));
  EXPECT_EQ(get_relation_pivot_ids(areas), (std::vector<Uint32_Index>{Uint32_Index(1u)}));
}

// The map is built once, and the sample rules are run on it once at area level 2. The areas that
// run makes are what every later select finds.
class Small_Map : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    database = new Built_Database;
    database->build_from_text(SMALL_MAP, "map.osm");
    rule_run = new area_test::Outcome(
        area_test::run(database->db_dir, area_test::sample_rules(), 2));
  }
  static void TearDownTestSuite() {
    delete rule_run;
    delete database;
  }
  // Selects run at area level 1, expect no errors, and return the contents of "_".
  static Selection select(const std::string& request) {
    const area_test::Outcome outcome = area_test::run(database->db_dir, request, 1);
    EXPECT_EQ(outcome.errors, "") << request;
    return outcome.selected;
  }

  static inline Built_Database* database = nullptr;
  static inline area_test::Outcome* rule_run = nullptr;
};

// The rule run notes node 6 (in an odd number of ways) and way 14 (a node outside the input set,
// so no area). Way 10 becomes a2400000010 and relation 20 becomes a3600000020.
TEST_F(Small_Map, the_sample_rules_make_the_closed_outlines_and_remark_on_the_others) {
  EXPECT_FALSE(rule_run->failed) << rule_run->errors;
  EXPECT_EQ(rule_run->errors, "");
  EXPECT_NE(rule_run->remarks.find("make-area: Node 6 is contained in an odd number of ways."),
            std::string::npos);
  EXPECT_NE(rule_run->remarks.find("make-area: The outline of way 14 has a way whose nodes are "
                                   "not all in the input set; no area is made."),
            std::string::npos);
  EXPECT_EQ(select("way[name]; map_to_area;"), (Selection{"a2400000010"}));
  EXPECT_EQ(select("rel[type]; map_to_area;"), (Selection{"a3600000020"}));
}

TEST_F(Small_Map, is_in_finds_the_areas_containing_or_touching_a_position) {
  // Positions inside an area, on an edge or on a vertex select it, including the hole's edge.
  // Positions outside the outline or inside the hole select nothing. is_in over a set uses only
  // its nodes' positions.
  const std::pair<const char*, Selection> cases[] = {
      {"is_in(10.0005,20.0005);", {"a2400000010"}},
      {"is_in(10.0,20.0005);", {"a2400000010"}},      // on an edge
      {"is_in(10.001,20.001);", {"a2400000010"}},     // on a vertex
      {"is_in(10.002,20.0005);", {}},                  // outside
      {"is_in(11.05,21.05);", {"a3600000020"}},
      {"is_in(11.15,21.15);", {}},                     // in the hole
      {"is_in(11.1,21.15);", {"a3600000020"}},         // on the hole's edge
      {"node(5); is_in;", {"a2400000010"}},
      {"node(19); is_in;", {}},
      {"way(10); is_in;", {}},                         // only nodes count
  };
  for (const auto& [request, expected] : cases) EXPECT_EQ(select(request), expected) << request;
}

TEST_F(Small_Map, area_queries_select_by_the_areas_of_a_set_or_by_id) {
  // An unknown area id and an absent set both select nothing.
  const std::pair<const char*, Selection> cases[] = {
      {"node(area:2400000010);", {"n1", "n2", "n3", "n4", "n5", "n6"}},
      {"is_in(10.0005,20.0005)->.a; node(area.a);", {"n1", "n2", "n3", "n4", "n5", "n6"}},
      // The street crosses the building; the outline itself only touches
      // it, and the way with a missing node has no positions.
      {"is_in(10.0005,20.0005)->.a; way(area.a);", {"w13"}},
      {"node(area:3600000020);",
       {"n11", "n12", "n13", "n14", "n15", "n16", "n17", "n18", "n21"}},
      // Rings on the outline, and the relation of only such members, are
      // not inside.
      {"way(area:3600000020);", {}},
      {"rel(area:3600000020);", {}},
      {"node(area.nothing);", {}},
      {"way(area:12345);", {}},
  };
  for (const auto& [request, expected] : cases) EXPECT_EQ(select(request), expected) << request;
}

// node(pivot...) returns the pivot whatever its kind: r20 for the relation's area, and w10 after
// mapping way 10. way(pivot.a) over the relation's area returns nothing.
TEST_F(Small_Map, pivot_and_map_to_area_lead_between_areas_and_their_elements) {
  EXPECT_EQ(select("is_in(11.05,21.05)->.a; node(pivot.a);"), (Selection{"r20"}));
  EXPECT_EQ(select("is_in(11.05,21.05)->.a; rel(pivot.a);"), (Selection{"r20"}));
  EXPECT_EQ(select("is_in(11.05,21.05)->.a; way(pivot.a);"), Selection());
  EXPECT_EQ(select("way(10); map_to_area; node(pivot);"), (Selection{"w10"}));
  EXPECT_EQ(select("node(pivot.missing);"), Selection());
  // Of the union of way 10 and street way 13, only way 10 has an area, so map_to_area yields
  // a2400000010 alone.
  EXPECT_EQ(select("(way(10); way(13);); map_to_area;"), (Selection{"a2400000010"}));
}

}  // namespace
