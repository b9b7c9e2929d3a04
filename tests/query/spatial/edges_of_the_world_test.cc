// Box and around queries where the world's coordinates end: boxes across
// the antimeridian, searches across it and over the poles, radius 0, and
// radii so large that positions are not registered tile by tile. Around
// selections are checked against distances on the sphere computed with
// pyproj; the box cases are small enough to list by hand.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "elements/set.h"
#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"
#include "tests/elements/built_database.h"
#include "tests/query/spatial/spatial_requests.h"

namespace {

// Nodes 1 and 2 lie about 55 m either side of the antimeridian at latitude 10 (0.0005 degrees of
// longitude times 111 km times cos 10°). Nodes 7 to 10 lie near the north pole on four meridians,
// and nodes 11 and 12 lie near the south pole on opposite meridians. Way 2 runs along the equator
// through longitude 0.0005, and way 3 crosses the equator there. Way 4 refers to node 99, which no
// node element defines. Relation 2 holds only relation 1, and relation 3 holds only way 4.
const char kWorldEdges[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6">
 <node id="1" version="1" timestamp="2020-01-01T00:00:00Z" lat="10" lon="179.9995"/>
 <node id="2" version="1" timestamp="2020-01-01T00:00:00Z" lat="10" lon="-179.9995"/>
 <node id="3" version="1" timestamp="2020-01-01T00:00:00Z" lat="10" lon="179.5"/>
 <node id="4" version="1" timestamp="2020-01-01T00:00:00Z" lat="10" lon="-179.5"/>
 <node id="5" version="1" timestamp="2020-01-01T00:00:00Z" lat="10" lon="0"/>
 <node id="6" version="1" timestamp="2020-01-01T00:00:00Z" lat="10.0004" lon="180"/>
 <node id="7" version="1" timestamp="2020-01-01T00:00:00Z" lat="89.9995" lon="0"/>
 <node id="8" version="1" timestamp="2020-01-01T00:00:00Z" lat="89.9995" lon="180"/>
 <node id="9" version="1" timestamp="2020-01-01T00:00:00Z" lat="89.9995" lon="90"/>
 <node id="10" version="1" timestamp="2020-01-01T00:00:00Z" lat="89.99" lon="-90"/>
 <node id="11" version="1" timestamp="2020-01-01T00:00:00Z" lat="-89.9995" lon="45"/>
 <node id="12" version="1" timestamp="2020-01-01T00:00:00Z" lat="-89.9995" lon="-135"/>
 <node id="13" version="1" timestamp="2020-01-01T00:00:00Z" lat="0" lon="0"/>
 <node id="15" version="1" timestamp="2020-01-01T00:00:00Z" lat="0" lon="0.001"/>
 <node id="16" version="1" timestamp="2020-01-01T00:00:00Z" lat="0.0005" lon="0.0005"/>
 <node id="17" version="1" timestamp="2020-01-01T00:00:00Z" lat="-0.0005" lon="0.0005"/>
 <way id="1" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="3"/><nd ref="1"/></way>
 <way id="2" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="13"/><nd ref="15"/></way>
 <way id="3" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="16"/><nd ref="17"/></way>
 <way id="4" version="1" timestamp="2020-01-01T00:00:00Z"><nd ref="5"/><nd ref="99"/></way>
 <relation id="1" version="1" timestamp="2020-01-01T00:00:00Z">
  <member type="node" ref="2" role=""/></relation>
 <relation id="2" version="1" timestamp="2020-01-01T00:00:00Z">
  <member type="relation" ref="1" role=""/></relation>
 <relation id="3" version="1" timestamp="2020-01-01T00:00:00Z">
  <member type="way" ref="4" role=""/></relation>
</osm>
)";

using namespace spatial_test;



// Each test builds its own database from kWorldEdges, so cases never share state across tests.
struct World_Edges : Built_Database {
  World_Edges() {
    const std::string file = dir.file("edges.osm");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // build_from_file reads the file.
    std::ofstream(file) << kWorldEdges;
    build_from_file(file);
  }

