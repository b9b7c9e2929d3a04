// What the polygon query selects, compared with shapely: nodes and ways of
// the Monaco extract for a table of polygons (small and large, convex and
// concave), and of a synthetic grid across the antimeridian; and the rules
// for elements exactly on the outline, which no tolerance band hides.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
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
#include "tests/elements/built_database.h"
#include "tests/query/command_output.h"
#include "tests/query/recording_error_output.h"
#include "tests/storage/temp_dir.h"
#include "tests/testing/db_builder/cached_database.h"

namespace {

using namespace tessel::db_builder;

const std::string kExtract = std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf";

// Selected ids by type letter: "n123", "w45", "r6".
using Selection = std::set<std::string>;

struct Polygon_Case {
  const char* what;
  std::string points;  // "lat lon lat lon ...", at most 6 decimals as shapely gets them
  bool shift;          // crosses the antimeridian: shapely sees longitudes + 360
};

// The points of a circle of `count` points, 6 decimals.
std::string circle(double lat, double lon, double radius, int count) {
  std::string points;
  for (int k = 0; k < count; ++k) {
    const double angle = 2 * M_PI * k / count;
    char pair[64];
    std::snprintf(pair, sizeof pair, "%s%.6f %.6f", k ? " " : "", lat + radius * std::sin(angle),
                  lon + radius * std::cos(angle));
    points += pair;
  }
  return points;
}

Selection selection_of(const Set& set) {
  Selection result;
  for (const auto& entry : set.nodes)
    for (const auto& node : entry.second) result.insert("n" + std::to_string(node.id.value));
  for (const auto& entry : set.ways)
    for (const auto& way : entry.second) result.insert("w" + std::to_string(way.id.value));
  for (const auto& entry : set.relations)
    for (const auto& relation : entry.second)
      result.insert("r" + std::to_string(relation.id.value));
  return result;
}

// Runs the request on the database; the selection of the set "_".
Selection run_request(Nonsynced_Transaction& transaction, const std::string& request) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  EXPECT_TRUE(parse_and_validate(factory, settings, request, &errors, parser_execute))
      << request << (errors.parse_errors.empty() ? "" : errors.parse_errors[0])
      << (errors.static_errors.empty() ? "" : errors.static_errors[0]);
  if (get_statement_stack().size() != 1) return {};
  Resource_Manager rman(transaction, nullptr, nullptr, &errors);
  get_statement_stack().front()->execute(rman);
  EXPECT_TRUE(errors.runtime_errors.empty()) << request;
  const Set* result = rman.get_set("_");
  return result ? selection_of(*result) : Selection();
}

struct Expected {
  Selection inside;  // clearly inside or meeting the polygon
  Selection band;    // within the tolerance band of the outline
};

// Shapely's answer for every case.
std::vector<Expected> shapely_selections(const std::string& osm_file,
                                         const std::vector<Polygon_Case>& cases) {
  Temp_Dir temp;
  const std::string cases_file = temp.file("cases.jsonl");
  {
    std::ofstream out(cases_file);
    for (const Polygon_Case& c : cases) {
      std::istringstream in(c.points);
      double lat, lon;
      std::string points;
      while (in >> lat >> lon)
        points += (points.empty() ? "[" : ", [") + std::to_string(lat) + ", " +
                  std::to_string(lon) + "]";
      out << "{\"points\": [" << points << "], \"shift\": " << (c.shift ? "true" : "false")
          << "}\n";
    }
  }
  const std::string output = command_output(std::string(TESSEL_SYSTEM_PYTHON) + " " +
                                         TESSEL_SOURCE_DIR + "/tests/query/polygon/inside_polygon.py " +
                                         osm_file + " " + cases_file);
  EXPECT_EQ(output.rfind("failed", 0), std::string::npos) << output;
  std::vector<Expected> result(cases.size());
  std::istringstream lines(output);
  size_t number;
  std::string kind, id;
  while (lines >> number >> kind >> id) {
    if (number >= result.size()) continue;
    (kind == "in" ? result[number].inside : result[number].band).insert(id);
  }
  return result;
}

