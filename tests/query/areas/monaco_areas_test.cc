// A rules run on the Monaco extract, limited to a chosen set of ways and
// relations (three districts, the largest block-sized closed ways, a multipolygon
// with holes, closed ways spread over the ids), and what the area
// statements then answer, compared with the same areas as pyosmium's area
// handler assembles them from the extract and shapely's containment. The
// run makes each area as the sample rule does; one run serves every
// comparison. The sample rule over all of Monaco is left to the demo and
// the benchmark: under the sanitizers it takes minutes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/query/areas/area_requests.h"
#include "tests/storage/temp_dir.h"
#include "tests/testing/db_builder/monaco_database_test.h"

namespace {

using area_test::Selection;

struct Monaco_Database_Test_Extract {
  static std::string path() { return std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf"; }
};

// The areas the oracle sees: all of them until the test has chosen some.
std::string& oracle_only() {
  static std::string ids;
  return ids;
}

std::vector<std::string> oracle_lines(const std::string& arguments) {
  std::string command = std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
                        "/tests/query/areas/area_oracle.py " + arguments;
  if (!oracle_only().empty()) command += " --only " + oracle_only();
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return lines;
  char buffer[65536];
  while (fgets(buffer, sizeof buffer, pipe)) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  pclose(pipe);
  return lines;
}

Selection words(std::istringstream& in, const std::string& prefix) {
  Selection result;
  std::string word;
  while (in >> word) result.insert(prefix + word);
  return result;
}

void is_in_returns_the_areas_that_contain_each_probe_point(const std::string& db) {
  const std::vector<std::string> points = oracle_lines(Monaco_Database_Test_Extract::path() + " points 50");
  ASSERT_GE(points.size(), 45u) << "oracle failed";
  // All probes in one request, each into a set of its own.
  std::string request;
  std::vector<std::string> names;
  std::vector<Selection> expected;
  std::vector<std::string> positions;
  for (const std::string& line : points) {
    std::istringstream in(line);
    std::string tag, lat, lon;
    in >> tag >> lat >> lon;
    expected.push_back(words(in, "a"));
    positions.push_back(lat + "," + lon);
    names.push_back("p" + std::to_string(names.size()));
    request += "is_in(" + positions.back() + ")->." + names.back() + ";";
  }
  const area_test::Outcome outcome = area_test::run(db, request, 1, names);
  EXPECT_EQ(outcome.errors, "");
  size_t with_areas = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    with_areas += !expected[i].empty();
    EXPECT_EQ(outcome.sets.count(names[i]) ? outcome.sets.at(names[i]) : Selection(), expected[i])
        << positions[i];
  }
  EXPECT_GE(with_areas, 25u);
}

void nodes_ways_and_relations_in_an_area_are_those_shapely_finds_inside(const std::string& db) {
  // Every chosen area.
  std::vector<std::string> ids;
  std::map<std::string, Selection> inside, band;
  for (const std::string& line : oracle_lines(Monaco_Database_Test_Extract::path() + " members 0")) {
    std::istringstream in(line);
    std::string tag, id;
    in >> tag >> id;
    if (tag == "MEMBERS") ids.push_back(id);
    (tag == "MEMBERS" ? inside : band)[id] = words(in, "");
  }
  ASSERT_GE(ids.size(), 8u);
  std::string request;
  std::vector<std::string> names;
  for (const std::string& id : ids)
    for (const char* type : {"node", "way", "relation"}) {
      names.push_back(std::string(type) + id);
      request += std::string(type) + "(area:" + id + ")->." + names.back() + ";";
    }
  const area_test::Outcome outcome = area_test::run(db, request, 1, names);
  EXPECT_EQ(outcome.errors, "");
  for (const std::string& id : ids) {
    SCOPED_TRACE("area " + id);
    Selection found;
    for (const char* type : {"node", "way", "relation"}) {
      auto set = outcome.sets.find(std::string(type) + id);
      if (set != outcome.sets.end()) found.insert(set->second.begin(), set->second.end());
    }
    Selection missing, extra;
    for (const std::string& element : inside[id])
      if (!found.count(element)) missing.insert(element);
    for (const std::string& element : found)
      if (!inside[id].count(element) && !band[id].count(element)) extra.insert(element);
    EXPECT_EQ(missing, Selection());
    EXPECT_EQ(extra, Selection());
  }
}

void pivot_and_map_to_area_lead_between_areas_and_their_elements(const std::string& db) {
  const std::vector<std::string> points = oracle_lines(Monaco_Database_Test_Extract::path() + " points 50");
  ASSERT_FALSE(points.empty());
  std::istringstream in(points.front());
  std::string tag, lat, lon;
  in >> tag >> lat >> lon;
  const Selection areas = words(in, "a");
  ASSERT_FALSE(areas.empty());

  Selection pivots;
  for (const std::string& area : areas) {
    const uint64_t id = std::stoull(area.substr(1));
    pivots.insert(id >= 3600000000u ? "r" + std::to_string(id - 3600000000u)
                                    : "w" + std::to_string(id - 2400000000u));
  }
  const std::string is_in = "is_in(" + lat + "," + lon + ")->.a;";
  // Alone, the criterion is the statement: every kind of pivot.
  EXPECT_EQ(area_test::run(db, is_in + "node(pivot.a);", 1).selected, pivots);
  Selection ways, relations;
  for (const std::string& pivot : pivots) (pivot[0] == 'w' ? ways : relations).insert(pivot);
  EXPECT_EQ(area_test::run(db, is_in + "way(pivot.a);", 1).selected, ways);
  EXPECT_EQ(area_test::run(db, is_in + "rel(pivot.a);", 1).selected, relations);
  EXPECT_EQ(area_test::run(db, is_in + "node(pivot.a); map_to_area;", 1).selected, areas);

  // The areas as a set select what their ids select one by one.
  Selection by_ids;
  for (const std::string& area : areas) {
    const Selection one = area_test::run(db, "way(area:" + area.substr(1) + ");", 1).selected;
    by_ids.insert(one.begin(), one.end());
  }
  EXPECT_EQ(area_test::run(db, is_in + "way(area.a);", 1).selected, by_ids);
}

class Monaco_Areas_Test : public Monaco_Database_Test {
 protected:
  Temp_Dir areas_dir;
};

// The sample rule's statements, for the listed ways and relations only.
std::string rules_for(const std::string& way_ids, const std::string& relation_ids) {
  const std::string make = "->.pivot((.pivot; .pivot >;)->.outline; .outline make_area(.pivot,no););";
  return "way(id:" + way_ids + ")->.area_ways; foreach.area_ways" + make + "rel(id:" +
         relation_ids + ")->.area_relations; foreach.area_relations" + make;
}

TEST_F(Monaco_Areas_Test, a_rules_run_on_chosen_elements_gives_the_areas_and_containments_of_shapely) {
  // Three districts of the town, and what the oracle adds to them.
  oracle_only().clear();
  const std::vector<std::string> chosen =
      oracle_lines(Monaco_Database_Test_Extract::path() + " choose 3602221178 3605986438 3602220206");
  ASSERT_EQ(chosen.size(), 1u) << "oracle failed";
  std::istringstream in(chosen.front());
  std::string tag, area_id, way_ids, relation_ids;
  in >> tag;
  while (in >> area_id) {
    const uint64_t id = std::stoull(area_id);
    std::string& list = id >= 3600000000u ? relation_ids : way_ids;
    list += (list.empty() ? "" : ",") + std::to_string(id - (id >= 3600000000u ? 3600000000u : 2400000000u));
    oracle_only() += (oracle_only().empty() ? "" : ",") + area_id;
  }
  ASSERT_FALSE(way_ids.empty());
  ASSERT_FALSE(relation_ids.empty());

  const std::string db = areas_dir.file("db/");
  area_test::link_database(dir->dir(), db);
  const area_test::Outcome rule_run = area_test::run(db, rules_for(way_ids, relation_ids), 2);
  ASSERT_FALSE(rule_run.failed) << rule_run.errors;
  ASSERT_EQ(rule_run.errors, "");
  ASSERT_EQ(rule_run.remarks, "");
  {
    SCOPED_TRACE("is_in");
    is_in_returns_the_areas_that_contain_each_probe_point(db);
  }
  {
    SCOPED_TRACE("node, way and relation in an area");
    nodes_ways_and_relations_in_an_area_are_those_shapely_finds_inside(db);
  }
  {
    SCOPED_TRACE("pivot and map_to_area");
    pivot_and_map_to_area_lead_between_areas_and_their_elements(db);
  }
}

}  // namespace
