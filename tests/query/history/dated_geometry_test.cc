// Way and relation geometry at a past date: each node takes the version
// valid then, also under a way whose own record never changed, and a way
// whose nodes moved is a modification between two dates.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "storage/timestamp.h"
#include "tests/elements/built_database.h"
#include "tests/elements/history_database.h"
#include "tests/query/compare/diff_requests.h"
#include "tests/query/history/dated_shapes_check.h"
#include "tests/query/history/history_lines.h"
#include "tests/query/history/history_requests.h"

namespace {

// Node 1 moves inside its tile under way 10, which keeps its version.
std::string one_move() {
  using namespace history_test;
  return osm_history({
      node(1, 1, "2020-01-01", "43.7000000", "7.4000000"),
      node(1, 2, "2020-03-01", "43.7010000", "7.4000000"),
      node(2, 1, "2020-01-01", "43.7000000", "7.4010000"),
      way(10, 1, "2020-01-01", {1, 2}, {{"highway", "residential"}}),
  });
}

class One_Move : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new Built_Database();
    db->build_from_text(one_move(), "one_move.osh");
  }
  static void TearDownTestSuite() { delete db; }

  static std::string printed(const std::string& request) {
    return history_test::printed_by(*db->transaction, request);
  }

  static Built_Database* db;
};

Built_Database* One_Move::db = nullptr;

