// Around searches beside the edges and the corner of node tiles. A search
// reads only the tiles that the search boxes of its reference positions
// touch, not every tile beside the tiles of the input; what it selects is
// checked against distances on the sphere computed with pyproj, for
// circles that cross the edges and for ways that pass through the corner
// with both ends tiles away.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "elements/set.h"
#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/spatial/around_statement.h"
#include "query/statement_factory.h"
#include "tests/elements/built_database.h"
#include "tests/query/spatial/spatial_requests.h"

namespace {

using namespace spatial_test;

// The north-east corner of the node tile of 43.7335, 7.4215: latitude
// 20559 * 2^16 / 10^7 - 91, longitude (33901 * 2^16 - 2^31) / 10^7.
constexpr double kCornerLat = 43.7354624;
constexpr double kCornerLon = 7.4252288;
// The middle of that tile, about 360 m from its north and south edges and
// 260 m from its east and west edges.
constexpr double kMiddleLat = 43.7321856;
constexpr double kMiddleLon = 7.421952;

std::string degrees(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7f", value);
  return text;
}

std::string position(double lat, double lon) { return degrees(lat) + "," + degrees(lon); }

// A grid of nodes about 11 m by 10.5 m around the corner, a few nodes
// around the middle, a way through the corner from two tiles south-west to
// two tiles north-east, and relations of that way and of one grid node.
std::string tile_edges_file() {
  std::ostringstream osm;
  osm << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
  auto node = [&osm](uint64_t id, double lat, double lon) {
    char text[160];
    std::snprintf(text, sizeof text,
                  " <node id=\"%llu\" version=\"1\" timestamp=\"2020-01-01T00:00:00Z\" "
                  "lat=\"%.7f\" lon=\"%.7f\"/>\n",
                  static_cast<unsigned long long>(id), lat, lon);
    osm << text;
  };
  uint64_t id = 1;
  for (int row = -6; row <= 6; ++row)
    for (int column = -6; column <= 6; ++column)
      node(id++, kCornerLat + row * 0.0001 + 0.00003, kCornerLon + column * 0.00013 + 0.00004);
  for (int k = -2; k <= 2; ++k) node(id++, kMiddleLat + k * 0.0002, kMiddleLon - k * 0.00025);
  node(1001, kCornerLat - 0.013, kCornerLon - 0.013);
  node(1002, kCornerLat + 0.013, kCornerLon + 0.013);
  osm << " <way id=\"1\" version=\"1\" timestamp=\"2020-01-01T00:00:00Z\">"
         "<nd ref=\"1001\"/><nd ref=\"1002\"/></way>\n"
         " <relation id=\"1\" version=\"1\" timestamp=\"2020-01-01T00:00:00Z\">"
         "<member type=\"way\" ref=\"1\" role=\"\"/></relation>\n"
         " <relation id=\"2\" version=\"1\" timestamp=\"2020-01-01T00:00:00Z\">"
         "<member type=\"node\" ref=\"85\" role=\"\"/></relation>\n"
         "</osm>\n";
  return osm.str();
}

struct Tile_Edges : Built_Database {
  Tile_Edges() {
    const std::string file = dir.file("tile_edges.osm");
    std::ofstream(file) << tile_edges_file();
    build_from_file(file);
  }

