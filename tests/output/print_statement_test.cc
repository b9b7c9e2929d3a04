// The print statement: its attributes and dumps, and what it hands to the
// XML format for each mode, order, limit and count.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "output/print_statement.h"
#include "query/parsed_query.h"
#include "tests/output/print_fixture.h"
#include "tests/query/recording_error_output.h"

namespace {

using print_fixture::print;
using print_fixture::select;

// One attribute set, its XML dump, and its QL dump, which the compact and pretty forms must both
// match.
struct Dump_Case {
  Statement::Attributes attributes;
  std::string xml;
  std::string ql;
};

// Each case builds the statement with fresh settings under a scope that records its errors. The
// dumps write the attributes in a fixed order whatever order they were given in.
TEST(Print_Statement, DumpsItsAttributesBackInBothNotations) {
  const std::vector<Dump_Case> cases = {
      {{}, "<print/>\n", "out;"},
      {{{"from", "a"}, {"mode", "meta"}, {"order", "quadtile"}, {"limit", "10"},
        {"geometry", "center"}, {"ids", "no"}, {"s", "1"}, {"w", "2"}, {"n", "3"}, {"e", "4"}},
       "<print from=\"a\" mode=\"meta\" order=\"quadtile\" limit=\"10\" geometry=\"center\" "
       "ids=\"no\" s=\"1\" w=\"2\" n=\"3\" e=\"4\"/>\n",
       ".a out meta qt 10 center noids(1,2,3,4);"},
      {{{"mode", "skeleton"}, {"geometry", "full"}}, "<print mode=\"skeleton\" geometry=\"full\"/>\n",
       "out skel geom;"},
      {{{"geometry", "bounds"}}, "<print geometry=\"bounds\"/>\n", "out bb;"},
      {{{"mode", "tags"}}, "<print mode=\"tags\"/>\n", "out tags;"},
      {{{"mode", "ids_only"}}, "<print mode=\"ids_only\"/>\n", "out ids;"},
      {{{"mode", "count"}}, "<print mode=\"count\"/>\n", "out count;"},
      // "-1" keeps its low 32 bits: no limit.
      {{{"limit", "-1"}}, "<print/>\n", "out;"},
      {{{"limit", "abc"}}, "<print limit=\"0\"/>\n", "out 0;"},
      {{{"w", "10"}, {"e", "-10"}}, "<print s=\"0\" w=\"10\" n=\"0\" e=\"-10\"/>\n",
       "out(0,10,0,-10);"},
      // A set name is request text; the XML dump escapes it.
      {{{"from", "a\"b"}}, "<print from=\"a&quot;b\"/>\n", ".a\"b out;"},
  };
  for (const auto& c : cases) {
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Print_Statement stmt(1, c.attributes, settings);
    EXPECT_EQ(stmt.dump_xml(""), c.xml);
    EXPECT_EQ(stmt.dump_compact_ql(""), c.ql);
    EXPECT_EQ(stmt.dump_pretty_ql(""), c.ql);
    EXPECT_TRUE(errors.static_errors.empty()) << c.xml;
  }
}

// One bad attribute set and the first static error it must raise.
struct Error_Case {
  Statement::Attributes attributes;
  std::string error;
};

TEST(Print_Statement, ReportsBadAttributeValues) {
  const std::string mode_error =
      "1: For the attribute \"mode\" of the element \"print\" the only allowed values are "
      "\"ids_only\", \"skeleton\", \"body\", \"tags\",  \"count\", or \"meta\".";
  const std::vector<Error_Case> cases = {
      {{{"mode", "xyz"}}, mode_error},
      {{{"mode", "Body"}}, mode_error},
      {{{"order", "tile"}},
       "1: For the attribute \"order\" of the element \"print\" the only allowed values are "
       "\"id\" or \"quadtile\"."},
      {{{"geometry", "all"}},
       "1: For the attribute \"geometry\" of the element \"print\" the only allowed values are "
       "\"skeleton\", \"full\", \"bounds\", or \"center\"."},
      {{{"ids", "maybe"}},
       "1: For the attribute \"ids\" of the element \"print\" the only allowed values are "
       "\"yes\" or \"no\"."},
      {{{"s", "10"}},
       "1: The value of attribute \"n\" of the element \"print\" must always be greater or "
       "equal than the value of attribute \"s\"."},
      {{{"s", "-1"}, {"n", "91"}},
       "1: For the attribute \"n\" of the element \"print\" the only allowed values are floats "
       "between -90.0 and 90.0."},
      {{{"e", "181"}},
       "1: For the attribute \"e\" of the element \"print\" the only allowed values are floats "
       "between -180.0 and 180.0."},
  };
  for (const auto& c : cases) {
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Print_Statement stmt(1, c.attributes, settings);
    ASSERT_FALSE(errors.static_errors.empty()) << c.error;
    EXPECT_EQ(errors.static_errors.front(), c.error);
  }
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  // A statement is still built with an unknown mode, and its mode reads as 1.
  EXPECT_EQ(Print_Statement(1, {{"mode", "quirks"}}, settings).get_mode(), 1u);
}

// Node 1 lies north-east of node 2, so index order puts node 2 first.
const char* kSmallFile = R"(<?xml version='1.0' encoding='UTF-8'?>
<osm version="0.6">
<node id="1" version="2" timestamp="2020-01-02T03:04:05Z" changeset="9" uid="5" user="u&lt;1" lat="50" lon="50">
  <tag k="name" v="A&amp;B"/>
</node>
<node id="2" version="1" timestamp="2020-01-01T00:00:00Z" changeset="8" uid="5" user="u&lt;1" lat="-30" lon="-60"/>
<way id="10" version="1" timestamp="2020-01-01T00:00:00Z" changeset="8" uid="5" user="u&lt;1">
  <nd ref="1"/><nd ref="2"/><tag k="highway" v="x"/>
</way>
<relation id="7" version="1" timestamp="2020-01-01T00:00:00Z" changeset="8" uid="5" user="u&lt;1">
  <member type="node" ref="1" role="stop"/><member type="way" ref="10" role=""/>
</relation>
</osm>
)";