// Runs each polygon in both notations, as a statement of its own (nodes)
// and as a clause (ways), and compares with shapely outside the band.
void compare_with_shapely(Nonsynced_Transaction& transaction, const std::string& osm_file,
                          const std::vector<Polygon_Case>& cases, size_t& compared) {
  const std::vector<Expected> expected = shapely_selections(osm_file, cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Polygon_Case& c = cases[i];
    const std::string points = c.points;
    const Selection nodes = run_request(transaction, "node(poly:\"" + points + "\");");
    const Selection ways = run_request(transaction, "way(poly:\"" + points + "\");");
    EXPECT_EQ(run_request(transaction, "<osm-script><polygon-query bounds=\"" + points +
                                           "\"/></osm-script>"),
              nodes)
        << c.what;
    EXPECT_EQ(run_request(transaction, "<osm-script><query type=\"way\"><polygon-query bounds=\"" +
                                           points + "\"/></query></osm-script>"),
              ways)
        << c.what;

    Selection selected = nodes;
    selected.insert(ways.begin(), ways.end());
    for (const std::string& id : expected[i].inside)
      EXPECT_TRUE(selected.count(id)) << c.what << ": missing " << id;
    for (const std::string& id : selected)
      EXPECT_TRUE(expected[i].inside.count(id) || expected[i].band.count(id))
          << c.what << ": not inside " << id;
    EXPECT_LE(expected[i].band.size(), 50u) << c.what << ": the band should be thin";
    compared += expected[i].inside.size();
  }
}

TEST(Polygon_Selection, monaco_nodes_and_ways_agree_with_shapely) {
  struct stat info;
  if (stat(kExtract.c_str(), &info) != 0) GTEST_SKIP() << "no extract at " << kExtract;
  Cached_Dir dir{cached_database(kExtract, [] { return read_osm_file(kExtract); })};
  Nonsynced_Transaction transaction(false, false, dir.dir(), "");
  const std::vector<Polygon_Case> cases = {
      {"small convex quadrangle", "43.735 7.415 43.735 7.425 43.745 7.428 43.742 7.412", false},
      {"concave L shape", "43.728 7.41 43.728 7.44 43.735 7.44 43.735 7.425 43.75 7.425 43.75 7.41",
       false},
      {"triangle far around, outline blocks away",
       "43.0 6.5 43.0 8.5 45.0 7.4", false},
      {"box with a notch down into the town",
       "43.0 7.0 43.0 8.0 44.5 8.0 44.5 7.43 43.738 7.43 43.738 7.418 44.5 7.418 44.5 7.0",
       false},
      {"thin diagonal sliver", "43.72 7.4 43.7205 7.4 43.755 7.445 43.7545 7.445", false},
      {"star", "43.738 7.42 43.7405 7.4265 43.747 7.427 43.742 7.431 43.744 7.438 "
               "43.738 7.4335 43.732 7.438 43.734 7.431 43.729 7.427 43.7355 7.4265", false},
      {"in the sea", "43.6 7.5 43.6 7.55 43.65 7.52", false},
      // The town's blocks hold no piece of outline: they are inside by what
      // the blocks far south of them carry north.
      {"continent, outline thousands of blocks away", "-60 -80 60 -80 60 80 -60 80", false},
      // Thousands of pieces of outline in each block the town lies in.
      {"circle of 10,000 points", circle(43.737, 7.423, 0.006, 10000), false},
  };
  size_t compared = 0;
  compare_with_shapely(transaction, kExtract, cases, compared);
  EXPECT_GT(compared, 10000u) << "the table must select real data";
}

// A grid of nodes 0.05 degrees apart from 179 to 179.95 and -179.95 to
// -179 east, 9.9 to 12.1 north, joined by two-node ways to the east
// neighbour (across the antimeridian too) and to the north neighbour.
std::string antimeridian_grid() {
  std::ostringstream out;
  out << "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n";
  std::vector<double> lons;
  for (int i = 0; i < 20; ++i) lons.push_back(179.0 + 0.05 * i);
  for (int i = 19; i >= 0; --i) lons.push_back(-179.0 - 0.05 * i);
  const int rows = 23;
  auto node_id = [&](int row, int column) { return 1 + row * int(lons.size()) + column; };
  for (int row = 0; row < rows; ++row)
    for (size_t column = 0; column < lons.size(); ++column) {
      char line[160];
      std::snprintf(line, sizeof line, "  <node id=\"%d\" version=\"1\" lat=\"%.7f\" lon=\"%.7f\"/>\n",
                    node_id(row, int(column)), 9.9 + 0.1 * row, lons[column]);
      out << line;
    }
  int way_id = 1;
  for (int row = 0; row < rows; ++row)
    for (size_t column = 0; column < lons.size(); ++column) {
      if (column + 1 < lons.size())
        out << "  <way id=\"" << way_id++ << "\" version=\"1\"><nd ref=\"" << node_id(row, int(column))
            << "\"/><nd ref=\"" << node_id(row, int(column) + 1) << "\"/></way>\n";
      if (row + 1 < rows)
        out << "  <way id=\"" << way_id++ << "\" version=\"1\"><nd ref=\"" << node_id(row, int(column))
            << "\"/><nd ref=\"" << node_id(row + 1, int(column)) << "\"/></way>\n";
    }
  out << "</osm>\n";
  return out.str();
}

