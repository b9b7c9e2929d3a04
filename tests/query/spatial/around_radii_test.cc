// Around searches with radii from a metre to half the earth's circumference,
// from centres in both hemispheres, near the poles and beside the
// antimeridian, select what distances on the sphere computed with pyproj
// select: on the Monaco extract and on a small database spread over the
// globe. Searches whose widened box reaches a pole once lost every way and
// relation. Mid-size radii, whose widened box neither stays small nor
// reaches a pole, give the most index ranges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/elements/built_database.h"
#include "tests/query/spatial/spatial_requests.h"
#include "tests/testing/db_builder/monaco_database_test.h"

namespace {

using namespace spatial_test;

struct Centre {
  const char* what;
  double lat;
  double lon;
  std::vector<double> radii;
};

std::string request_of(const Centre& centre, double radius) {
  std::ostringstream out;
  out.precision(12);
  out << "nwr(around:" << radius << "," << centre.lat << "," << centre.lon << ");";
  return out.str();
}

// Distances agree to well below a metre; within the band at the radius
// either answer is right.
std::string oracle_case_of(const Centre& centre, double radius) {
  const double band = std::min(1.0, std::max(radius * 1e-3, 0.05));
  std::ostringstream out;
  out.precision(12);
  out << R"({"kind": "around", "radius": )" << radius << R"(, "points": [[)" << centre.lat
      << ", " << centre.lon << R"(]], "types": "nwr", "band": )" << band << "}";
  return out.str();
}

// Runs every centre with every one of its radii and compares with the
// oracle; returns how many cases select something and how many miss part of
// the file, so that a caller can check that the table reaches both.
template <typename Select>
void expect_sphere_selections(const std::string& osm_file, const std::vector<Centre>& centres,
                              Select select, size_t& some, size_t& partial) {
  std::vector<std::string> oracle_cases;
  std::vector<std::string> requests;
  std::vector<std::string> names;
  for (const Centre& centre : centres) {
    for (double radius : centre.radii) {
      oracle_cases.push_back(oracle_case_of(centre, radius));
      requests.push_back(request_of(centre, radius));
      names.push_back(centre.what);
    }
  }
  // Last, everything: no position is farther than half the circumference.
  oracle_cases.push_back(oracle_case_of({"", 0, 0, {}}, 20000000));
  Oracle_Answer answer = ask_oracle(osm_file, oracle_cases);
  ASSERT_EQ(answer.failure, "");
  const size_t all = answer.selected[requests.size()].size() + answer.either[requests.size()].size();
  for (size_t i = 0; i < requests.size(); ++i) {
    std::string errors;
    Selection selected = select(requests[i], errors);
    EXPECT_EQ(errors, "") << requests[i];
    for (const std::string& element : answer.either[i]) selected.erase(element);
    EXPECT_EQ(selected, answer.selected[i]) << names[i] << ": " << requests[i];
    if (!answer.selected[i].empty()) ++some;
    if (answer.selected[i].size() + answer.either[i].size() < all) ++partial;
  }
}

class Around_Radii_Monaco : public Monaco_Database_Test {};

TEST_F(Around_Radii_Monaco, every_radius_selects_what_the_sphere_selects) {
  // Besides the round radii, each far centre has the radius of its
  // distance to the middle of Monaco (from the antipode 1 km less), so that
  // the circle cuts the extract.
  const std::vector<Centre> centres = {
      {"a few centimetres from a node of Monaco", 43.7334925, 7.421495, {1}},
      {"Monaco", 43.7335, 7.4215, {300, 5000, 100000, 2000000, 9900000, 20000000}},
      {"its antipode", -43.7335, -172.5785, {19999000}},
      {"near the north pole", 89.9, 0, {5129704}},
      {"near the south pole", -89.95, 120, {14861409}},
      {"beside the antimeridian, north", 10, 179.999, {5000000, 13982657}},
      {"beside the antimeridian, south", -10, -179.99, {16184216}},
      {"on the equator", 0, 90, {2000000, 9404965}},
  };
  size_t some = 0;
  size_t partial = 0;
  expect_sphere_selections(
      extract(), centres,
      [](const std::string& request, std::string& errors) {
        return spatial_test::select(*transaction, request, errors);
      },
      some, partial);
  EXPECT_EQ(some, 13u);
  EXPECT_EQ(partial, 12u);
}

// Nodes on a grid over the globe, with both poles and both sides of the
// antimeridian; near each centre of the test a few nodes at growing
// distances. Ways join the grid nodes along each row (across the
// antimeridian too) and along each column; relations hold the ways of a row,
// the nodes of a column, only a relation, or a way missing from the file.
std::string globe_file(const std::vector<Centre>& centres) {
  std::ostringstream osm;
  osm.precision(10);
  osm << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
  auto node = [&osm](uint64_t id, double lat, double lon) {
    osm << " <node id=\"" << id << "\" version=\"1\" timestamp=\"2020-01-01T00:00:00Z\" lat=\""
        << lat << "\" lon=\"" << lon << "\"/>\n";
  };
  const std::vector<double> lats = {-89.99, -60, -30, 0, 30, 60, 89.99};
  const std::vector<double> lons = {-179.99, -140, -100, -60, -20, 20, 60, 100, 140, 179.99};
  auto grid_id = [&lons](size_t row, size_t column) { return 1 + row * lons.size() + column; };
  for (size_t row = 0; row < lats.size(); ++row)
    for (size_t column = 0; column < lons.size(); ++column)
      node(grid_id(row, column), lats[row], lons[column]);
  // Offsets of about 0.4 m, 45 m, 4.5 km and 450 km, to the south near the
  // north pole and to the north elsewhere.
  const double offsets[] = {0.0000036, 0.0004, 0.04, 4};
  uint64_t next_node = 1000;
  std::vector<std::vector<uint64_t>> near_centres;
  for (const Centre& centre : centres) {
    near_centres.emplace_back();
    for (double offset : offsets) {
      const double lat = centre.lat > 80 ? centre.lat - offset : centre.lat + offset;
      node(next_node, lat, centre.lon);
      near_centres.back().push_back(next_node++);
    }
  }
  uint64_t next_way = 1;
  auto way = [&osm, &next_way](const std::vector<uint64_t>& refs) {
    osm << " <way id=\"" << next_way << "\" version=\"1\" timestamp=\"2020-01-01T00:00:00Z\">";
    for (uint64_t ref : refs) osm << "<nd ref=\"" << ref << "\"/>";
    osm << "</way>\n";
    return next_way++;
  };
  std::vector<std::vector<uint64_t>> row_ways(lats.size());
  for (size_t row = 0; row < lats.size(); ++row)
    for (size_t column = 0; column < lons.size(); ++column)
      row_ways[row].push_back(
          way({grid_id(row, column), grid_id(row, (column + 1) % lons.size())}));
  for (size_t column = 0; column < lons.size(); ++column) {
    std::vector<uint64_t> refs;
    for (size_t row = 0; row < lats.size(); ++row) refs.push_back(grid_id(row, column));
    way(refs);
  }
  // From each centre's farthest offset node to its nearer ones, and a short
  // way between the two nearest.
  for (const auto& near : near_centres) {
    way({near[3], near[2]});
    way({near[1], near[0]});
  }
  uint64_t next_relation = 1;
  auto relation = [&osm, &next_relation](const std::string& members) {
    osm << " <relation id=\"" << next_relation++
        << "\" version=\"1\" timestamp=\"2020-01-01T00:00:00Z\">" << members << "</relation>\n";
  };
  for (const auto& ways : row_ways) {
    std::string members;
    for (uint64_t id : ways) members += "<member type=\"way\" ref=\"" + std::to_string(id) + "\" role=\"\"/>";
    relation(members);
  }
  for (size_t column = 0; column < lons.size(); ++column) {
    std::string members;
    for (size_t row = 0; row < lats.size(); row += 3)
      members += "<member type=\"node\" ref=\"" + std::to_string(grid_id(row, column)) +
                 "\" role=\"\"/>";
    relation(members);
  }
  relation("<member type=\"relation\" ref=\"1\" role=\"\"/>");
  relation("<member type=\"way\" ref=\"99999\" role=\"\"/>");
  osm << "</osm>\n";
  return osm.str();
}

TEST(Around_Radii_Globe, every_radius_selects_what_the_sphere_selects) {
  const std::vector<Centre> centres = {
      {"northern hemisphere", 43.7, 7.4, {1, 10000, 500000, 2000000, 9900000, 20000000}},
      {"southern hemisphere", -33.9, 18.4, {100, 1000000, 5000000, 15000000}},
      {"near the north pole", 89.95, 30, {1, 10000, 1000000, 15000000}},
      {"near the south pole", -89.95, 120, {100, 5000000, 9900000, 20000000}},
      {"beside the antimeridian, east", 10, 179.999, {1, 10000, 3000000, 5000000, 9900000, 15000000}},
      {"beside the antimeridian, west", -10, -179.99, {100, 10000, 9900000, 20000000}},
  };
  Built_Database db;
  const std::string file = db.dir.file("globe.osm");
  std::ofstream(file) << globe_file(centres);
  db.build_from_file(file);
  size_t some = 0;
  size_t partial = 0;
  expect_sphere_selections(
      db.osm_file, centres,
      [&db](const std::string& request, std::string& errors) {
        return spatial_test::select(*db.transaction, request, errors);
      },
      some, partial);
  EXPECT_EQ(some, 28u);
  EXPECT_EQ(partial, 25u);
}

}  // namespace
