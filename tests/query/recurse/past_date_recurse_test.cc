// At past dates of a history database, every recursion kind selects what
// pyosmium and osmium find in osmium's time-filtered state for that date.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/timestamp.h"
#include "tests/elements/history_database.h"
#include "tests/query/recurse/recurse_case_runner.h"

namespace {

using namespace recurse_test;

// Compares every recursion kind at four past dates of a shared history database with an outside
// reference: for each date osmium's time filter writes that date's state to a file, the reference
// script answers all Date_Case rows on that file, and each request run at the same date must
// select exactly those ids. A second test checks the down closures and the up recursions at each
// date against osmium getid and getparents on the same state file. Each row holds the whole JSON
// case, start included, and one row chains two recursions through "first".
struct Date_Case {
  const char* request;
  const char* reference;  // the case for the reference script
};

// Routes hold stop nodes and street ways and lose a member in a later
// version; the network holds two routes; nodes move, vanish and return.
const Date_Case kCases[] = {
    {"rel[type=route];>;", R"("start": ["r", [["type", "route"]]], "kind": "down")"},
    {"rel[type=network];>>;", R"("start": ["r", [["type", "network"]]], "kind": "down_rel")"},
    {"way[highway=primary];>>;", R"("start": ["w", [["highway", "primary"]]], "kind": "down_rel")"},
    {"node[amenity];<;", R"("start": ["n", [["amenity", null]]], "kind": "up")"},
    {"node[amenity];<<;", R"("start": ["n", [["amenity", null]]], "kind": "up_rel")"},
    {"way[highway=secondary];<<;",
     R"("start": ["w", [["highway", "secondary"]]], "kind": "up_rel")"},
    {"rel[type=route];node(r);", R"("start": ["r", [["type", "route"]]], "kind": "relation_node")"},
    {"rel[type=route];node(r:\"stop\");",
     R"("start": ["r", [["type", "route"]]], "kind": "relation_node", "role": "stop")"},
    {"rel[type=route];way(r);", R"("start": ["r", [["type", "route"]]], "kind": "relation_way")"},
    {"rel[type=network];rel(r);",
     R"("start": ["r", [["type", "network"]]], "kind": "relation_relation")"},
    {"way[highway=primary];node(w:1,-1);",
     R"("start": ["w", [["highway", "primary"]]], "kind": "way_node", "pos": [1, -1])"},
    {"node[amenity];rel(bn:\"stop\");",
     R"("start": ["n", [["amenity", null]]], "kind": "node_relation", "role": "stop")"},
    {"way[highway=primary];node(w:1);way(bn);",
     R"("start": ["w", [["highway", "primary"]]], "first": {"kind": "way_node", "pos": [1]}, )"
     R"("kind": "node_way")"},
    {"way[highway];rel(bw);", R"("start": ["w", [["highway", null]]], "kind": "way_relation")"},
    {"rel[type=multipolygon];rel(br);",
     R"("start": ["r", [["type", "multipolygon"]]], "kind": "relation_backwards")"},
    {"rel[type=route];node(>);",
     R"("start": ["r", [["type", "route"]]], "kind": "down_clause", "types": "n")"},
    {"rel[type=network];way(>>);",
     R"("start": ["r", [["type", "network"]]], "kind": "down_rel_clause", "types": "w")"},
    {"node[amenity];rel(<<);",
     R"("start": ["n", [["amenity", null]]], "kind": "up_rel", "types": "r")"},
    {"rel[type=route];node(r)[amenity=cafe];",
     R"("start": ["r", [["type", "route"]]], "kind": "relation_node", "tags": [["amenity", "cafe"]])"},
};

// The database is built once in SetUpTestSuite and freed in TearDownTestSuite, so both tests read
// the same instance through the static db.
class Past_Date_Recurse : public testing::Test {
 protected:
  static void SetUpTestSuite() { db = new History_Database(); }
  static void TearDownTestSuite() { delete db; }

  // Picks four dates from version_dates: with eight dates, second_before of all[4], all[4], all[6]
  // (8*3/4) and second_before of all[7].
  std::vector<uint64_t> dates() const {
    const std::vector<uint64_t> all = db->version_dates();
    return {History_Database::second_before(all[all.size() / 2]), all[all.size() / 2],
            all[all.size() * 3 / 4], History_Database::second_before(all.back())};
  }

  static History_Database* db;
};

// Stays null until SetUpTestSuite runs.
History_Database* Past_Date_Recurse::db = nullptr;

TEST_F(Past_Date_Recurse, every_kind_selects_what_pyosmium_finds_in_the_state_of_the_date) {
  // dates() indexes into version_dates, so with fewer than four dates the test ends here.
  ASSERT_GE(db->version_dates().size(), 4u);
  std::vector<std::string> cases;
  // Each row already holds the whole case, so it only needs braces.
  for (const Date_Case& c : kCases) cases.push_back(std::string("{") + c.reference + "}");
  size_t finding = 0;
  for (uint64_t date : dates()) {
    std::string state_file;
    // GTEST_SKIP leaves the test at the first date whose state file cannot be made.
    if (!db->osmium_time_filter(date, state_file)) GTEST_SKIP() << "no osmium";
    // The script runs once per date, on that date's state file.
    const Reference reference = reference_selections(state_file, cases);
    for (size_t i = 0; i < std::size(kCases); ++i) {
      const Selection expected =
          reference.selections.count(i) ? reference.selections.at(i) : Selection();
      // The date reaches the Resource_Manager through set_desired_timestamp.
      const Selection selected = run_request(*db->transaction, kCases[i].request, date);
      EXPECT_EQ(selected, expected) << kCases[i].request << " at " << Timestamp(date).str();
      finding += !expected.empty();
    }
  }
  // Every row must find something at every date: with 19 rows and four dates, finding must reach
  // 76.
  EXPECT_EQ(finding, dates().size() * std::size(kCases));
}

TEST_F(Past_Date_Recurse, closures_agree_with_osmium_on_the_state_of_the_date) {
  if (!osmium_usable()) GTEST_SKIP() << "no osmium";
  for (uint64_t date : dates()) {
    std::string state_file;
    // osmium is known to be usable here, so a failed time filter fails the test instead of
    // skipping it.
    ASSERT_TRUE(db->osmium_time_filter(date, state_file));
    const std::string when = " at " + Timestamp(date).str();
    // Starts of one element type, as in the Monaco closures.
    for (const char* start : {"rel[type=network];", "way[highway=primary];"}) {
      const Selection begin = run_request(*db->transaction, start, date);
      EXPECT_EQ(run_request(*db->transaction, std::string(start) + ">>;", date),
                osmium_down_closure(state_file, begin))
          << start << when;
    }
    // Nodes, ways and relations, so up recursion starts from each type.
    for (const char* start : {"node[amenity];", "way[highway=secondary];", "rel[type=route];"}) {
      const Selection begin = run_request(*db->transaction, start, date);
      EXPECT_EQ(run_request(*db->transaction, std::string(start) + "<;", date),
                osmium_up(state_file, begin, false))
          << start << when;
      EXPECT_EQ(run_request(*db->transaction, std::string(start) + "<<;", date),
                osmium_up(state_file, begin, true))
          << start << when;
    }
  }
}

}  // namespace