TEST(Polygon_Selection, across_the_antimeridian_agrees_with_shapely_on_shifted_longitudes) {
  Built_Database db;
  const std::string file = db.dir.file("grid.osm");
  std::ofstream(file) << antimeridian_grid();
  db.build_from_file(file);
  const std::vector<Polygon_Case> cases = {
      {"rectangle across", "10.52 179.53 10.52 -179.47 11.53 -179.47 11.53 179.53", true},
      {"triangle across", "10.03 179.12 10.41 -179.16 11.97 179.91", true},
      {"concave across", "10.02 179.22 10.02 -179.28 11.88 -179.28 11.88 -179.71 10.61 -179.71 "
                         "10.61 179.77 11.88 179.77 11.88 179.22", true},
      // Ways across the antimeridian take the short way here too.
      {"east of the antimeridian only", "10.02 179.22 10.02 179.81 11.33 179.55", true},
  };
  size_t compared = 0;
  compare_with_shapely(*db.transaction, file, cases, compared);
  EXPECT_GT(compared, 500u);
}

// A square 50..50.3 north, 7..7.3 east: three blocks each way, so the
// middle block holds no outline and is found through carried segments.
const char* kBoundaryFile = R"(<?xml version='1.0' encoding='UTF-8'?>
<osm version="0.6">
  <node id="1" version="1" lat="50.0" lon="7.15"/>
  <node id="2" version="1" lat="50.0" lon="7.0"/>
  <node id="3" version="1" lat="49.99" lon="7.15"/>
  <node id="4" version="1" lat="50.15" lon="7.15"/>
  <node id="5" version="1" lat="50.3" lon="7.2"/>
  <node id="6" version="1" lat="50.31" lon="7.15"/>
  <node id="10" version="1" lat="49.9" lon="7.1"/>
  <node id="11" version="1" lat="50.4" lon="7.1"/>
  <node id="12" version="1" lat="50.0" lon="7.05"/>
  <node id="13" version="1" lat="50.0" lon="7.25"/>
  <node id="14" version="1" lat="49.9" lon="7.05"/>
  <node id="15" version="1" lat="50.1" lon="7.1"/>
  <node id="16" version="1" lat="50.2" lon="7.2"/>
  <way id="1" version="1"><nd ref="10"/><nd ref="11"/></way>
  <way id="2" version="1"><nd ref="12"/><nd ref="13"/></way>
  <way id="3" version="1"><nd ref="14"/><nd ref="12"/></way>
  <way id="4" version="1"><nd ref="3"/><nd ref="6"/></way>
  <way id="5" version="1"><nd ref="15"/><nd ref="16"/></way>
  <way id="6" version="1"><nd ref="10"/><nd ref="14"/></way>
  <relation id="1" version="1"><member type="node" ref="1" role=""/></relation>
  <relation id="2" version="1"><member type="way" ref="2" role=""/></relation>
  <relation id="3" version="1"><member type="way" ref="1" role=""/></relation>
  <relation id="4" version="1"><member type="relation" ref="3" role=""/></relation>
  <relation id="5" version="1"><member type="node" ref="3" role=""/><member type="way" ref="5" role=""/></relation>
  <relation id="6" version="1"><member type="node" ref="6" role=""/></relation>
</osm>
)";

TEST(Polygon_Selection, elements_on_the_outline) {
  Built_Database db;
  const std::string file = db.dir.file("boundary.osm");
  std::ofstream(file) << kBoundaryFile;
  db.build_from_file(file);
  const std::string poly = "(poly:\"50 7 50 7.3 50.3 7.3 50.3 7\")";
  struct Case {
    const char* what;
    std::string request;
    Selection expected;
  };
  const std::vector<Case> cases = {
      // Nodes on an edge or a corner count as inside; node 4 lies in a
      // block without outline.
      {"nodes", "node" + poly + ";", {"n1", "n2", "n4", "n5", "n12", "n13", "n15", "n16"}},
      // Way 1 crosses with no vertex inside, way 2 runs along the outline,
      // way 5 lies inside; way 3 only ends on the outline from outside, way 6
      // is outside.
      {"ways", "way" + poly + ";", {"w1", "w2", "w4", "w5"}},
      // For relations the outline is not inside: a member node on one edge
      // still counts (one segment gives an odd parity), a member way along
      // the outline does not; relation members are never followed.
      {"relations", "rel" + poly + ";", {"r1", "r3", "r5"}},
  };
  for (const Case& c : cases) EXPECT_EQ(run_request(*db.transaction, c.request), c.expected) << c.what;
}

}  // namespace
