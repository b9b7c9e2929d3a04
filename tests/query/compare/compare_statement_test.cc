// The compare statement in the runs of a difference request, on the sample
// town's history: node 449 is made at 08:03, moved north out of its box and
// given a check_date at 08:05, deleted at 08:06 and restored at its first
// place with a note at 08:07; way 51 is deleted at 08:13.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "elements/set.h"
#include "language/request_parser.h"
#include "query/diff_set.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "tests/elements/built_database.h"
#include "tests/query/recording_error_output.h"

namespace {

// Builds the sample town database once, on the first call, and shares it through the static
// pointer among all tests of the process.
Built_Database& sample() {
  static std::unique_ptr<Built_Database> db = [] {
    auto built = std::make_unique<Built_Database>();
    built->build_from_file(std::string(TESSEL_SOURCE_DIR) + "/samples/town.osh");
    return built;
  }();
  return *db;
}

// Dates between the edits: 08:04 sees version 1 of node 449, 08:05:30 sees version 2, and 08:07:30
// sees version 4, after the deletion and the restoration.
constexpr const char* AT_0804 = "2020-08-03T08:04:00Z";
constexpr const char* AT_0805 = "2020-08-03T08:05:30Z";
constexpr const char* AT_0807 = "2020-08-03T08:07:30Z";
// A box around the first place of node 449.
constexpr const char* FIRST_PLACE = "node(-36.61,-109.074,-36.60,-109.073)";

uint64_t date(const char* text) {
  return Timestamp::parse(text);
}

// One request parsed and run by the test, run by run.
class Request {
 public:
  // Members are built in declaration order, so errors exists before scope takes its address, and
  // settings exists before factory uses it. Standard output is captured from here on. Parsing
  // counts as a success only with exactly one statement on the stack, and the resource manager is
  // made even when parsing fails.
  explicit Request(const std::string& text)
      : scope(&errors), factory(settings) {
    testing::internal::CaptureStdout();
    parsed = parse_and_validate(factory, settings, text, &errors, parser_execute) &&
             get_statement_stack().size() == 1;
    rman = std::make_unique<Resource_Manager>(*sample().transaction, &settings, nullptr, &errors);
  }
  // Ends the capture begun in the constructor or in printed.
  ~Request() { testing::internal::GetCapturedStdout(); }

  // Runs the whole request; a difference request runs both sides.
  void run() {
    ASSERT_TRUE(parsed);
    get_statement_stack().front()->execute(*rman);
  }
  // Returns what the runs have printed so far and starts a new capture, so a later call sees only
  // later output.
  std::string printed() {
    std::string text = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    return text;
  }

