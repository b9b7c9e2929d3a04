// Relations at a past date take their members in the versions of that date:
// spatial filters test the member ways' positions of then, `>` and `>>`
// walk the member ways' node lists of then, and `<<` climbs every level
// also when a member's record moved to another index since. Each history
// is a few elements whose later change moves a record across tiles.

#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/elements/built_database.h"
#include "tests/query/history/history_lines.h"
#include "tests/query/history/history_requests.h"

namespace {

using history_test::deleted;
using history_test::node;
using history_test::osm_history;
using history_test::relation;
using history_test::way;

// Timestamp of every first version in the histories. Each query date in these tests lies after it,
// so the first versions already stand at all of them.
const std::string JANUARY = "2021-01-01";

// The histories, in the order of the fixture's databases.
std::vector<std::string> histories() {
  // The order is load-bearing: the tests address the databases as dbs[0] to dbs[4] by position. A
  // new history belongs at the end, or the tests' indices shift.
  return {
      // Node 4 of way 10 moves on 06-01 into a box that no member reached before.
      osm_history({
          node(1, 1, JANUARY, "46.9727154", "7.3704084"),
          node(2, 1, JANUARY, "46.9734532", "7.3683062"),
          node(3, 1, JANUARY, "46.9857236", "7.4708428"),
          node(4, 1, JANUARY, "46.9846821", "7.4712572"),
          node(4, 2, "2021-06-01", "46.9496833", "7.4270867"),
          node(5, 1, JANUARY, "46.9836420", "7.4716784"),
          way(10, 1, JANUARY, {3, 4, 5}),
          way(11, 1, JANUARY, {1, 2}),
          relation(20, 1, JANUARY, {"w10", "w11"}),
      }),
      // Way 10 takes node 3 and a new node 4 in another tile on 09-01.
      osm_history({
          node(1, 1, JANUARY, "46.9500000", "7.4250000"),
          node(2, 1, JANUARY, "46.9502000", "7.4250000"),
          node(3, 1, JANUARY, "46.9508000", "7.4250000"),
          node(4, 1, "2021-09-01", "46.9512000", "7.4262000"),
          way(10, 1, JANUARY, {1, 2}),
          way(10, 2, "2021-09-01", {1, 3, 4}),
          relation(20, 1, JANUARY, {"w10"}),
      }),
      // Relations nested three deep over way 10; node 5 of way 11 moves
      // across tiles on 08-15, so relation 40 moves with it.
      osm_history({
          node(1, 1, JANUARY, "46.9452000", "7.4152000"),
          node(2, 1, JANUARY, "46.9453000", "7.4153000"),
          node(5, 1, JANUARY, "46.9470000", "7.4353000"),
          node(5, 2, "2021-08-15", "46.9470000", "7.3562546"),
          node(6, 1, JANUARY, "46.9470000", "7.4356000"),
          way(10, 1, JANUARY, {1, 2}),
          way(11, 1, JANUARY, {5, 6}),
          relation(30, 1, JANUARY, {"w10"}),
          relation(31, 1, JANUARY, {"r30"}),
          relation(32, 1, JANUARY, {"r31"}),
          relation(40, 1, JANUARY, {"w11", "n5"}),
      }),
      // Relation 20 leaves way 11 on 03-01 and so moves to another index,
      // while relation 30, which holds it, stays unchanged.
      osm_history({
          node(1, 1, JANUARY, "43.7000000", "7.4000000"),
          node(2, 1, JANUARY, "43.7001000", "7.4001000"),
          node(3, 1, JANUARY, "43.7300000", "7.4300000"),
          way(10, 1, JANUARY, {1, 2}),
          way(11, 1, JANUARY, {3, 2}),
          relation(20, 1, JANUARY, {"w10", "w11"}),
          relation(20, 2, "2021-03-01", {"w10"}),
          relation(30, 1, JANUARY, {"r20"}),
      }),
      // Relation 20 is deleted from 03-01 to 05-01 under relation 30.
      osm_history({
          node(1, 1, JANUARY, "43.7000000", "7.4000000"),
          node(2, 1, JANUARY, "43.7001000", "7.4001000"),
          way(10, 1, JANUARY, {1, 2}),
          relation(20, 1, JANUARY, {"w10"}),
          deleted("relation", 20, 2, "2021-03-01"),
          relation(20, 3, "2021-05-01", {"w10"}),
          relation(30, 1, JANUARY, {"r20"}),
      }),
  };
}

class Relation_Members_At_Date : public testing::Test {
 protected:
  // Builds one database per history before any test runs. files.at(i) throws if histories() yields
  // fewer texts than dbs has slots.
  static void SetUpTestSuite() {
    const std::vector<std::string> files = histories();
    for (size_t i = 0; i < std::size(dbs); ++i) {
      dbs[i] = new Built_Database();
      dbs[i]->build_from_text(files.at(i), "history.osh");
    }
  }
  static void TearDownTestSuite() {
    // The loop takes each slot by reference, so it can null the slot after deleting it and no
    // dangling pointer stays in the static array.
    for (Built_Database*& db : dbs) {
      delete db;
      db = nullptr;
    }
  }

