// Box and around queries at a past date select the node versions valid
// then: the same nodes as osmium's time filter keeps at that date, tested
// against the box, or against the radius by the distance on the sphere.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "elements/set.h"
#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"
#include "testing/db_builder/fixed_point_degrees.h"
#include "tests/elements/history_database.h"

namespace {

using Selection = std::set<uint64_t>;

using tessel::db_builder::lat_of;
using tessel::db_builder::lon_of;
// Rounds to 7 decimals, e.g. 43.73123456 to 43.7312346, so the edges printed with %.7f are the
// very values the expected sets were built from.
double round7(double value) { return std::round(value * 1e7) / 1e7; }

// Haversine distance on the sphere of 20,000 km half circumference.
double sphere_distance(double lat1, double lon1, double lat2, double lon2) {
  // A radius of 20,000,000/π m, about 6,366,198 m, makes half the circumference exactly 20,000 km.
  const double radius = 20000000.0 / M_PI;
  const double to_rad = M_PI / 180;
  const double a = std::pow(std::sin((lat2 - lat1) * to_rad / 2), 2) +
                   std::cos(lat1 * to_rad) * std::cos(lat2 * to_rad) *
                       std::pow(std::sin((lon2 - lon1) * to_rad / 2), 2);
  return 2 * radius * std::asin(std::sqrt(a));
}

// Runs one request at the given date and returns the ids of the nodes in its result set; a request
// that parses into anything but one statement returns an empty set.
Selection select(History_Database& db, const std::string& request, uint64_t date) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  EXPECT_TRUE(parse_and_validate(factory, settings, request, &errors, parser_execute)) << request;
  Selection result;
  if (get_statement_stack().size() != 1) return result;
  Resource_Manager rman(*db.transaction, nullptr, nullptr, &errors);
  rman.set_desired_timestamp(date);
  get_statement_stack().front()->execute(rman);
  EXPECT_TRUE(errors.runtime_errors.empty()) << request;
  // A node version valid at the date can be held as a current node or as an attic one, so both
  // maps are read.
  if (const Set* set = rman.get_set("_")) {
    for (const auto& entry : set->nodes)
      for (const auto& node : entry.second) result.insert(node.id.value);
    for (const auto& entry : set->attic_nodes)
      for (const auto& node : entry.second) result.insert(node.id.value);
  }
  return result;
}

TEST(Spatial_Past_Date, nodes_in_a_box_and_around_a_point_as_they_were) {
  History_Database db;
  const std::vector<uint64_t> dates = db.version_dates();
  ASSERT_GE(dates.size(), 3u);
  // Dates just before a middle version date and before the last one, so the state differs from
  // today's.
  const uint64_t chosen[] = {History_Database::second_before(dates[dates.size() / 2]),
                             History_Database::second_before(dates.back())};
  for (uint64_t date : chosen) {
    tessel::db_builder::Osm_Data state;
    // osmium_state gives the nodes as osmium's time filter keeps them at that date; false means
    // osmium cannot be run.
    if (!db.osmium_state(date, state)) GTEST_SKIP() << "no osmium";
    // Starting from inverted extremes lets the first visible node set all four bounds.
    double south = 90, north = -90, west = 180, east = -180;
    for (const auto& v : state.nodes) {
      if (!v.visible) continue;
      south = std::min(south, lat_of(v.ilat));
      north = std::max(north, lat_of(v.ilat));
      west = std::min(west, lon_of(v.ulon));
      east = std::max(east, lon_of(v.ulon));
    }
    // A box of half the town's size and a point, both at a node of the
    // middle of the list; edges at 7 decimals.
    const auto& middle = state.nodes[state.nodes.size() / 2];
    // The box reaches a quarter of the town's extent each way: for a 0.02° latitude span it is
    // 0.01° tall.
    const double lat = round7(lat_of(middle.ilat)), lon = round7(lon_of(middle.ulon));
    const double s = round7(lat - (north - south) / 4), n = round7(lat + (north - south) / 4);
    const double w = round7(lon - (east - west) / 4), e = round7(lon + (east - west) / 4);
    const double radius = 300;
    Selection in_box, near, uncertain;
    for (const auto& v : state.nodes) {
      if (!v.visible) continue;
      // Compares in integer form so no double rounding decides an edge; flipping the top bit turns
      // the unsigned longitude into a signed value ordered like ilon's.
      if (v.ilat >= ilat(s) && v.ilat <= ilat(n) && int32_t(v.ulon ^ 0x80000000u) >= ilon(w) &&
          int32_t(v.ulon ^ 0x80000000u) <= ilon(e))
        in_box.insert(v.id);
      const double d = sphere_distance(lat, lon, lat_of(v.ilat), lon_of(v.ulon));
      // Nodes within 0.5 m of the radius are kept out of near and removed from the result, so
      // either answer passes for them.
      if (std::fabs(d - radius) < 0.5)
        uncertain.insert(v.id);
      else if (d < radius)
        near.insert(v.id);
    }
    const std::string when = "[date:\"" + Timestamp(date).str() + "\"];";
    char box[200], point[200];
    std::snprintf(box, sizeof box, "%.7f,%.7f,%.7f,%.7f", s, w, n, e);
    // %.0f prints the radius as "300".
    std::snprintf(point, sizeof point, "%.0f,%.7f,%.7f", radius, lat, lon);
    // Guards against an empty result equalling an empty expectation.
    EXPECT_FALSE(in_box.empty());
    EXPECT_EQ(select(db, when + "node(" + box + ");", date), in_box) << Timestamp(date).str();
    Selection around = select(db, when + "node(around:" + point + ");", date);
    for (uint64_t id : uncertain) around.erase(id);
    EXPECT_FALSE(near.empty());
    EXPECT_EQ(around, near) << Timestamp(date).str();
  }
}

}  // namespace