// Haversine on the sphere the engine measures on, in metres.
double haversine(double lat1, double lon1, double lat2, double lon2) {
  const double radian = std::acos(-1.0) / 180.0;
  const double a = std::pow(std::sin((lat2 - lat1) * radian / 2), 2) +
                   std::cos(lat1 * radian) * std::cos(lat2 * radian) *
                       std::pow(std::sin((lon2 - lon1) * radian / 2), 2);
  return 2 * std::asin(std::sqrt(a)) * 6366197.7236758135;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(One_Move, a_way_at_a_past_date_stands_on_its_nodes_of_that_date) {
  const std::string at = "[date:\"2020-02-01T00:00:00Z\"];";
  struct Case {
    const char* what;
    std::string request;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"node", at + "node(1);out;", {"<node id=\"1\" lat=\"43.7000000\" lon=\"7.4000000\"/>"}},
      {"geometry",
       at + "way(10);out geom;",
       {"<bounds minlat=\"43.7000000\" minlon=\"7.4000000\" maxlat=\"43.7000000\" "
        "maxlon=\"7.4010000\"/>",
        "<nd ref=\"1\" lat=\"43.7000000\" lon=\"7.4000000\"/>",
        "<nd ref=\"2\" lat=\"43.7000000\" lon=\"7.4010000\"/>"}},
      {"bounds",
       at + "way(10);out bb;",
       {"<bounds minlat=\"43.7000000\" minlon=\"7.4000000\" maxlat=\"43.7000000\" "
        "maxlon=\"7.4010000\"/>"}},
      {"centre", at + "way(10);out center;", {"<center lat=\"43.7000000\" lon=\"7.4005000\"/>"}},
      {"centre of the geometry",
       at + "way(10);convert w ::id=id(),::geom=center(geom());out geom;",
       {"<point lat=\"43.7000000\" lon=\"7.4005000\"/>"}},
      {"middle", "[out:csv(::id,lat,lon;false)]" + at + "way(10);convert w ::id=id(),lat=lat(),lon=lon();out;",
       {"10\t43.7000000\t7.4005000\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = printed(c.request);
    for (const std::string& part : c.expected) EXPECT_TRUE(contains(text, part)) << text;
  }
}

TEST_F(One_Move, length_at_a_date_follows_the_node_of_that_date) {
  struct Case {
    const char* date;
    double lat1, lon1, lat2, lon2;
  };
  const Case cases[] = {
      {"2020-02-01T00:00:00Z", 43.7, 7.4, 43.7, 7.401},
      {"2020-04-01T00:00:00Z", 43.701, 7.4, 43.7, 7.401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    const std::string text = printed(std::string("[out:csv(len;false)][date:\"") + c.date +
                                     "\"];way(10);convert w len=length();out;");
    ASSERT_FALSE(text.empty());
    EXPECT_NEAR(std::atof(text.c_str()), haversine(c.lat1, c.lon1, c.lat2, c.lon2), 0.05);
  }
}

TEST_F(One_Move, a_way_whose_node_moved_between_the_dates_is_modified) {
  const std::string before = "\"2020-02-01T00:00:00Z\"";
  const std::string across = "\"2020-04-01T00:00:00Z\"";
  const std::string still = "\"2020-02-15T00:00:00Z\"";
  const std::string old_side = "<nd ref=\"1\" lat=\"43.7000000\" lon=\"7.4000000\"/>";
  const std::string new_side = "<nd ref=\"1\" lat=\"43.7010000\" lon=\"7.4000000\"/>";
  struct Case {
    std::string request;
    bool changed;
  };
  const Case cases[] = {
      {"[diff:" + before + "," + across + "];way(10);out geom;", true},
      {"[adiff:" + before + "," + across + "];way(10);out geom;", true},
      {"[diff:" + before + "," + still + "];way(10);out geom;", false},
      {"[adiff:" + before + "," + still + "];way(10);out geom;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const std::string text = printed(c.request);
    EXPECT_EQ(contains(text, "<action type=\"modify\">"), c.changed) << text;
    EXPECT_EQ(contains(text, old_side) && contains(text, new_side), c.changed) << text;
    EXPECT_EQ(contains(text, "<way id=\"10\""), c.changed) << text;
  }
}

TEST_F(One_Move, compare_finds_a_way_whose_node_moved) {
  struct Case {
    const char* to;
    bool changed;
  };
  const Case cases[] = {{"2020-04-01T00:00:00Z", true}, {"2020-02-15T00:00:00Z", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    const std::string text = printed(std::string("[diff:\"2020-02-01T00:00:00Z\",\"") + c.to +
                                     "\"];way(10);compare->.d{.d out geom;};");
    EXPECT_EQ(contains(text, "<way id=\"10\""), c.changed) << text;
  }
}

// A generated history in which nodes move under ways and relations that
// keep their versions: inside a tile, across tiles, several times between
// two versions of a way, in the same second as a way's new version, a
// node deleted and restored while its way stands, and a relation whose
// member way's node moves.
class Moving_Nodes_At_Dates : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new Built_Database();
    history_test::build_from_script(*db, "tests/elements/moving_nodes.py", "moving.osh");
  }
  static void TearDownTestSuite() { delete db; }

  void SetUp() override {
    if (db->osm_file.empty()) GTEST_SKIP() << "pyosmium or osmium not usable";
  }

  static Built_Database* db;
};

Built_Database* Moving_Nodes_At_Dates::db = nullptr;

TEST_F(Moving_Nodes_At_Dates, shapes_at_each_date_equal_the_time_filter) {
  const std::string everything = "(way(id:1,2,3,4);rel(id:1,2,3,4););";
  const std::vector<uint64_t> chosen = history_test::dates_at_and_before_versions(db->input);
  ASSERT_GE(chosen.size(), 20u);
  const std::string verdict =
      history_test::check_shapes_at_dates(*db->transaction, db->osm_file, chosen, everything);
  EXPECT_EQ(verdict, "checked " + std::to_string(chosen.size()) + " dates\n");
}

TEST_F(Moving_Nodes_At_Dates, differences_list_what_changed_between_the_time_filters) {
  const std::vector<compare_test::Diff_Selection> selections = {
      {"[\"way\", \"highway\"]", "way[highway];"},
      {"[\"way\", \"power\"]", "way[power];"},
      {"[\"way\", \"barrier\"]", "way[barrier];"},
      {"[\"relation\", \"type\"]", "relation[type];"},
  };
  // Across in-tile moves, moves into other tiles and back, a deletion and
  // restoration of a node under its way, and the whole history. No pair
  // ends while a node of a way is deleted: a way with a missing node is
  // compared by its positions only when its index keeps them, which the
  // time filter cannot show.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"2020-03-01T10:00:05Z", "2020-03-01T10:00:10Z"},
      {"2020-03-01T10:00:10Z", "2020-03-01T10:00:11Z"},
      {"2020-03-01T10:00:11Z", "2020-03-01T10:00:13Z"},
      {"2020-03-01T10:00:13Z", "2020-03-01T10:00:15Z"},
      {"2020-03-01T10:00:19Z", "2020-03-01T10:00:20Z"},
      {"2020-03-01T10:00:21Z", "2020-03-01T10:00:23Z"},
      {"2020-03-01T10:00:22Z", "2020-03-01T10:00:23Z"},
      {"2020-03-01T10:00:31Z", "2020-03-01T10:00:34Z"},
      {"2020-03-01T10:00:40Z", "2020-03-01T10:00:46Z"},
      {"2020-03-01T10:00:48Z", "2020-03-01T10:00:53Z"},
      {"2020-03-01T10:00:05Z", "2020-03-01T10:01:05Z"},
  };
  const std::vector<compare_test::Diff_Case> cases =
      compare_test::table_of(pairs, selections, true, true);
  const std::string verdict = compare_test::check_with_oracle(*db->transaction, db->osm_file, cases);
  EXPECT_EQ(verdict, "checked " + std::to_string(cases.size()) + " cases\n");
}

}  // namespace
