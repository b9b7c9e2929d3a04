// Box and around queries on a real extract select what outside tools
// select from the same file: osmium extract for the nodes of a box,
// shapely for ways and relations meeting a box, and distances on the
// sphere computed with pyproj for around. The compact and the XML form of
// each request give the same selection.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "elements/set.h"
#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "storage/transaction.h"
#include "testing/db_builder/osm_file_reader.h"
#include "tests/query/spatial/spatial_requests.h"
#include "tests/storage/temp_dir.h"
#include "tests/testing/db_builder/monaco_database_test.h"

namespace {

using namespace tessel::db_builder;

// Both osmium extract and the oracle read this file; their selections are compared with what the
// requests select from the fixture's database.
const std::string kExtract = std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf";

using namespace spatial_test;

// `command -v` exits with 0 only when osmium is found on the PATH, so a machine without it skips
// the osmium test instead of failing it.
bool osmium_usable() { return std::system("command -v osmium >/dev/null 2>&1") == 0; }

// One request written in both syntaxes, with the oracle's description of the same selection; the
// test writes the oracle lines in array order and reads answer number i as the answer for
// kCases[i].
struct Request_Case {
  const char* what;
  const char* compact;
  const char* xml;
  const char* oracle;  // the case for spatial_oracle.py
};

// Edges have at most 7 decimals: stored positions are rounded to 1e-7.
const Request_Case kCases[] = {
    {"ordinary box, ways and relations", "nwr(43.73,7.42,43.735,7.425);",
     "<query type=\"nwr\"><bbox-query s=\"43.73\" w=\"7.42\" n=\"43.735\" e=\"7.425\"/></query>",
     R"({"kind": "box", "box": [43.73, 7.42, 43.735, 7.425], "types": "nwr"})"},
    {"tiny box", "way(43.7312345,7.4212345,43.7314567,7.4214567);",
     "<query type=\"way\"><bbox-query s=\"43.7312345\" w=\"7.4212345\" n=\"43.7314567\" "
     "e=\"7.4214567\"/></query>",
     R"({"kind": "box", "box": [43.7312345, 7.4212345, 43.7314567, 7.4214567], "types": "w"})"},
    {"large box, relations", "rel(43.5,7.2,44,7.7);",
     "<query type=\"relation\"><bbox-query s=\"43.5\" w=\"7.2\" n=\"44\" e=\"7.7\"/></query>",
     R"({"kind": "box", "box": [43.5, 7.2, 44.0, 7.7], "types": "r"})"},
    {"request-wide box inside a larger clause", "[bbox:43.73,7.42,43.735,7.425];way(43,7,44,8);",
     "<osm-script bbox=\"43.73,7.42,43.735,7.425\"><query type=\"way\"><bbox-query s=\"43\" "
     "w=\"7\" n=\"44\" e=\"8\"/></query></osm-script>",
     R"({"kind": "box", "box": [43.73, 7.42, 43.735, 7.425], "types": "w"})"},
    {"request-wide box on a tag query", "[bbox:43.73,7.42,43.735,7.425];nwr(43.6,7.3,43.9,7.6);",
     "<osm-script bbox=\"43.73,7.42,43.735,7.425\"><query type=\"nwr\"><bbox-query s=\"43.6\" "
     "w=\"7.3\" n=\"43.9\" e=\"7.6\"/></query></osm-script>",
     R"({"kind": "box", "box": [43.73, 7.42, 43.735, 7.425], "types": "nwr"})"},
    {"request-wide box alone", "[bbox:43.73,7.42,43.735,7.425];nwr;",
     "<osm-script bbox=\"43.73,7.42,43.735,7.425\"><query type=\"nwr\"/></osm-script>",
     R"({"kind": "box", "box": [43.73, 7.42, 43.735, 7.425], "types": "nwr"})"},
    {"request-wide box and around", "[bbox:43.7335,7.42,43.74,7.43];way(around:700,43.738,7.424);",
     "<osm-script bbox=\"43.7335,7.42,43.74,7.43\"><query type=\"way\"><around radius=\"700\" "
     "lat=\"43.738\" lon=\"7.424\"/></query></osm-script>",
     R"({"kind": "box_and_around", "box": [43.7335, 7.42, 43.74, 7.43], "radius": 700, "points": [[43.738, 7.424]], "types": "w"})"},
    {"nodes around a point", "node(around:100,43.7335,7.4215);",
     "<around radius=\"100\" lat=\"43.7335\" lon=\"7.4215\"/>",
     R"({"kind": "around", "radius": 100, "points": [[43.7335, 7.4215]], "types": "n"})"},
    {"ways around a point", "way(around:100,43.7335,7.4215);",
     "<query type=\"way\"><around radius=\"100\" lat=\"43.7335\" lon=\"7.4215\"/></query>",
     R"({"kind": "around", "radius": 100, "points": [[43.7335, 7.4215]], "types": "w"})"},
    {"ways around a point, larger radius", "way(around:700,43.738,7.424);",
     "<query type=\"way\"><around radius=\"700\" lat=\"43.738\" lon=\"7.424\"/></query>",
     R"({"kind": "around", "radius": 700, "points": [[43.738, 7.424]], "types": "w"})"},
    {"nodes around a polyline", "node(around:30,43.7335,7.4215,43.738,7.425,43.74,7.423);",
     "<around radius=\"30\" polyline=\"43.7335,7.4215,43.738,7.425,43.74,7.423\"/>",
     R"({"kind": "around", "radius": 30, "points": [[43.7335, 7.4215], [43.738, 7.425], [43.74, 7.423]], "types": "n"})"},
    {"nodes around a set of nodes", "node(43.73,7.42,43.7305,7.4205)->.s;node(around.s:20);",
     "<osm-script><bbox-query s=\"43.73\" w=\"7.42\" n=\"43.7305\" e=\"7.4205\" into=\"s\"/>"
     "<around from=\"s\" radius=\"20\"/></osm-script>",
     R"({"kind": "around", "radius": 20, "reference_box": [43.73, 7.42, 43.7305, 7.4205], "types": "n"})"},
    {"nodes around a set of nodes, larger radius",
     "node(43.735,7.42,43.736,7.421)->.s;node(around.s:2500);",
     "<osm-script><bbox-query s=\"43.735\" w=\"7.42\" n=\"43.736\" e=\"7.421\" into=\"s\"/>"
     "<around from=\"s\" radius=\"2500\"/></osm-script>",
     R"({"kind": "around", "radius": 2500, "reference_box": [43.735, 7.42, 43.736, 7.421], "types": "n"})"},
};

// Fixture that adds a shorthand for running a request on the Monaco database's transaction and
// getting its letter ids.
class Monaco_Spatial : public Monaco_Database_Test {
 protected:

  // Errors of every kind are appended to errors_text, so an empty string means the request parsed,
  // validated and ran cleanly.
  Selection select(const std::string& request, std::string& errors_text) {
    return spatial_test::select(*transaction, request, errors_text);
  }

};


TEST_F(Monaco_Spatial, box_nodes_are_what_osmium_extract_keeps) {
  if (!osmium_usable()) GTEST_SKIP() << "no osmium";
  // at_least is a floor on the selection's size: without it, a box for which both osmium and the
  // request selected nothing would pass the equality check unnoticed.
  struct Box {
    const char* what;
    double south, west, north, east;
    size_t at_least;
  };
  // Two boxes deliberately select nothing: one far outside the extract and one whose south and
  // north edges are equal.
  const Box boxes[] = {
      {"tiny", 43.7312345, 7.4212345, 43.7314567, 7.4214567, 1},
      {"ordinary", 43.725, 7.41, 43.745, 7.43, 1000},
      {"all of the extract", 43.5, 7.2, 44, 7.7, 20000},
      {"empty", 10, 10, 10.5, 10.5, 0},
      {"a line of latitude", 43.7335, 7.41, 43.7335, 7.43, 0},
  };
  Temp_Dir temp;
  for (const Box& b : boxes) {
    // osmium's -b takes west,south,east,north, unlike the request's south,west,north,east;
    // precision 10 keeps every decimal, as the default 6 digits would print 43.7312345 as 43.7312.
    std::ostringstream edges;
    edges.precision(10);
    edges << b.west << "," << b.south << "," << b.east << "," << b.north;
    // One file is reused for every box, which is why the command passes --overwrite.
    const std::string out_file = temp.file("extract.opl");
    const std::string output = command_output("osmium extract -s simple --overwrite -f opl -b " +
                                   edges.str() + " -o " + out_file + " " + kExtract + " 2>&1");
    // An output that begins with "failed" stops the test and shows osmium's messages, since stderr
    // was joined to it.
    ASSERT_EQ(output.rfind("failed", 0), std::string::npos) << output;
    Selection expected;
    std::ifstream in(out_file);
    std::string line;
    // In OPL each object is one line starting with its type letter and id, so a node line's first
    // word such as "n123" is already in letter_id's form.
    while (std::getline(in, line))
      if (!line.empty() && line[0] == 'n') expected.insert(line.substr(0, line.find(' ')));

    // The same box in the compact and the XML syntax, both with the precision used for osmium.
    std::ostringstream compact, xml;
    compact.precision(10);
    xml.precision(10);
    compact << "node(" << b.south << "," << b.west << "," << b.north << "," << b.east << ");";
    xml << "<bbox-query s=\"" << b.south << "\" w=\"" << b.west << "\" n=\"" << b.north
        << "\" e=\"" << b.east << "\"/>";
    // Both forms must select exactly osmium's nodes, each checked on its own.
    for (const std::string& request : {compact.str(), xml.str()}) {
      std::string errors;
      const Selection selected = select(request, errors);
      EXPECT_EQ(errors, "") << request;
      EXPECT_GE(selected.size(), b.at_least) << b.what;
      EXPECT_EQ(selected, expected) << b.what << ": " << request;
    }
  }
}

// All cases go to the oracle in one run, in kCases order.
TEST_F(Monaco_Spatial, selections_agree_with_shapely_and_the_sphere) {
  std::vector<std::string> oracle_cases;
  for (const Request_Case& c : kCases) oracle_cases.push_back(c.oracle);
  Oracle_Answer answer = ask_oracle(kExtract, oracle_cases);
  // A non-empty failure means the oracle's output began with "failed"; no answer can be compared
  // then.
  ASSERT_EQ(answer.failure, "");
  // Indexing a case with no answer line inserts an empty set, which the non-empty check below
  // reports.
  auto& expected = answer.selected;
  auto& either = answer.either;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Request_Case& c = kCases[i];
    EXPECT_FALSE(expected[i].empty()) << c.what;
    Selection compact_selection;
    // The compact form runs first; the XML form must then give exactly its selection before any
    // element is removed.
    for (const char* request : {c.compact, c.xml}) {
      std::string errors;
      Selection selected = select(request, errors);
      EXPECT_EQ(errors, "") << request;
      // This compares pointers, which is enough since request is always one of the case's own two
      // pointers.
      if (request == c.compact) compact_selection = selected;
      else EXPECT_EQ(selected, compact_selection) << c.what;
      // Elements the oracle marks "?" lie so close to the radius that both answers pass; removing
      // them leaves only what the oracle is sure of.
      for (const std::string& element : either[i]) selected.erase(element);
      EXPECT_EQ(selected, expected[i]) << c.what << ": " << request;
    }
  }
}

}  // namespace