// Each test builds a database from the small file in its own temporary folder. run selects
// elements by id and prints them in the XML format.
class Print_Small : public testing::Test {
 protected:
  void SetUp() override {
    const std::string file = db.dir.file("small.osm");
    std::ofstream(file) << kSmallFile;
    db.build_from_file(file);
  }
  std::string run(const Statement::Attributes& attributes, const std::vector<uint64_t>& nodes,
                  const std::vector<uint64_t>& ways = {},
                  const std::vector<uint64_t>& relations = {}) {
    return print(*db.rman, select(*db.rman, nodes, ways, relations), attributes);
  }

  Built_Database db;
  // Declared after db, so it is built after the database and destroyed before it. Errors from the
  // statements go to db.errors.
  Request_Scope scope{&db.errors};
};

struct Mode_Case {
  Statement::Attributes attributes;
  std::string expected;
};

TEST_F(Print_Small, PrintsNodesWaysAndRelationsInEachMode) {
  const std::string node_tags = "    <tag k=\"name\" v=\"A&amp;B\"/>\n  </node>\n";
  // Coordinates are written with seven decimals. Skeleton mode adds coordinates, tags mode adds
  // only tags, body mode adds both, and meta mode adds the version data as well, with the user
  // name escaped again. A center geometry adds coordinates even in ids_only mode.
  const std::vector<Mode_Case> node_cases = {
      {{{"mode", "ids_only"}}, "  <node id=\"1\"/>\n"},
      {{{"mode", "ids_only"}, {"ids", "no"}}, "  <node/>\n"},
      {{{"mode", "skeleton"}}, "  <node id=\"1\" lat=\"50.0000000\" lon=\"50.0000000\"/>\n"},
      {{{"mode", "tags"}}, "  <node id=\"1\">\n" + node_tags},
      {{}, "  <node id=\"1\" lat=\"50.0000000\" lon=\"50.0000000\">\n" + node_tags},
      {{{"mode", "meta"}},
       "  <node id=\"1\" lat=\"50.0000000\" lon=\"50.0000000\" version=\"2\" "
       "timestamp=\"2020-01-02T03:04:05Z\" changeset=\"9\" uid=\"5\" user=\"u&lt;1\">\n" +
           node_tags},
      {{{"mode", "ids_only"}, {"geometry", "center"}},
       "  <node id=\"1\" lat=\"50.0000000\" lon=\"50.0000000\"/>\n"},
  };
  for (const auto& c : node_cases) EXPECT_EQ(run(c.attributes, {1}), c.expected);

  // Full geometry adds a bounding box and each node's coordinates to a way. Bounds geometry in
  // ids_only mode writes the box alone.
  const std::vector<Mode_Case> way_cases = {
      {{{"mode", "ids_only"}}, "  <way id=\"10\"/>\n"},
      {{{"mode", "skeleton"}},
       "  <way id=\"10\">\n    <nd ref=\"1\"/>\n    <nd ref=\"2\"/>\n  </way>\n"},
      {{},
       "  <way id=\"10\">\n    <nd ref=\"1\"/>\n    <nd ref=\"2\"/>\n"
       "    <tag k=\"highway\" v=\"x\"/>\n  </way>\n"},
      {{{"mode", "skeleton"}, {"geometry", "full"}},
       "  <way id=\"10\">\n    <bounds minlat=\"-30.0000000\" minlon=\"-60.0000000\" "
       "maxlat=\"50.0000000\" maxlon=\"50.0000000\"/>\n"
       "    <nd ref=\"1\" lat=\"50.0000000\" lon=\"50.0000000\"/>\n"
       "    <nd ref=\"2\" lat=\"-30.0000000\" lon=\"-60.0000000\"/>\n  </way>\n"},
      {{{"mode", "ids_only"}, {"geometry", "bounds"}},
       "  <way id=\"10\">\n    <bounds minlat=\"-30.0000000\" minlon=\"-60.0000000\" "
       "maxlat=\"50.0000000\" maxlon=\"50.0000000\"/>\n  </way>\n"},
  };
  for (const auto& c : way_cases) EXPECT_EQ(run(c.attributes, {}, {10}), c.expected);

  // With full geometry, a way member is written with nested nd elements that carry coordinates but
  // no refs.
  const std::vector<Mode_Case> relation_cases = {
      {{{"mode", "ids_only"}}, "  <relation id=\"7\"/>\n"},
      {{},
       "  <relation id=\"7\">\n    <member type=\"node\" ref=\"1\" role=\"stop\"/>\n"
       "    <member type=\"way\" ref=\"10\" role=\"\"/>\n  </relation>\n"},
      {{{"mode", "skeleton"}, {"geometry", "full"}},
       "  <relation id=\"7\">\n    <bounds minlat=\"-30.0000000\" minlon=\"-60.0000000\" "
       "maxlat=\"50.0000000\" maxlon=\"50.0000000\"/>\n"
       "    <member type=\"node\" ref=\"1\" role=\"stop\" lat=\"50.0000000\" lon=\"50.0000000\"/>\n"
       "    <member type=\"way\" ref=\"10\" role=\"\">\n"
       "      <nd lat=\"50.0000000\" lon=\"50.0000000\"/>\n"
       "      <nd lat=\"-30.0000000\" lon=\"-60.0000000\"/>\n    </member>\n  </relation>\n"},
  };
  for (const auto& c : relation_cases) EXPECT_EQ(run(c.attributes, {}, {}, {7}), c.expected);
}

