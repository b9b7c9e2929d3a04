// Every recursion kind, as a statement and as a query clause, on a real
// extract selects exactly what pyosmium finds by following the memberships
// of the same file; the closures agree with osmium's own tools.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/db_builder/osm_file_reader.h"
#include "tests/query/recurse/recurse_case_runner.h"
#include "tests/testing/db_builder/monaco_database_test.h"

namespace {

using namespace tessel::db_builder;
using namespace recurse_test;

// Runs a table of start selections followed by a recursion, as a statement or as a clause of a
// query, on the Monaco database fixture, and compares the selected ids with what the reference
// script reports for the same case on this extract. The JSON lines go to reference_selections in
// table order, so each answer is keyed by its row's index in kCases. Each request is also printed
// as XML, and that XML as compact QL, and both prints must select the same ids. A second test
// matches the down and up closures against osmium getid and getparents run on the same file.
const std::string kExtract = std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf";

// One start set in both notations; the request leaves its result in "_", which the following
// statement or clause reads by default.
struct Start {
  const char* request;  // selects the start set into "_"
  const char* json;     // the same selection for the reference script
  // A nonzero size is compared with the count the reference script reports for the start, which
  // catches a tag selection that matched more or fewer elements than intended; zero skips that
  // check.
  size_t size;          // its size, 0 for "several"
};

// One relation of relations of relations; a boundary with roles; one way
// and one node that are members of several routes; two tag selections.
const Start kNetwork = {R"(rel[type=network][name="Autobus de Monaco"];)",
                        R"(["r", [["type", "network"], ["name", "Autobus de Monaco"]]])", 1};
const Start kBoundary = {R"(rel[boundary=administrative][name=Monaco][admin_level=8];)",
                         R"(["r", [["boundary", "administrative"], ["name", "Monaco"], ["admin_level", "8"]]])", 1};
const Start kRouteMaster = {R"(rel[type=route_master][name="Bus 1"];)",
                            R"(["r", [["type", "route_master"], ["name", "Bus 1"]]])", 1};
const Start kWay = {R"(way[name="Place Moulins"];)", R"(["w", [["name", "Place Moulins"]]])", 1};
const Start kNode = {R"(node[name="Princesse Florestine"];)",
                     R"(["n", [["name", "Princesse Florestine"]]])", 1};
// The name and the stop_position tag together must select one node, since size 1 is checked.
const Start kStopPosition = {R"(node[name="Louis Aureglia"][public_transport=stop_position];)",
                             R"(["n", [["name", "Louis Aureglia"], ["public_transport", "stop_position"]]])", 1};
// Many bus stops, so the start count is left unchecked and only the results are compared.
const Start kBusStops = {R"(node[highway=bus_stop];)", R"(["n", [["highway", "bus_stop"]]])", 0};
const Start kPrimary = {R"(way[highway=primary];)", R"(["w", [["highway", "primary"]]])", 0};

// One row of the table: the request run on the database is start.request followed by statement,
// and the JSON case is start.json and reference joined into one object.
struct Recurse_Case {
  const char* what;
  const Start& start;
  const char* statement;  // run after the start request
  // Holds the kind and its options; "types" narrows the result to the query's type as a clause
  // does, and "role", "pos" and "tags" mirror the statement's role, position list and tag filter.
  const char* reference;  // the rest of the case for the reference script
};

// Traced: the first row runs rel[boundary=administrative][name=Monaco][admin_level=8];>; and sends
// {"start": ["r", [...]], "kind": "down"}. In the missing-set row, .nothing > ->.x; writes only x,
// so the following >; still reads the boundary in "_" and must equal a plain down.
const Recurse_Case kCases[] = {
    {"down from a relation", kBoundary, ">;", R"("kind": "down")"},
    {"down from a way", kWay, ">;", R"("kind": "down")"},
    {"down from nodes finds nothing", kBusStops, ">;", R"("kind": "down")"},
    {"down closure from relations of relations", kNetwork, ">>;", R"("kind": "down_rel")"},
    {"down closure from a boundary", kBoundary, ">>;", R"("kind": "down_rel")"},
    {"down closure from ways", kPrimary, ">>;", R"("kind": "down_rel")"},
    {"up from a node", kNode, "<;", R"("kind": "up")"},
    {"up from many nodes", kBusStops, "<;", R"("kind": "up")"},
    {"up from a way", kWay, "<;", R"("kind": "up")"},
    {"up ignores relations", kRouteMaster, "<;", R"("kind": "up")"},
    {"up closure from a node", kNode, "<<;", R"("kind": "up_rel")"},
    {"up closure from many nodes", kBusStops, "<<;", R"("kind": "up_rel")"},
    {"up closure from ways", kPrimary, "<<;", R"("kind": "up_rel")"},
    {"up closure from a relation", kRouteMaster, "<<;", R"("kind": "up_rel")"},
    {"relation members", kNetwork, "rel(r);", R"("kind": "relation_relation")"},
    {"relation members with a role", kBoundary, R"(rel(r:"subarea");)",
     R"("kind": "relation_relation", "role": "subarea")"},
    {"node members", kBoundary, "node(r);", R"("kind": "relation_node")"},
    {"node members with a role", kBoundary, R"(node(r:"admin_centre");)",
     R"("kind": "relation_node", "role": "admin_centre")"},
    {"way members", kBoundary, "way(r);", R"("kind": "relation_way")"},
    {"way members with a role", kBoundary, R"(way(r:"outer");)",
     R"("kind": "relation_way", "role": "outer")"},
    {"a role nobody has", kBoundary, R"(way(r:"no such role");)",
     R"("kind": "relation_way", "role": "no such role")"},
    {"nodes of a way", kWay, "node(w);", R"("kind": "way_node")"},
    {"first and last nodes of ways", kPrimary, "node(w:1,-1);",
     R"("kind": "way_node", "pos": [1, -1])"},
    {"second node of ways", kPrimary, "node(w:2);", R"("kind": "way_node", "pos": [2])"},
    {"relations of a node", kNode, "rel(bn);", R"("kind": "node_relation")"},
    {"relations of nodes with a role", kBusStops, R"(rel(bn:"stop");)",
     R"("kind": "node_relation", "role": "stop")"},
    {"ways of a node", kStopPosition, "way(bn);", R"("kind": "node_way")"},
    {"ways ending at nodes", kBusStops, "way(bn:1,-1);", R"("kind": "node_way", "pos": [1, -1])"},
    {"relations of a way", kWay, "rel(bw);", R"("kind": "way_relation")"},
    {"relations of ways", kPrimary, "rel(bw);", R"("kind": "way_relation")"},
    {"relations of ways with a role", kPrimary, R"(rel(bw:"forward");)",
     R"("kind": "way_relation", "role": "forward")"},
    {"parents of a relation", kRouteMaster, "rel(br);", R"("kind": "relation_backwards")"},
    {"parents of a relation with a role", kRouteMaster, R"(rel(br:"1");)",
     R"("kind": "relation_backwards", "role": "1")"},
    {"the empty role is a role of its own", kRouteMaster, R"(rel(br:"");)",
     R"("kind": "relation_backwards", "role": "")"},
    {"a missing input set leaves other sets alone", kBoundary, ".nothing > ->.x; >;",
     R"("kind": "down")"},
    // As clauses of a query: the query's type narrows the kind's result.
    {"node clause down", kBoundary, "node(>);", R"("kind": "down_clause", "types": "n")"},
    {"way clause down", kBoundary, "way(>);", R"("kind": "down_clause", "types": "w")"},
    {"relation clause down finds nothing", kNetwork, "rel(>);",
     R"("kind": "down_clause", "types": "r")"},
    {"node clause down closure", kBoundary, "node(>>);",
     R"("kind": "down_rel_clause", "types": "n")"},
    {"way clause down closure", kNetwork, "way(>>);", R"("kind": "down_rel_clause", "types": "w")"},
    {"relation clause down closure", kNetwork, "rel(>>);",
     R"("kind": "down_rel_clause", "types": "r")"},
    {"way clause up", kBusStops, "way(<);", R"("kind": "up", "types": "w")"},
    {"relation clause up", kNode, "rel(<);", R"("kind": "up", "types": "r")"},
    {"relation clause up closure", kNode, "rel(<<);", R"("kind": "up_rel", "types": "r")"},
    {"members of every type", kBoundary, "nwr(r);", R"("kind": "relation_members")"},
    {"members with tags", kNetwork, "rel(r)[route_master=bus];",
     R"("kind": "relation_relation", "tags": [["route_master", "bus"]])"},
    {"ways of nodes with tags", kBusStops, "way(bn)[highway=primary];",
     R"("kind": "node_way", "tags": [["highway", "primary"]])"},
    {"relations of ways with tags", kPrimary, "rel(bw)[route=bus];",
     R"("kind": "way_relation", "tags": [["route", "bus"]])"},
    {"node members with tags", kBoundary, "node(r)[place];",
     R"("kind": "relation_node", "tags": [["place", null]])"},
    {"closure clause with tags", kNode, "rel(<<)[type=network];",
     R"("kind": "up_rel", "types": "r", "tags": [["type", "network"]])"},
};

// Takes the database and its transaction from Monaco_Database_Test and adds nothing.
class Monaco_Recurse : public Monaco_Database_Test {
 protected:

};


TEST_F(Monaco_Recurse, every_kind_selects_what_pyosmium_finds_in_both_notations) {
  std::vector<std::string> cases;
  for (const Recurse_Case& c : kCases)
    cases.push_back(std::string("{\"start\": ") + c.start.json + ", " + c.reference + "}");
  // One run of the reference script answers every row.
  const Reference reference = reference_selections(kExtract, cases);

  size_t finding = 0;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Recurse_Case& c = kCases[i];
    // at() throws when the script printed no start line for row i, which fails the test instead of
    // reading a missing size.
    if (c.start.size) EXPECT_EQ(reference.start_sizes.at(i), c.start.size) << c.what;
    const std::string request = std::string(c.start.request) + c.statement;
    // run_request also expects no parse, static or runtime error, and returns the ids left in "_".
    const Selection selected = run_request(*transaction, request);
    // A row whose reference found nothing has no entry in the map, so it is compared with an empty
    // Selection.
    const Selection& expected = reference.selections.count(i) ? reference.selections.at(i)
                                                              : Selection();
    // Comparing sizes first reports the counts even when the set difference is long.
    EXPECT_EQ(selected.size(), expected.size()) << c.what;
    EXPECT_EQ(selected, expected) << c.what;
    // Counts the rows with a nonempty reference, for the check after the loop.
    finding += !expected.empty();

    // The request printed back runs to the same result in either notation.
    const std::string xml = dump_request(request, parser_dump_xml);
    EXPECT_EQ(run_request(*transaction, xml), selected) << c.what << "\n" << xml;
    // The compact form is printed from the XML, not from the original request, so both conversions
    // are checked in sequence.
    const std::string compact = dump_request(xml, parser_dump_compact_map_ql);
    EXPECT_EQ(run_request(*transaction, compact), selected) << c.what << "\n" << compact;
  }
  // The table is only worth something if most cases find elements.
  EXPECT_GE(finding, std::size(kCases) - 5);
}