  static std::string printed(Built_Database& db, const std::string& request) {
    return history_test::printed_by(*db.transaction, request);
  }

  // The printed elements as "n3", "w10", "r20", each under the action it
  // stands in for differences: "create r20", "modify old w10", "delete old n2".
  static std::vector<std::string> elements(const std::string& text) {
    // Each match fills one set of groups. Group 1 is an action's type, group 2 an opening old or
    // new, group 3 its closing tag, and groups 4 and 5 an element's kind and id. The regex is
    // static, so it is compiled once.
    static const std::regex line(
        R"re(<action type="(\w+)">|<(old|new)>|</(old|new)>|<(node|way|relation) id="(\d+)")re");
    std::vector<std::string> result;
    std::string action;
    std::string side;
    // Matches come in text order, so the result keeps the order in which the elements were
    // printed, and comparisons with it are order-sensitive.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line);
         it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      if (m[1].matched) {
        // A new action resets the side, so an element directly under a create action gets no side
        // word, as in "create r20".
        action = m[1].str() + " ";
        side.clear();
      } else if (m[2].matched) {
        side = m[2].str() + " ";
      } else if (m[3].matched) {
        // A closing old or new clears the side but keeps the action, so later elements of the same
        // action carry only the action word.
        side.clear();
      } else {
        // The kind's first letter plus the id, behind the current prefixes. Outside any action
        // both prefixes are empty, so `<way id="10"` gives "w10". Under a modify action and an old
        // tag it gives "modify old w10".
        result.push_back(action + side + m[4].str()[0] + m[5].str());
      }
    }
    return result;
  }

  struct Case {
    const char* request;
    std::vector<std::string> expected;
  };

  // Each request, after `date`, prints the elements it expects.
  template <size_t N>
  static void expect_elements(Built_Database& db, const Case (&cases)[N],
                              const std::string& date = "") {
    // The date defaults to empty, so a case can carry its own date setting inside its request.
    // SCOPED_TRACE names the failing request.
    for (const Case& c : cases) {
      SCOPED_TRACE(c.request);
      EXPECT_EQ(elements(printed(db, date + c.request)), c.expected);
    }
  }

  // One database per history; each index equals the history's position in histories().
  static Built_Database* dbs[5];
};

Built_Database* Relation_Members_At_Date::dbs[5] = {};

// A date setting with its closing semicolon, meant to be put directly in front of a request.
const std::string MARCH = "[date:\"2021-03-01T00:00:00Z\"];";
const std::string JULY = "[date:\"2021-07-01T00:00:00Z\"];";

TEST_F(Relation_Members_At_Date, spatial_filters_see_the_member_ways_of_the_date) {
  struct Filter {
    const char* query;
    const char* after_the_move;  // the member way reaches the box then
  };
  // Each filter finds nothing at MARCH, when node 4 of way 10 lies at 46.9846821, north of the
  // box's 46.96. At JULY it finds one element, after node 4 has moved to 46.9496833,7.4270867
  // inside the box. The around filter is centred exactly on that new position.
  const Filter filters[] = {
      {"way(46.94,7.41,46.96,7.44);out ids;", "w10"},
      {"rel(46.94,7.41,46.96,7.44);out ids;", "r20"},
      {"rel(around:20,46.9496833,7.4270867);out ids;", "r20"},
      {"rel(poly:\"46.94 7.41 46.96 7.41 46.96 7.44 46.94 7.44\");out ids;", "r20"},
  };
  for (const Filter& f : filters) {
    SCOPED_TRACE(f.query);
    EXPECT_EQ(elements(printed(*dbs[0], MARCH + f.query)), std::vector<std::string>{});
    EXPECT_EQ(elements(printed(*dbs[0], JULY + f.query)),
              std::vector<std::string>{f.after_the_move});
  }
}

TEST_F(Relation_Members_At_Date, a_relation_whose_member_way_moved_in_is_created_in_a_difference) {
  // At MARCH no member of relation 20 reaches the box, and at JULY way 10 does, so the relation
  // exists only on the later side and is printed as a creation.
  const std::string text = printed(
      *dbs[0], "[diff:\"2021-03-01T00:00:00Z\",\"2021-07-01T00:00:00Z\"];"
               "rel(46.94,7.41,46.96,7.44);out geom;");
  EXPECT_EQ(elements(text), std::vector<std::string>{"create r20"}) << text;
}

TEST_F(Relation_Members_At_Date, walking_down_takes_the_member_way_of_the_date) {
  // At MARCH way 10 is in its first version with nodes 1 and 2. Node 3 joins its list only later,
  // so no case reaches it. node(w) finds nothing because the input set holds only the relation,
  // not a way.
  const Case cases[] = {
      {"rel(id:20);>;out ids;", {"n1", "n2", "w10"}},
      {"rel(id:20);>>;out ids;", {"n1", "n2", "w10", "r20"}},
      {"rel(id:20);way(r);>;out ids;", {"n1", "n2"}},
      {"rel(id:20);node(w);out ids;", {}},
      {"rel(id:20);node(>);out ids;", {"n1", "n2"}},
  };
  expect_elements(*dbs[1], cases, MARCH);
}

