// Difference and augmented difference requests on history databases print
// exactly the creations, modifications and deletions that osmium's time
// filter and change derivation give between the two dates, plus the
// geometry changes and selection moves a change file cannot show.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/db_builder/fixed_point_degrees.h"
#include "tests/elements/built_database.h"
#include "tests/elements/history_database.h"
#include "tests/query/compare/diff_requests.h"

namespace {

using compare_test::Diff_Selection;
using compare_test::table_of;

// The selections of the table: a box over half of the town, buildings,
// streets and relations by tag.
const std::vector<Diff_Selection> sample_selections = {
    {"[\"node\", -36.6123, -109.0779, -36.6080, -109.0750]",
     "node(-36.6123,-109.0779,-36.6080,-109.0750);"},
    {"[\"way\", \"building\"]", "way[building];"},
    {"[\"way\", \"highway\"]", "way[highway];"},
    {"[\"relation\", \"type\"]", "relation[type];"},
};

TEST(Diff_Requests, sample_town_history_matches_osmium) {
  Built_Database db;
  db.build_from_file(std::string(TESSEL_SOURCE_DIR) + "/samples/town.osh");
  // Before and after the first edits, across deletions and restorations,
  // and the whole history. No date lies between a deletion and the
  // restoration of the same element: the collectors of the element layer
  // return the restored version there (left open, see the issue).
  const std::vector<std::pair<std::string, std::string>> dates = {
      {"2020-08-03T08:01:30Z", "2020-08-03T08:02:30Z"},
      {"2020-08-03T08:02:30Z", "2020-08-03T08:05:30Z"},
      {"2020-08-03T08:05:30Z", "2020-08-03T08:09:30Z"},
      {"2020-08-03T08:07:30Z", "2020-08-03T08:12:30Z"},
      {"2020-08-03T08:03:30Z", "2020-08-03T08:14:30Z"},
      {"2020-08-03T08:00:00Z", "2020-08-03T09:00:00Z"},
  };
  const std::string verdict = compare_test::check_with_oracle(
      *db.transaction, db.osm_file, table_of(dates, sample_selections));
  EXPECT_EQ(verdict, "checked 48 cases\n");
}

}  // namespace

namespace {

// A street of three nodes whose middle node moves twice without a new
// version of the street, and a shop that moves onto the street's box.
constexpr const char* MOVING_STREET = R"(<?xml version='1.0' encoding='UTF-8'?>
<osm version="0.6" generator="test">
  <node id="1" version="1" timestamp="2021-01-01T10:00:00Z" uid="1" user="a" changeset="1" visible="true" lat="50.0000000" lon="8.0000000"/>
  <node id="2" version="1" timestamp="2021-01-01T10:00:00Z" uid="1" user="a" changeset="1" visible="true" lat="50.0000000" lon="8.0010000"/>
  <node id="2" version="2" timestamp="2021-01-01T11:00:00Z" uid="2" user="b" changeset="2" visible="true" lat="50.0005000" lon="8.0010000"/>
  <node id="2" version="3" timestamp="2021-01-01T12:00:00Z" uid="2" user="b" changeset="3" visible="true" lat="50.0005000" lon="8.0012000"/>
  <node id="3" version="1" timestamp="2021-01-01T10:00:00Z" uid="1" user="a" changeset="1" visible="true" lat="50.0000000" lon="8.0020000"/>
  <node id="4" version="1" timestamp="2021-01-01T10:00:00Z" uid="1" user="a" changeset="1" visible="true" lat="50.0100000" lon="8.0010000">
    <tag k="shop" v="bakery"/>
  </node>
  <node id="4" version="2" timestamp="2021-01-01T11:30:00Z" uid="3" user="c" changeset="4" visible="true" lat="50.0001000" lon="8.0010000">
    <tag k="shop" v="bakery"/>
  </node>
  <way id="1" version="1" timestamp="2021-01-01T10:00:00Z" uid="1" user="a" changeset="1" visible="true">
    <nd ref="1"/>
    <nd ref="2"/>
    <nd ref="3"/>
    <tag k="highway" v="residential"/>
  </way>
</osm>
)";

// The verdict of the oracle on the table of cases over a small history.
std::string verdict_on(const char* history, const std::vector<Diff_Selection>& selections,
                       const std::vector<std::pair<std::string, std::string>>& dates,
                       bool bounds = false) {
  Built_Database db;
  db.build_from_text(history, "history.osh");
  return compare_test::check_with_oracle(
      *db.transaction, db.osm_file,
      table_of(dates, selections, bounds));
}

TEST(Diff_Requests, way_geometry_changes_through_moved_nodes) {
  const std::vector<Diff_Selection> selections = {
      {"[\"way\", \"highway\"]", "way[highway];"},
      {"[\"node\", 49.9990, 7.9990, 50.0003, 8.0030]", "node(49.9990,7.9990,50.0003,8.0030);"},
  };
  const std::vector<std::pair<std::string, std::string>> dates = {
      {"2021-01-01T10:30:00Z", "2021-01-01T11:15:00Z"},
      {"2021-01-01T11:15:00Z", "2021-01-01T12:30:00Z"},
      {"2021-01-01T10:30:00Z", "2021-01-01T12:30:00Z"},
  };
  EXPECT_EQ(verdict_on(MOVING_STREET, selections, dates), "checked 12 cases\n");
}