TEST_F(Monaco_Recurse, closures_agree_with_osmium) {
  // osmium_usable checks only that an osmium command can be found by the shell.
  if (!osmium_usable()) GTEST_SKIP() << "no osmium";
  // Starts of one element type each: osmium cannot tell a start way from
  // the same way reached again through a relation.
  for (const Start* start : {&kNetwork, &kBoundary, &kPrimary}) {
    const Selection begin = run_request(*transaction, start->request);
    // osmium_selection returns at once for an empty id set, so an empty start would make the
    // comparison prove nothing.
    ASSERT_FALSE(begin.empty()) << start->request;
    const Selection closure = run_request(*transaction, std::string(start->request) + ">>;");
    // osmium_down_closure takes the output of getid -r, keeps the given relations and removes the
    // given nodes and ways.
    EXPECT_EQ(closure, osmium_down_closure(kExtract, begin)) << start->request;
  }
  // Nodes, ways and one relation: kRouteMaster checks that "<" adds no parents of a given
  // relation, while "<<" keeps the given relation and climbs every relation above it.
  for (const Start* start : {&kNode, &kStopPosition, &kBusStops, &kWay, &kRouteMaster}) {
    const Selection begin = run_request(*transaction, start->request);
    ASSERT_FALSE(begin.empty()) << start->request;
    // osmium_up without closure gives the ways of the given nodes plus the relations of the given
    // nodes, the given ways and the found ways.
    EXPECT_EQ(run_request(*transaction, std::string(start->request) + "<;"),
              osmium_up(kExtract, begin, false))
        << start->request;
    // With closure, osmium_up adds the given relations and repeats getparents on the relations
    // until the set stops growing.
    EXPECT_EQ(run_request(*transaction, std::string(start->request) + "<<;"),
              osmium_up(kExtract, begin, true))
        << start->request;
  }
}

}  // namespace