  // The node tiles that an around search with these attributes reads,
  // after the request `input` (empty or one that makes the set "s") ran.
  std::set<uint32_t> tiles_read(const std::string& input,
                                const Statement::Attributes& attributes) {
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    Resource_Manager manager(*transaction, &settings, nullptr, &errors);
    if (!input.empty()) {
      parse_and_validate(factory, settings, input, &errors, parser_execute);
      EXPECT_EQ(get_statement_stack().size(), 1u) << input;
      if (get_statement_stack().size() == 1) get_statement_stack().front()->execute(manager);
    }
    Around_Statement around(1, attributes, settings);
    Around_Constraint constraint(around);
    Query_Constraint::Ranges32 ranges;
    constraint.get_ranges(manager, ranges);
    std::set<uint32_t> tiles;
    for (const auto& range : ranges)
      for (uint32_t tile = range.first.value; tile != range.second.value; ++tile)
        tiles.insert(tile);
    return tiles;
  }
};

TEST(Around_Tile_Edges, a_search_reads_only_the_tiles_its_circles_touch) {
  Tile_Edges db;
  const uint32_t middle = tile_index(kMiddleLat, kMiddleLon);
  std::set<uint32_t> corner;
  for (double lat : {-0.001, 0.001})
    for (double lon : {-0.001, 0.001})
      corner.insert(tile_index(kCornerLat + lat, kCornerLon + lon));
  ASSERT_EQ(corner.size(), 4u);
  ASSERT_EQ(corner.count(middle), 1u);
  std::set<uint32_t> north_edge = {middle, tile_index(kCornerLat + 0.001, kMiddleLon)};

  auto point = [](double lat, double lon) -> Statement::Attributes {
    return {{"radius", "30"}, {"lat", degrees(lat)}, {"lon", degrees(lon)}};
  };
  const Statement::Attributes around_s = {{"radius", "30"}, {"from", "s"}};
  struct Case {
    std::string what;
    std::string input;
    Statement::Attributes around;
    std::set<uint32_t> tiles;
  };
  const Case cases[] = {
      {"a point in the middle of a tile", "", point(kMiddleLat, kMiddleLon), {middle}},
      {"a point 20 m south of the north edge", "", point(kCornerLat - 0.00018, kMiddleLon),
       north_edge},
      {"a point beside the corner", "", point(kCornerLat - 0.0001, kCornerLon - 0.0001), corner},
      {"nodes in the middle of a tile",
       "node(" + position(kMiddleLat - 0.0005, kMiddleLon - 0.0006) + "," +
           position(kMiddleLat + 0.0005, kMiddleLon + 0.0006) + ")->.s;",
       around_s, {middle}},
      {"one node beside the corner, in the middle tile",
       "node(" + position(kCornerLat - 0.00008, kCornerLon - 0.00010) + "," +
           position(kCornerLat - 0.00006, kCornerLon - 0.00008) + ")->.s;",
       around_s, corner},
  };
  for (const Case& c : cases) EXPECT_EQ(db.tiles_read(c.input, c.around), c.tiles) << c.what;
}

TEST(Around_Tile_Edges, circles_across_the_edges_select_what_the_sphere_selects) {
  Tile_Edges db;
  struct Case {
    std::string request;
    std::string oracle;
  };
  std::vector<Case> cases;
  auto point_case = [&cases](double radius, double lat, double lon, const char* types) {
    char oracle[200];
    std::snprintf(oracle, sizeof oracle,
                  R"({"kind": "around", "radius": %g, "points": [[%.7f, %.7f]], "types": "%s"})",
                  radius, lat, lon, types);
    char request[120];
    std::snprintf(request, sizeof request, "%s(around:%g,%.7f,%.7f);",
                  std::string(types) == "n" ? "node" : "nwr", radius, lat, lon);
    cases.push_back({request, oracle});
  };
  // Reference nodes: those in the box, whose edges lie between grid nodes.
  auto set_case = [&cases](double radius, double south, double west, double north, double east,
                           const char* types) {
    char oracle[200];
    std::snprintf(oracle, sizeof oracle,
                  R"({"kind": "around", "radius": %g, "reference_box": [%.7f, %.7f, %.7f, %.7f], )"
                  R"("types": "%s"})",
                  radius, south, west, north, east, types);
    char request[200];
    std::snprintf(request, sizeof request, "node(%.7f,%.7f,%.7f,%.7f)->.s;%s(around.s:%g);", south,
                  west, north, east, std::string(types) == "n" ? "node" : "nwr", radius);
    cases.push_back({request, oracle});
  };
  for (double radius : {5.0, 12.0, 30.0, 60.0}) {
    point_case(radius, kCornerLat + 0.00002, kCornerLon - 0.00003, "n");
    point_case(radius, kCornerLat - 0.00021, kCornerLon + 0.00005, "n");
    // The four grid nodes nearest the corner, one in each tile.
    set_case(radius, kCornerLat - 0.0001, kCornerLon - 0.00013, kCornerLat + 0.0001,
             kCornerLon + 0.00013, "n");
    // A row of grid nodes just south of the northern tiles.
    set_case(radius, kCornerLat - 0.00012, kCornerLon - 0.0005, kCornerLat - 0.00002,
             kCornerLon + 0.0005, "n");
  }
  for (double radius : {3.0, 30.0}) {
    point_case(radius, kCornerLat + 0.00001, kCornerLon - 0.00001, "nwr");
    // The grid node just south-west of the corner alone.
    set_case(radius, kCornerLat - 0.0001, kCornerLon - 0.00013, kCornerLat - 0.00002,
             kCornerLon - 0.00002, "nwr");
  }
  std::vector<std::string> oracle_cases;
  for (const Case& c : cases) oracle_cases.push_back(c.oracle);
  const Oracle_Answer answer = ask_oracle(db.osm_file, oracle_cases);
  ASSERT_EQ(answer.failure, "");
  size_t with_way = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string errors;
    Selection selected = spatial_test::select(*db.transaction, cases[i].request, errors);
    EXPECT_EQ(errors, "") << cases[i].request;
    for (const std::string& element : answer.either.count(i) ? answer.either.at(i) : Selection())
      selected.erase(element);
    const Selection expected = answer.selected.count(i) ? answer.selected.at(i) : Selection();
    EXPECT_EQ(selected, expected) << cases[i].request;
    with_way += expected.count("w1");
  }
  EXPECT_EQ(with_way, 4u);
}

}  // namespace