TEST_F(Relation_Members_At_Date, a_relation_prints_the_positions_of_its_member_way_of_the_date) {
  const std::string text = printed(*dbs[1], MARCH + "rel(id:20);out geom;");
  // Node 2, at 46.9502000, is the northernmost member node at MARCH, so it also sets the bounds'
  // maxlat. Node 3's 46.9508000 must not appear at all.
  EXPECT_NE(text.find("<nd lat=\"46.9502000\" lon=\"7.4250000\"/>"), std::string::npos) << text;
  EXPECT_EQ(text.find("46.9508000"), std::string::npos) << text;
  EXPECT_NE(text.find("maxlat=\"46.9502000\""), std::string::npos) << text;
}

TEST_F(Relation_Members_At_Date, a_difference_of_the_walk_down_creates_the_new_nodes) {
  const std::string text =
      printed(*dbs[1], "[diff:\"2021-03-01T00:00:00Z\",\"2021-10-01T00:00:00Z\"];rel(id:20);>;out "
                       "ids;");
  const std::vector<std::string> found = elements(text);
  // The set ignores both the printed order and any repeats of the actions.
  const std::set<std::string> actions(found.begin(), found.end());
  // Way 10 goes from nodes 1,2 to 1,3,4. Node 2 drops out of the walk, so it is deleted; nodes 3
  // and 4 enter, so they are created. Node 1 is in both results and unchanged, so it is not
  // listed.
  EXPECT_EQ(actions, (std::set<std::string>{"delete old n2", "create n3", "create n4",
                                            "modify old w10", "modify new w10"}))
      << text;
}

TEST_F(Relation_Members_At_Date, walking_up_reaches_every_level_at_the_date) {
  const std::vector<std::string> all = {"r30", "r31", "r32", "r40"};
  // Way 10 climbs through r30, r31 and r32, and way 11 reaches r40. Node 5's move leaves these
  // links unchanged. bw gives r30 and r40, and br gives only r31, because nothing holds r40.
  const Case cases[] = {
      {"[date:\"2021-02-01T00:00:00Z\"];way(id:10,11);<<;out ids;", all},
      {"[date:\"2021-09-01T00:00:00Z\"];way(id:10,11);<<;out ids;", all},
      {"way(id:10,11);<<;out ids;", all},
      {"[date:\"2021-02-01T00:00:00Z\"];way(id:10);<<;out ids;", {"r30", "r31", "r32"}},
      {"[date:\"2021-02-01T00:00:00Z\"];node(id:5);<<;out ids;", {"w11", "r40"}},
      {"[date:\"2021-02-01T00:00:00Z\"];way(id:10,11);rel(bw);rel(br);out ids;", {"r31"}},
      {"[date:\"2021-02-01T00:00:00Z\"];way(id:10,11);rel(<<);out ids;", all},
  };
  expect_elements(*dbs[2], cases);
}

TEST_F(Relation_Members_At_Date, member_relations_are_taken_in_their_version_of_the_date) {
  // At the earlier date relation 20 is in its first version with w10 and w11, so the walk reaches
  // node 3 through w11. From its second version on, w11 and node 3 drop out.
  const Case cases[] = {
      {"[date:\"2021-02-01T00:00:00Z\"];rel(id:30);rel(r);out ids;", {"r20"}},
      {"[date:\"2021-02-01T00:00:00Z\"];rel(id:30);>>;out ids;",
       {"n1", "n2", "n3", "w10", "w11", "r20", "r30"}},
      {"[date:\"2021-04-01T00:00:00Z\"];rel(id:30);>>;out ids;",
       {"n1", "n2", "w10", "r20", "r30"}},
  };
  expect_elements(*dbs[3], cases);
}

TEST_F(Relation_Members_At_Date, a_relation_deleted_at_the_date_links_nothing) {
  // While relation 20 is deleted, r30 still exists but links nothing. Climbing from way 10 stops
  // at once, and climbing from node 1 reaches only w10. After the restoration the full chain
  // returns.
  const Case cases[] = {
      {"[date:\"2021-04-01T00:00:00Z\"];rel(id:30);>>;out ids;", {"r30"}},
      {"[date:\"2021-04-01T00:00:00Z\"];way(id:10);<<;out ids;", {}},
      {"[date:\"2021-04-01T00:00:00Z\"];node(id:1);<<;out ids;", {"w10"}},
      {"[date:\"2021-06-01T00:00:00Z\"];node(id:1);<<;out ids;", {"w10", "r20", "r30"}},
  };
  expect_elements(*dbs[4], cases);
}

}  // namespace