TEST_F(Print_Small, OrdersByIdOrByIndexAndStopsAtTheLimitOverAllKinds) {
  const Statement::Attributes ids = {{"mode", "ids_only"}};
  for (const std::string mode : {"ids_only", "tags"}) {
    // A limit of 2 is used up by the two nodes, so the way is not printed in either mode.
    EXPECT_EQ(run({{"mode", mode}, {"limit", "2"}}, {1, 2}, {10}).find("way"), std::string::npos);
    const std::string by_id = run({{"mode", mode}}, {1, 2});
    EXPECT_LT(by_id.find("id=\"1\""), by_id.find("id=\"2\"")) << mode;
    const std::string by_index = run({{"mode", mode}, {"order", "quadtile"}}, {1, 2});
    EXPECT_GT(by_index.find("id=\"1\""), by_index.find("id=\"2\"")) << mode;
  }
  // The limit counts across all kinds: two nodes and the way use up 3, and the relation is cut.
  EXPECT_EQ(run({{"mode", "ids_only"}, {"limit", "3"}}, {1, 2}, {10}, {7}),
            "  <node id=\"1\"/>\n  <node id=\"2\"/>\n  <way id=\"10\"/>\n");
  // "abc" becomes a limit of 0, so nothing at all is printed.
  EXPECT_EQ(run({{"mode", "ids_only"}, {"limit", "abc"}}, {1, 2}), "");
}

TEST_F(Print_Small, CountModePrintsOneCountElement) {
  // Count mode writes one element with a count for each kind and the total.
  EXPECT_EQ(run({{"mode", "count"}}, {1, 2}, {10}),
            "  <count id=\"0\">\n    <tag k=\"nodes\" v=\"2\"/>\n    <tag k=\"ways\" v=\"1\"/>\n"
            "    <tag k=\"relations\" v=\"0\"/>\n    <tag k=\"total\" v=\"3\"/>\n  </count>\n");
  // A limit of 0 suppresses even the count element.
  EXPECT_EQ(run({{"mode", "count"}, {"limit", "0"}}, {1}), "");
}