  Recording_Error_Output errors;
  Request_Scope scope;
  Parsed_Query settings;
  Statement::Factory factory;
  bool parsed = false;
  std::unique_ptr<Resource_Manager> rman;
};

// For example, diff_request(false, AT_0804, AT_0805, "node(449);") gives
// [diff:"2020-08-03T08:04:00Z","2020-08-03T08:05:30Z"];node(449);.
std::string diff_request(bool adiff, const char* from, const char* to, const std::string& body) {
  return std::string("[") + (adiff ? "adiff" : "diff") + ":\"" + from + "\",\"" + to + "\"];" +
         body;
}

TEST(Compare_Statement, stores_the_difference_of_its_input_between_the_dates) {
  struct Case {
    const char* what;
    bool adiff;
    const char* from;
    const char* to;
    std::string body;
    uint32_t old_index;  // a marker, or 0 for a real index
    uint32_t old_version;
    uint32_t new_index;
    uint32_t new_version;
  };
  // A plain diff marks a side where the node lies outside the selection as NO_ELEMENT with version
  // 0. An augmented diff marks it NOT_IN_SET and still carries the version the node has at that
  // date.
  const Case cases[] = {
      {"moved and retagged", false, AT_0804, AT_0805, "node(449);", 0, 1, 0, 2},
      {"moved out of the box", false, AT_0804, AT_0805, std::string(FIRST_PLACE) + ";", 0, 1,
       Diff_Set::NO_ELEMENT, 0},
      {"moved out of the box, still there", true, AT_0804, AT_0805,
       std::string(FIRST_PLACE) + ";", 0, 1, Diff_Set::NOT_IN_SET, 2},
      {"back into the box", false, AT_0805, AT_0807, std::string(FIRST_PLACE) + ";",
       Diff_Set::NO_ELEMENT, 0, 0, 4},
      {"back into the box, there before", true, AT_0805, AT_0807,
       std::string(FIRST_PLACE) + ";", Diff_Set::NOT_IN_SET, 2, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case stores the comparison in d through a full difference request, so both sides run.
    Request request(diff_request(c.adiff, c.from, c.to, c.body + "compare->.d;"));
    request.run();
    EXPECT_EQ(request.errors.runtime_errors, std::vector<std::string>{});
    const Diff_Set* diff = request.rman->get_diff_set("d");
    ASSERT_NE(diff, nullptr);
    ASSERT_EQ(diff->nodes.size(), 1u);
    const auto& [old_side, new_side] = diff->nodes.front();
    EXPECT_EQ(old_side.elem.id.value, 449u);
    EXPECT_EQ(new_side.elem.id.value, 449u);
    // Real indexes depend on the database, so they are compared as 0, and only markers are
    // compared by value.
    EXPECT_EQ(Diff_Set::is_marker(old_side.idx.value) ? old_side.idx.value : 0, c.old_index);
    EXPECT_EQ(old_side.meta.version, c.old_version);
    EXPECT_EQ(Diff_Set::is_marker(new_side.idx.value) ? new_side.idx.value : 0, c.new_index);
    EXPECT_EQ(new_side.meta.version, c.new_version);
    EXPECT_TRUE(diff->ways.empty());
    EXPECT_TRUE(diff->relations.empty());
  }
}

// Way 51 is deleted between the dates. The old side keeps version 1 with its node list, and the
// new side has no element but carries version 2, the deletion.
TEST(Compare_Statement, deleted_way_has_a_gone_new_side_with_the_deletion_metadata) {
  Request request(diff_request(true, "2020-08-03T08:12:30Z", "2020-08-03T08:13:30Z",
                               "way(51);compare->.d;"));
  request.run();
  const Diff_Set* diff = request.rman->get_diff_set("d");
  ASSERT_NE(diff, nullptr);
  ASSERT_EQ(diff->ways.size(), 1u);
  EXPECT_EQ(diff->ways.front().first.meta.version, 1u);
  EXPECT_FALSE(diff->ways.front().first.elem.nds.empty());
  EXPECT_EQ(diff->ways.front().second.idx.value, Diff_Set::NO_ELEMENT);
  EXPECT_EQ(diff->ways.front().second.meta.version, 2u);
}

// Without a difference request the statement stores an empty set under d and leaves its block
// unrun, so inner is never set.
TEST(Compare_Statement, outside_a_difference_stores_an_empty_set_and_runs_no_block) {
  Request request("node(449);compare->.d{node(1)->.inner;};");
  request.run();
  const Set* result = request.rman->get_set("d");
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->nodes.empty() && result->attic_nodes.empty());
  EXPECT_EQ(request.rman->get_set("inner"), nullptr);
}

TEST(Compare_Statement, old_side_run_stores_an_empty_set_and_runs_no_block) {
  Request request("node(449);compare->.d{node(1)->.inner;};");
  // start_diff alone begins the old-side run, where the same holds.
  request.rman->start_diff(date(AT_0804), date(AT_0805));
  request.run();
  const Set* result = request.rman->get_set("d");
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->nodes.empty() && result->attic_nodes.empty());
  EXPECT_EQ(request.rman->get_set("inner"), nullptr);
}

TEST(Compare_Statement, without_an_old_side_run_everything_is_new) {
  Request request("node(449);compare->.d;");
  request.rman->start_diff(date(AT_0804), date(AT_0805));
  // Switching to the new side before any old-side run leaves nothing to compare against, so the
  // one pair has an old side of NO_ELEMENT.
  request.rman->switch_diff_rhs(false);
  request.run();
  const Diff_Set* diff = request.rman->get_diff_set("d");
  ASSERT_NE(diff, nullptr);
  ASSERT_EQ(diff->nodes.size(), 1u);
  EXPECT_EQ(diff->nodes.front().first.idx.value, Diff_Set::NO_ELEMENT);
  EXPECT_EQ(diff->nodes.front().second.meta.version, 2u);
}