  // Runs the request against this database's transaction and returns its selection; any error text
  // goes to errors_text.
  Selection select(const std::string& request, std::string& errors_text) {
    return spatial_test::select(*transaction, request, errors_text);
  }
};

// Each case gives one request in both the compact and the XML syntax, and both must select exactly
// the elements listed by hand.
struct Hand_Case {
  const char* what;
  const char* compact;
  const char* xml;
  Selection expected;
};

TEST(Edges_Of_The_World, boxes_across_the_antimeridian_and_radius_zero) {
  World_Edges db;
  // With box longitudes 179.9 to -179.9, the box wraps across 180, so the nodes at ±179.9995 and
  // at 180 are inside it. The nodes at ±179.5 are only inside the box from 179 to -179. Way 1 is
  // selected through its node 1, while ways 2 and 3 are only selected by the radius-0 cases. Way 2
  // at latitude 0 is not selected by the polyline at latitude 0.0001, which only way 3 crosses.
  const Hand_Case cases[] = {
      {"narrow box across", "node(9.9,179.9,10.1,-179.9);",
       "<bbox-query s=\"9.9\" w=\"179.9\" n=\"10.1\" e=\"-179.9\"/>", {"n1", "n2", "n6"}},
      {"wider box across", "node(9.9,179,10.1,-179);",
       "<bbox-query s=\"9.9\" w=\"179\" n=\"10.1\" e=\"-179\"/>", {"n1", "n2", "n3", "n4", "n6"}},
      {"ways in a box across", "way(9.9,179.9,10.1,-179.9);",
       "<query type=\"way\"><bbox-query s=\"9.9\" w=\"179.9\" n=\"10.1\" e=\"-179.9\"/></query>",
       {"w1"}},
      {"a relation of a node member across; none of only relation members",
       "rel(9.9,179.9,10.1,-179.9);",
       "<query type=\"relation\"><bbox-query s=\"9.9\" w=\"179.9\" n=\"10.1\" e=\"-179.9\"/>"
       "</query>",
       {"r1"}},
      {"a way with a missing node is not in any box", "nwr(9,-1,11,1);",
       "<query type=\"nwr\"><bbox-query s=\"9\" w=\"-1\" n=\"11\" e=\"1\"/></query>", {"n5"}},
      {"radius 0 selects the node on the point", "node(around:0,0,0);",
       "<around radius=\"0\" lat=\"0\" lon=\"0\"/>", {"n13"}},
      {"radius 0 selects a way through the point", "way(around:0,0,0.0005);",
       "<query type=\"way\"><around radius=\"0\" lat=\"0\" lon=\"0.0005\"/></query>", {"w2", "w3"}},
      {"radius 0 selects a way crossing the reference line", "way(around:0,0.0001,0.0002,0.0001,0.0008);",
       "<query type=\"way\"><around radius=\"0\" polyline=\"0.0001,0.0002,0.0001,0.0008\"/>"
       "</query>",
       {"w3"}},
  };
  // Both syntaxes must select the same set, so a difference between the two parsers shows up as a
  // failure.
  for (const Hand_Case& c : cases) {
    for (const char* request : {c.compact, c.xml}) {
      std::string errors;
      EXPECT_EQ(db.select(request, errors), c.expected) << c.what << ": " << request;
      EXPECT_EQ(errors, "") << request;
    }
  }
}

// The expected selection comes from the oracle string, a JSON case for the pyproj distance check,
// instead of a hand-made list.
struct Sphere_Case {
  const char* what;
  const char* compact;
  const char* xml;
  const char* oracle;
};

TEST(Edges_Of_The_World, searches_across_the_antimeridian_and_the_poles_agree_with_the_sphere) {
  World_Edges db;
  // Near the north pole, a 1500 m circle around 89.995, 0 reaches node 10 at 89.99, -90. Seen from
  // the pole, that node is about sqrt(0.005² + 0.01²) ≈ 0.0112 degrees away, roughly 1244 m. The
  // nodes at 89.9995 are at most about 0.0055 degrees away, roughly 612 m, even across the pole at
  // longitude 180.
  const Sphere_Case cases[] = {
      {"on the antimeridian", "node(around:100,10,180);",
       "<around radius=\"100\" lat=\"10\" lon=\"180\"/>",
       R"({"kind": "around", "radius": 100, "points": [[10, 180]], "types": "n"})"},
      {"just west of it", "node(around:100,10,-179.9999);",
       "<around radius=\"100\" lat=\"10\" lon=\"-179.9999\"/>",
       R"({"kind": "around", "radius": 100, "points": [[10, -179.9999]], "types": "n"})"},
      {"a search box beyond the tile limit", "node(around:100000,10,179.5);",
       "<around radius=\"100000\" lat=\"10\" lon=\"179.5\"/>",
       R"({"kind": "around", "radius": 100000, "points": [[10, 179.5]], "types": "n"})"},
      {"the north pole", "node(around:200,90,0);", "<around radius=\"200\" lat=\"90\" lon=\"0\"/>",
       R"({"kind": "around", "radius": 200, "points": [[90, 0]], "types": "n"})"},
      {"near the north pole, every longitude", "node(around:1500,89.995,0);",
       "<around radius=\"1500\" lat=\"89.995\" lon=\"0\"/>",
       R"({"kind": "around", "radius": 1500, "points": [[89.995, 0]], "types": "n"})"},
      {"the south pole", "node(around:100,-90,0);",
       "<around radius=\"100\" lat=\"-90\" lon=\"0\"/>",
       R"({"kind": "around", "radius": 100, "points": [[-90, 0]], "types": "n"})"},
      {"around the nodes of a box across the antimeridian",
       "node(9.9,179.9999,10.1,-179.9999)->.s;node(around.s:100);",
       "<osm-script><bbox-query s=\"9.9\" w=\"179.9999\" n=\"10.1\" e=\"-179.9999\" into=\"s\"/>"
       "<around from=\"s\" radius=\"100\"/></osm-script>",
       R"({"kind": "around", "radius": 100, "points": [[10, 180]], "types": "n"})"},
  };
  std::vector<std::string> oracle_cases;
  for (const Sphere_Case& c : cases) oracle_cases.push_back(c.oracle);
  // All cases go to the oracle in one call. Answer i belongs to case i, in table order.
  Oracle_Answer answer = ask_oracle(db.osm_file, oracle_cases);
  ASSERT_EQ(answer.failure, "");
  // No case of this table lies at its radius.
  EXPECT_TRUE(answer.either.empty());
  // Because the band set is empty, the selection must match the oracle exactly, with nothing
  // removed first.
  auto& expected = answer.selected;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // A case that selects nothing could pass even if the search were broken, so each one must
    // reach at least one node.
    EXPECT_FALSE(expected[i].empty()) << cases[i].what;
    for (const char* request : {cases[i].compact, cases[i].xml}) {
      std::string errors;
      EXPECT_EQ(db.select(request, errors), expected[i]) << cases[i].what << ": " << request;
      EXPECT_EQ(errors, "") << request;
    }
  }
}

}  // namespace
