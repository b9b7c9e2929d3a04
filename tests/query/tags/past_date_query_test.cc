// Queries with tag filters at a past date on a history database select
// exactly the elements of osmium's time filter for that date that carry the
// wanted tags.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "elements/set.h"
#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"
#include "tests/elements/history_database.h"

namespace {

using tessel::db_builder::Tag_List;

using Selection = std::set<std::string>;
using Tag_Test = std::function<bool(const Tag_List&)>;

// Builds the id string shared by select and expected, e.g. ('w', 42) gives "w42", so a node and a
// way with the same number stay distinct and the two Selections compare as plain string sets.
std::string letter_id(char type, uint64_t id) { return std::string(1, type) + std::to_string(id); }

// Scans the tags in order and returns the value of the first tag with this key, or null when the
// key is absent; the pointer points into tags and is valid only while that list lives.
const std::string* value_of(const Tag_List& tags, const std::string& key) {
  for (const auto& tag : tags)
    if (tag.first == key) return &tag.second;
  return nullptr;
}

// The predicates mirror the has-kv filters of the cases: a key alone needs only presence, a key
// and value need an equal value, so has("maxspeed", "30") stands for the regv "^3" only as far as
// the database's values bear it out.
Tag_Test has(const std::string& key) {
  return [key](const Tag_List& tags) { return value_of(tags, key) != nullptr; };
}
Tag_Test has(const std::string& key, const std::string& value) {
  return [key, value](const Tag_List& tags) {
    const std::string* found = value_of(tags, key);
    return found && *found == value;
  };
}
// Each combinator captures its predicates by value, so the returned lambda stays usable after the
// arguments go out of scope.
Tag_Test both(Tag_Test a, Tag_Test b) {
  return [a, b](const Tag_List& tags) { return a(tags) && b(tags); };
}
Tag_Test lacks(Tag_Test a) {
  return [a](const Tag_List& tags) { return !a(tags); };
}

// One query per case: the filters text is placed inside a query element of this type, and test
// judges the same tags in the osmium state, with what labelling any failure.
struct Date_Case {
  const char* what;
  const char* type;
  const char* filters;
  Tag_Test test;
};

class Past_Date_Query : public testing::Test {
 protected:
  // One database serves every test of the suite; it is built once before the first test and
  // deleted after the last.
  static void SetUpTestSuite() { db = new History_Database(); }
  static void TearDownTestSuite() { delete db; }

  // Runs the case as an XML query at the given date and collects the typed ids of the default set
  // "_"; a parse that leaves no single top statement yields an empty selection, which then fails
  // the comparison against expected.
  Selection select(const Date_Case& c, uint64_t date, Recording_Error_Output& errors) {
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    const std::string request =
        std::string("<query type=\"") + c.type + "\">" + c.filters + "</query>";
    EXPECT_TRUE(parse_and_validate(factory, settings, request, &errors, parser_execute));
    if (get_statement_stack().size() != 1) return {};
    Resource_Manager rman(*db->transaction, nullptr, nullptr, &errors);
    // The timestamp must be set before execute so the statement reads the state at that date.
    rman.set_desired_timestamp(date);
    get_statement_stack().front()->execute(rman);
    Selection result;
    // An absent "_" set counts as selecting nothing.
    const Set* set = rman.get_set("_");
    if (!set) return result;
    for (const auto& entry : set->nodes)
      for (const auto& e : entry.second) result.insert(letter_id('n', e.id.value));
    // Elements at a past date may sit in the attic containers as well as the current ones, so both
    // are gathered into the same selection.
    for (const auto& entry : set->attic_nodes)
      for (const auto& e : entry.second) result.insert(letter_id('n', e.id.value));
    for (const auto& entry : set->ways)
      for (const auto& e : entry.second) result.insert(letter_id('w', e.id.value));
    for (const auto& entry : set->attic_ways)
      for (const auto& e : entry.second) result.insert(letter_id('w', e.id.value));
    for (const auto& entry : set->relations)
      for (const auto& e : entry.second) result.insert(letter_id('r', e.id.value));
    for (const auto& entry : set->attic_relations)
      for (const auto& e : entry.second) result.insert(letter_id('r', e.id.value));
    return result;
  }

  // Computes the reference answer: "nwr" turns on all three element kinds, any other type only its
  // own, and an element counts only if it is visible in the state and passes the case's predicate.
  static Selection expected(const tessel::db_builder::Osm_Data& state, const Date_Case& c) {
    const std::string type = c.type;
    const bool nodes = type == "node" || type == "nwr";
    const bool ways = type == "way" || type == "nwr";
    const bool relations = type == "relation" || type == "nwr";
    Selection result;
    for (const auto& v : state.nodes)
      if (nodes && v.visible && c.test(v.tags)) result.insert(letter_id('n', v.id));
    for (const auto& v : state.ways)
      if (ways && v.visible && c.test(v.tags)) result.insert(letter_id('w', v.id));
    for (const auto& v : state.relations)
      if (relations && v.visible && c.test(v.tags)) result.insert(letter_id('r', v.id));
    return result;
  }

  static History_Database* db;
};

History_Database* Past_Date_Query::db = nullptr;

TEST_F(Past_Date_Query, equals_the_time_filtered_state) {
  const Date_Case cases[] = {
      {"key added later", "node", R"(<has-kv k="check_date"/>)", has("check_date")},
      {"key=value", "way", R"(<has-kv k="highway" v="primary"/>)", has("highway", "primary")},
      {"value regex", "way", R"(<has-kv k="maxspeed" regv="^3"/>)", has("maxspeed", "30")},
      {"relation value", "relation", R"(<has-kv k="operator" v="Town Transit"/>)",
       has("operator", "Town Transit")},
      {"negation with a key", "node",
       R"(<has-kv k="amenity"/><has-kv k="note" v="restored" modv="not"/>)",
       both(has("amenity"), lacks(has("note", "restored")))},
      // Only negations: everything but what they exclude. (An exclusion list
      // that excludes nothing is refused as an unrestricted query.)
      {"negation only", "relation", R"(<has-kv k="type" v="route" modv="not"/>)",
       lacks(has("type", "route"))},
      {"negated key only", "way", R"(<has-kv k="highway" modv="not"/>)", lacks(has("highway"))},
  };
  // At least three version dates are needed so the middle and the last entry are distinct points.
  const std::vector<uint64_t> dates = db->version_dates();
  ASSERT_GE(dates.size(), 3u);
  // With five dates, dates.size() / 2 is 2, so the queries run just before and at the third date
  // and just before the last one.
  const std::vector<uint64_t> chosen = {History_Database::second_before(dates[dates.size() / 2]),
                                        dates[dates.size() / 2],
                                        History_Database::second_before(dates.back())};
  for (uint64_t date : chosen) {
    tessel::db_builder::Osm_Data state;
    // The reference state comes from osmium; without it the test is skipped rather than failed.
    if (!db->osmium_state(date, state)) GTEST_SKIP() << "no osmium";
    for (const Date_Case& c : cases) {
      Recording_Error_Output errors;
      const Selection selected = select(c, date, errors);
      const Selection wanted = expected(state, c);
      // Runtime errors are checked per case so a failing query names its case through c.what.
      EXPECT_TRUE(errors.runtime_errors.empty()) << c.what;
      EXPECT_EQ(selected, wanted) << c.what << " at " << Timestamp(date).str();
    }
  }
}

}  // namespace
