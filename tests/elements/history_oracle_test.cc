// The elements, tags and metadata collected at a table of dates equal the
// state that osmium's time filter gives for those dates, and the current
// data equals the newest versions of the input.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "elements/collect_items.h"
#include "elements/collect_items_by_timestamp.h"
#include "elements/filter_attic_elements.h"
#include "elements/predicates.h"
#include "elements/set_with_context.h"
#include "query/evaluation_context.h"
#include "tests/elements/element_state.h"
#include "tests/elements/history_database.h"

namespace {

using namespace tessel::db_builder;
using namespace tessel::element_state;

// One History_Database is built before the suite's first test and deleted after its last, so all
// tests here read the same database.
class History_Oracle : public testing::Test {
 protected:
  static void SetUpTestSuite() { db = new History_Database(); }
  static void TearDownTestSuite() { delete db; }

  // Tags and metadata are prefetched so that add_state can read them. Current and attic entries of
  // each type are merged into one state, so a version matches the oracle whether it was stored as
  // current or as historic.
  static void expect_states(const Set& set, const Osm_Data& expected, const std::string& what) {
    Named_Statement stmt("test", 1);
    Set_With_Context context;
    context.prefetch(Set_Usage::TAGS | Set_Usage::META, set, stmt, *db->rman);
    State nodes, ways, relations;
    add_state(nodes, set.nodes, context);
    add_state(nodes, set.attic_nodes, context);
    add_state(ways, set.ways, context);
    add_state(ways, set.attic_ways, context);
    add_state(relations, set.relations, context);
    add_state(relations, set.attic_relations, context);
    EXPECT_EQ(nodes, expected_state(expected.nodes)) << "nodes " << what;
    EXPECT_EQ(ways, expected_state(expected.ways)) << "ways " << what;
    EXPECT_EQ(relations, expected_state(expected.relations)) << "relations " << what;
  }

  static History_Database* db;
};

History_Database* History_Oracle::db = nullptr;

TEST_F(History_Oracle, CurrentDataEqualsTheNewestVersions) {
  Named_Statement stmt("test", 1);
  Set set;
  const auto& base = osm_base_settings();
  collect_items_flat(stmt, *db->rman, base.NODES, all_elements<Node_Skeleton>(), set.nodes);
  collect_items_flat(stmt, *db->rman, base.WAYS, all_elements<Way_Skeleton>(), set.ways);
  collect_items_flat(stmt, *db->rman, base.RELATIONS, all_elements<Relation_Skeleton>(),
                     set.relations);
  expect_states(set, db->input, "now");
}

TEST_F(History_Oracle, StateAtEachDateEqualsTheTimeFilter) {
  const std::vector<uint64_t> dates = db->version_dates();
  // At least nine distinct dates are needed to sample eighths of the version history.
  ASSERT_GT(dates.size(), 8u);
  // Dates of versions (a version made at the date exists at it), the second
  // before them, the first and last dates and one before all data.
  std::vector<uint64_t> table = {History_Database::second_before(dates.front()), dates.front(),
                                 dates.back()};
  for (size_t k = 1; k < 8; ++k) {
    // Samples dates at each eighth: with 80 dates, k = 1 to 7 picks indexes 10, 20, ..., 70, each
    // with the second before it.
    const uint64_t date = dates[dates.size() * k / 8];
    table.push_back(date);
    table.push_back(History_Database::second_before(date));
  }
  size_t historic = 0;
  for (uint64_t date : table) {
    Osm_Data expected;
    // Without a usable osmium time filter the whole test is skipped.
    if (!db->osmium_state(date, expected)) GTEST_SKIP() << "osmium time-filter not usable";
    const Set set = collect_everything_at(*db->rman, date);
    for (const auto& entry : set.attic_nodes) historic += entry.second.size();
    for (const auto& entry : set.attic_ways) historic += entry.second.size();
    for (const auto& entry : set.attic_relations) historic += entry.second.size();
    // From the first sampled eighth onward the oracle itself must contain nodes, so the comparison
    // is not between two empty states.
    if (date >= dates[dates.size() / 8]) {
      EXPECT_FALSE(expected.nodes.empty());
    }
    expect_states(set, expected, "at " + Timestamp(date).str());
  }
  // Counts historic entries over all dates, so that at least one date is shown to rely on the
  // attic data.
  EXPECT_GT(historic, 0u) << "no date reached back into the history files";
  EXPECT_TRUE(db->errors.runtime_errors.empty()) << db->errors.runtime_errors.front();
}

}  // namespace