TEST(Compare_Statement, a_second_comparison_of_the_same_old_side_is_empty) {
  Request request("node(449);compare->.d;");
  request.rman->start_diff(date(AT_0804), date(AT_0805));
  request.run();
  // The old side runs once, then the new side runs twice. The first new run yields the one pair,
  // and the second comparison against that same old side yields an empty set in every part.
  request.rman->switch_diff_rhs(false);
  request.run();
  ASSERT_NE(request.rman->get_diff_set("d"), nullptr);
  EXPECT_EQ(request.rman->get_diff_set("d")->nodes.size(), 1u);
  request.run();
  const Diff_Set* second = request.rman->get_diff_set("d");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->nodes.empty() && second->ways.empty() && second->relations.empty() &&
              second->deriveds_old.empty() && second->deriveds_new.empty());
}

TEST(Compare_Statement, block_sees_the_old_then_the_new_forms) {
  Request request(diff_request(false, AT_0804, AT_0805, "node(449);compare->.d{.d out;};"));
  request.run();
  const std::string printed = request.printed();
  // Running .d out inside the block prints an initial part and a final part, and the initial part
  // must come first.
  const size_t initial = printed.find("<action type=\"show_initial\">");
  const size_t final_side = printed.find("<action type=\"show_final\">");
  ASSERT_NE(initial, std::string::npos) << printed;
  ASSERT_NE(final_side, std::string::npos) << printed;
  EXPECT_LT(initial, final_side);
  // Old place before the move, new place after it.
  EXPECT_NE(printed.find("lat=\"-36.6088978\"", initial), std::string::npos);
  EXPECT_NE(printed.find("lat=\"-36.5888978\"", final_side), std::string::npos);
  // The new latitude first occurs after the final marker, so it never appears in the initial part.
  EXPECT_EQ(printed.find("-36.5888978"), printed.find("-36.5888978", final_side));
}

TEST(Compare_Statement, delta_keeps_only_elements_whose_value_changed) {
  struct Case {
    const char* delta;
    const char* from;
    const char* to;
    size_t pairs;
  };
  // Only the delta value is compared: a node with a new version but the same value yields no pair.
  const Case cases[] = {
      // The name stays while the node moves, is deleted and restored.
      {"t[\"name\"]", AT_0804, AT_0807, 0},
      // The note is new; the full comparison then finds a modification.
      {"t[\"note\"]", AT_0804, AT_0807, 1},
      {"lat()", AT_0804, AT_0805, 1},
      // Back at the first place: equal latitudes, though the version changed.
      {"lat()", AT_0804, AT_0807, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    Request request(
        diff_request(false, c.from, c.to, std::string("node(449);compare(delta:") + c.delta +
                                              ")->.d;"));
    request.run();
    EXPECT_EQ(request.errors.runtime_errors, std::vector<std::string>{});
    const Diff_Set* diff = request.rman->get_diff_set("d");
    ASSERT_NE(diff, nullptr);
    EXPECT_EQ(diff->nodes.size(), c.pairs);
  }
}

TEST(Compare_Statement, derived_elements_count_by_content_not_by_id) {
  struct Case {
    const char* make;
    size_t changed;  // on each side
  };
  // The id of a derived element does not count. Only when the content changes does each side hold
  // one element.
  const Case cases[] = {
      // Made again with a new id in the second run, equal content.
      {"make stat fixed=\"yes\";", 0},
      // The count of nodes differs between the dates.
      {"nwr(-36.62,-109.08,-36.58,-109.07);make stat n=count(nodes);", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.make);
    Request request(diff_request(false, "2020-08-03T08:01:30Z", AT_0807,
                                 std::string(c.make) + "compare->.d;"));
    request.run();
    const Diff_Set* diff = request.rman->get_diff_set("d");
    ASSERT_NE(diff, nullptr);
    EXPECT_EQ(diff->deriveds_old.size(), c.changed);
    EXPECT_EQ(diff->deriveds_new.size(), c.changed);
  }
}

// Both diff and adiff fail at parsing, each with the same single static error.
TEST(Compare_Statement, formats_without_difference_output_refuse_difference_requests) {
  for (const char* format : {"json", "csv(::id)"}) {
    for (bool adiff : {false, true}) {
      SCOPED_TRACE(format);
      Request request(std::string("[out:") + format + "]" +
                      diff_request(adiff, AT_0804, AT_0805, "node(449);out;"));
      EXPECT_FALSE(request.parsed);
      EXPECT_EQ(request.errors.static_errors,
                std::vector<std::string>{
                    "1: The selected output format does not support the diff or adiff mode."});
    }
  }
}

}  // namespace