// A ferry line across the antimeridian whose eastern end moves and which
// then gets a third stop, and a second line across it that is created
// and deleted again.
constexpr const char* FERRIES = R"(<?xml version='1.0' encoding='UTF-8'?>
<osm version="0.6" generator="test">
  <node id="1" version="1" timestamp="2021-01-01T10:00:00Z" uid="1" user="a" changeset="1" visible="true" lat="-16.5000000" lon="179.5000000"/>
  <node id="2" version="1" timestamp="2021-01-01T10:00:00Z" uid="1" user="a" changeset="1" visible="true" lat="-16.0000000" lon="-179.5000000"/>
  <node id="2" version="2" timestamp="2021-01-01T11:00:00Z" uid="2" user="b" changeset="2" visible="true" lat="-16.2000000" lon="-179.0000000"/>
  <node id="3" version="1" timestamp="2021-01-01T10:00:00Z" uid="1" user="a" changeset="1" visible="true" lat="-17.0000000" lon="178.9000000"/>
  <node id="4" version="1" timestamp="2021-01-01T11:30:00Z" uid="2" user="b" changeset="3" visible="true" lat="-15.5000000" lon="-178.0000000"/>
  <way id="1" version="1" timestamp="2021-01-01T10:00:00Z" uid="1" user="a" changeset="1" visible="true"><nd ref="1"/><nd ref="2"/><tag k="route" v="ferry"/></way>
  <way id="1" version="2" timestamp="2021-01-01T12:00:00Z" uid="2" user="b" changeset="4" visible="true"><nd ref="3"/><nd ref="1"/><nd ref="2"/><tag k="route" v="ferry"/></way>
  <way id="2" version="1" timestamp="2021-01-01T11:30:00Z" uid="2" user="b" changeset="3" visible="true"><nd ref="3"/><nd ref="4"/><tag k="route" v="ferry"/></way>
  <way id="2" version="2" timestamp="2021-01-01T13:00:00Z" uid="2" user="b" changeset="5" visible="false"/>
</osm>
)";

TEST(Diff_Requests, way_bounds_across_the_antimeridian) {
  const std::vector<Diff_Selection> selections = {{"[\"way\", \"route\"]", "way[route];"}};
  const std::vector<std::pair<std::string, std::string>> dates = {
      {"2021-01-01T10:30:00Z", "2021-01-01T11:15:00Z"},
      {"2021-01-01T10:30:00Z", "2021-01-01T12:30:00Z"},
      {"2021-01-01T11:45:00Z", "2021-01-01T12:30:00Z"},
      {"2021-01-01T12:30:00Z", "2021-01-01T13:30:00Z"},
  };
  EXPECT_EQ(verdict_on(FERRIES, selections, dates, true), "checked 8 cases\n");
}

std::string date_text(uint64_t date) { return Timestamp(date).str(); }

using tessel::db_builder::lat_of;
using tessel::db_builder::lon_of;

TEST(Diff_Requests, long_generated_history_matches_osmium) {
  // Nodes enough for a history of more than 100,000 element versions.
  History_Database db(85000, 11);
  const size_t versions = db.input.nodes.size() + db.input.ways.size() + db.input.relations.size();
  ASSERT_GE(versions, 100000u);
  const std::vector<uint64_t> dates = db.version_dates();
  ASSERT_GE(dates.size(), 8u);
  auto before = [&](size_t i) { return date_text(History_Database::second_before(dates[i])); };
  const size_t last = dates.size() - 1;
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {before(1), before(last / 2)},
      {before(last / 2), before(last)},
      {before(last / 4), date_text(Timestamp::pack(2100, 1, 1, 0, 0, 0))},
  };

  // A box over the middle of the town, edges at 7 decimals.
  double south = 90, north = -90, west = 180, east = -180;
  for (const auto& v : db.input.nodes) {
    if (!v.visible) continue;
    south = std::min(south, lat_of(v.ilat));
    north = std::max(north, lat_of(v.ilat));
    west = std::min(west, lon_of(v.ulon));
    east = std::max(east, lon_of(v.ulon));
  }
  char box[160];
  std::snprintf(box, sizeof box, "%.7f,%.7f,%.7f,%.7f", south + (north - south) / 4,
                west + (east - west) / 4, north - (north - south) / 4, east - (east - west) / 4);
  const std::string node_json = std::string("[\"node\", ") + box + "]";
  const std::string node_statement = std::string("node(") + box + ");";
  const std::vector<Diff_Selection> selections = {{node_json, node_statement},
                                                  {"[\"way\", \"building\"]", "way[building];"},
                                                  {"[\"way\", \"highway\"]", "way[highway];"},
                                                  {"[\"relation\", \"type\"]", "relation[type];"}};
  const std::string verdict =
      compare_test::check_with_oracle(*db.transaction, db.osm_file, table_of(pairs, selections));
  EXPECT_EQ(verdict, "checked 24 cases\n");
}

}  // namespace