// The JSON document with elements and a remark parses with Python's reader
// and holds what the file holds.
TEST_F(Print_Small, JsonDocumentParsesAndHoldsTheElements) {
  Set set = select(*db.rman, {1}, {10}, {7});
  // print installs the JSON handler in the global settings, and this element text is kept for the
  // document below.
  std::string elements = print(*db.rman, set, {{"mode", "meta"}}, "json");
  // The same handler then writes the header, the remark and the footer around the stored elements,
  // all in one capture.
  Output_Handler& json = *db.rman->get_global_settings().get_output_handler();
  print_fixture::Captured_Stdout out;
  json.write_payload_header("", "2020-01-01T00:00:00Z", "");
  std::cout << elements;
  json.display_remark("line \"1\"\n");
  json.write_footer();
  const std::string file = db.dir.file("out.json");
  std::ofstream(file) << out.text();
  // The Python check confirms that entities and numbers are decoded (the name, the user, the
  // numeric version and latitude), that the element order is node, way, relation, and that the
  // remark's quotes and newline survive.
  const std::string check =
      "/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); e=d['elements']; "
      "assert [x['type'] for x in e]==['node','way','relation'], e; "
      "assert e[0]['tags']=={'name':'A&B'} and e[0]['user']=='u<1' and e[0]['version']==2; "
      "assert e[0]['lat']==50.0 and e[0]['timestamp']=='2020-01-02T03:04:05Z'; "
      "assert e[1]['nodes']==[1,2]; "
      "assert e[2]['members'][0]=={'type':'node','ref':1,'role':'stop'}; "
      "assert d['remark']=='line \\\"1\\\"\\n'\" " + file;
  EXPECT_EQ(std::system(check.c_str()), 0) << out.text();
}

// A large answer is written under the request's time limit, not only
// checked at its end. The clock moves one second at each look, so with a
// limit of one second the second check in the answer ends it: after 511 of
// the 1,000 elements, one check every 256 elements.
TEST_F(Print_Small, ChecksTheTimeLimitWhileItWritesALargeAnswer) {
  Set set;
  // A thousand derived elements of type "x", all in one index bucket.
  std::vector<Derived_Structure>& made = set.deriveds[Uint31_Index(0u)];
  for (uint64_t id = 1; id <= 1000; ++id)
    made.emplace_back("x", Uint64(id), std::vector<std::pair<std::string, std::string>>{},
                      nullptr);
  uint64_t now = 0;
  // Each call to the clock returns the next second: 0, 1, 2, and so on.
  db.rman->set_clock([&now] { return now++; });
  db.rman->max_allowed_time = 1;
  Parsed_Query& settings = db.rman->get_global_settings();
  settings.set_output_handler(std::unique_ptr<Output_Handler>(
      Output_Handler_Parser::get_format_parser("xml")->new_output_handler({}, nullptr, nullptr)));
  Print_Statement stmt(7, {{"mode", "ids_only"}}, settings);
  db.rman->swap_set("_", set);
  print_fixture::Captured_Stdout out;
  bool timed_out = false;
  try {
    stmt.execute(*db.rman);
  } catch (const Resource_Error& error) {
    // The error must name the print statement and the line number it was built with.
    timed_out = error.timed_out && error.stmt_name == "print" && error.line_number == 7;
  }
  // The limit is reset so that later use of the database is not cut short.
  db.rman->max_allowed_time = 0;
  EXPECT_TRUE(timed_out);
  const std::string text = out.text();
  size_t printed = 0;
  // Each derived element is written as an element named after its type, so counting "<x " counts
  // the printed elements.
  for (size_t at = text.find("<x "); at != std::string::npos; at = text.find("<x ", at + 1))
    ++printed;
  EXPECT_EQ(printed, 511u);
}

TEST_F(Print_Small, MissingInputSetPrintsNothing) {
  // No set named "none" exists, so no elements are printed.
  EXPECT_EQ(run({{"from", "none"}}, {1}), "");
}

TEST_F(Print_Small, NoOutputHandlerPrintsNothing) {
  Parsed_Query& settings = db.rman->get_global_settings();
  // With no output handler, executing the statement writes nothing and records no runtime error.
  settings.reset_output_handler();
  Set set = select(*db.rman, {1}, {10}, {7});
  db.rman->swap_set("_", set);
  Print_Statement stmt(1, {{"mode", "meta"}}, settings);
  print_fixture::Captured_Stdout out;
  stmt.execute(*db.rman);
  EXPECT_EQ(out.text(), "");
  EXPECT_TRUE(db.errors.runtime_errors.empty());
}

}  // namespace
