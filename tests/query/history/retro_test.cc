// The retro statement: what a block prints at a date against osmium's time
// filter (with shapely for boxes), nested blocks, a block in a loop, the
// sets of its frame, date texts, errors and printed forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "query/history/retro_statement.h"
#include "testing/db_builder/fixed_point_degrees.h"
#include "tests/elements/history_database.h"
#include "tests/query/history/history_requests.h"
#include "tests/query/runtime_fakes.h"
#include "tests/query/sets/front_end_print.h"
#include "tests/query/spatial/spatial_requests.h"

namespace {

using history_test::run_request;
using tessel::db_builder::Osm_Data;
using tessel::db_builder::Version_Info;

using tessel::db_builder::lat_of;
using tessel::db_builder::lon_of;
// Rounds to the seven decimals that the box text is printed with, so the request and the oracle
// see the same bounds; for example 43.12345678 becomes 43.1234568.
double round7(double value) { return std::round(value * 1e7) / 1e7; }

// One printed or expected element with everything `out meta` shows.
std::string meta_line(char letter, const Version_Info& v) {
  // Version, timestamp, changeset, user id and user name in fixed order, so a printed element and
  // an expected one compare as strings.
  std::string line = letter + std::to_string(v.id) + " v" + std::to_string(v.version) + " t" +
                     Timestamp(v.timestamp).str() + " c" + std::to_string(v.changeset) + " i" +
                     std::to_string(v.user_id) + " u" + v.user;
  // Tags follow in the order v.tags yields them. Both sides of a comparison are built from
  // Version_Info values, so they use the same ordering.
  for (const auto& [key, value] : v.tags) line += " " + key + "=" + value;
  return line;
}

std::vector<std::string> meta_lines(const Osm_Data& data, const std::string& letters,
                                    const std::set<std::string>* only = nullptr) {
  std::vector<std::string> result;
  // An element is kept only if it is visible, its kind letter is in letters and, when only is
  // given, its "n12"-style id is in that set.
  auto wanted = [&](char letter, const Version_Info& v) {
    return v.visible && letters.find(letter) != std::string::npos &&
           (!only || only->count(letter + std::to_string(v.id)));
  };
  for (const auto& v : data.nodes)
    if (wanted('n', v))
      result.push_back(meta_line('n', v) + " at " + std::to_string(v.ilat) + "," +
                       std::to_string(v.ulon));
  for (const auto& v : data.ways)
    if (wanted('w', v)) {
      std::string line = meta_line('w', v) + " nds";
      for (uint64_t ref : v.nds) line += " " + std::to_string(ref);
      result.push_back(line);
    }
  for (const auto& v : data.relations)
    if (wanted('r', v)) {
      std::string line = meta_line('r', v) + " members";
      // Members keep their order, each as type number, ref and role.
      for (const auto& m : v.members)
        line += " " + std::to_string(m.type) + ":" + std::to_string(m.ref) + "@" + m.role;
      result.push_back(line);
    }
  // Sorting makes the comparison independent of the order in which the statement printed the
  // element kinds.
  std::sort(result.begin(), result.end());
  return result;
}

// The printed elements, read back as an OSM file.
std::vector<std::string> printed_lines(const std::string& printed, const Temp_Dir& dir) {
  const std::string file = dir.file("printed.osm");
  // Wraps the printed elements in an osm root so read_osm_file can parse them. The file in dir is
  // overwritten on every call.
  std::ofstream(file) << "<osm version=\"0.6\">\n" << printed << "</osm>\n";
  // The printed output goes through the same meta_lines formatting as the expected state, with all
  // kinds and no id filter.
  return meta_lines(tessel::db_builder::read_osm_file(file), "nwr");
}

std::set<std::string> tagged(const Osm_Data& state, const std::string& key) {
  // Collects ids that have the key with any value. It does not check visibility; meta_lines drops
  // invisible versions later.
  std::set<std::string> result;
  auto add = [&](char letter, const Version_Info& v) {
    for (const auto& tag : v.tags)
      if (tag.first == key) result.insert(letter + std::to_string(v.id));
  };
  for (const auto& v : state.nodes) add('n', v);
  for (const auto& v : state.ways) add('w', v);
  for (const auto& v : state.relations) add('r', v);
  return result;
}

class Retro : public testing::Test {
 protected:
  static void SetUpTestSuite() { db = new History_Database(); }
  static void TearDownTestSuite() { delete db; }

  static std::string when(uint64_t date) { return "\"" + Timestamp(date).str() + "\""; }

  // The time-filtered state at the date and its file.
  static bool state_at(uint64_t date, Osm_Data& state, std::string& file) {
    // Returns false when osmium is missing or the time filter fails. In that case state is left as
    // it was.
    if (!Built_Database::osmium_usable() || !db->osmium_time_filter(date, file)) return false;
    state = tessel::db_builder::read_osm_file(file);
    return true;
  }

  // Dates inside the history: before its middle version, at it, before
  // its last version; and before its first, when nothing stood yet.
  static std::vector<uint64_t> chosen_dates() {
    // version_dates must be non-empty, since its front, back and middle entries are read without a
    // check. The four dates come back in a fixed order: dates[0] before the middle version,
    // dates[1] at it, dates[2] before the last version, dates[3] before the first.
    const std::vector<uint64_t> dates = db->version_dates();
    return {History_Database::second_before(dates[dates.size() / 2]), dates[dates.size() / 2],
            History_Database::second_before(dates.back()),
            History_Database::second_before(dates.front())};
  }

  static History_Database* db;
  // A fresh temporary directory for each test, into which printed_lines writes its file.
  Temp_Dir scratch;
};

History_Database* Retro::db = nullptr;

struct Selection_Case {
  const char* what;
  std::string statement;  // "BOX" stands for the box
  char letter;
  const char* key;        // selected by this key, or by the box when null
};

TEST_F(Retro, prints_what_the_time_filter_gives_at_the_date) {
  // Each case's counter is created on its first use and grows by one for each date at which that
  // case's expected list is non-empty.
  std::map<std::string, size_t> non_empty;  // dates at which the case selects something
  for (uint64_t date : chosen_dates()) {
    SCOPED_TRACE(Timestamp(date).str());
    Osm_Data state;
    std::string state_file;
    // Skips the whole test at the first date for which no time-filtered state can be made.
    if (!state_at(date, state, state_file)) GTEST_SKIP() << "no osmium";
    // A box of half the town's size around a node in the middle of the
    // file, so that it is the same box at every date.
    double south = 90, north = -90, west = 180, east = -180;
    // The extent of all visible node versions over the whole input, regardless of date, so the box
    // does not change from date to date.
    for (const auto& v : db->input.nodes) {
      if (!v.visible) continue;
      south = std::min(south, lat_of(v.ilat));
      north = std::max(north, lat_of(v.ilat));
      west = std::min(west, lon_of(v.ulon));
      east = std::max(east, lon_of(v.ulon));
    }
    // The middle entry of input.nodes by index, whatever its visibility.
    const auto& middle = db->input.nodes[db->input.nodes.size() / 2];
    const double lat = lat_of(middle.ilat), lon = lon_of(middle.ulon);
    // A quarter of the extent on each side gives a box half as tall and wide as the nodes' extent.
    // For example, a latitude extent of 0.08 gives a box from lat-0.02 to lat+0.02.
    const double s = round7(lat - (north - south) / 4), n = round7(lat + (north - south) / 4);
    const double w = round7(lon - (east - west) / 4), e = round7(lon + (east - west) / 4);
    char box[200];
    std::snprintf(box, sizeof box, "%.7f,%.7f,%.7f,%.7f", s, w, n, e);
    char json[300];
    // Asks the oracle for nodes, ways and relations in the same box, from the time-filtered file.
    std::snprintf(json, sizeof json, "{\"kind\": \"box\", \"box\": [%.7f, %.7f, %.7f, %.7f], \"types\": \"nwr\"}", s,
                  w, n, e);
    const spatial_test::Oracle_Answer oracle = spatial_test::ask_oracle(state_file, {json});
    ASSERT_EQ(oracle.failure, "");
    // The answer is keyed by the request's index. A missing key 0 means the box selects nothing.
    const std::set<std::string> in_box =
        oracle.selected.count(0) ? oracle.selected.at(0) : std::set<std::string>{};

    const Selection_Case cases[] = {
        {"nodes by tag", "node[amenity]", 'n', "amenity"},
        {"ways by tag", "way[highway]", 'w', "highway"},
        {"relations by tag", "relation[type]", 'r', "type"},
        {"nodes in a box", "node(BOX)", 'n', nullptr},
        {"ways in a box", "way(BOX)", 'w', nullptr},
        {"relations in a box", "relation(BOX)", 'r', nullptr},
    };
    for (const Selection_Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::string statement = c.statement;
      // Only the first "BOX" is replaced; each statement holds at most one.
      if (statement.find("BOX") != std::string::npos)
        statement.replace(statement.find("BOX"), 3, box);
      const auto run =
          run_request(*db->transaction, "retro(" + when(date) + "){" + statement + ";out meta;}");
      EXPECT_EQ(run.errors, std::vector<std::string>{});
      // Tag cases take their ids from the time-filtered state, box cases from the oracle.
      // meta_lines then keeps only the case's element kind.
      const std::set<std::string> chosen = c.key ? tagged(state, c.key) : in_box;
      const std::vector<std::string> expected =
          meta_lines(state, std::string(1, c.letter), &chosen);
      non_empty[c.what] += !expected.empty();
      EXPECT_EQ(printed_lines(run.printed, scratch), expected);
    }
  }
  // Every case selects something at some date; most at all but the
  // earliest.
  for (const auto& [what, dates] : non_empty) EXPECT_GE(dates, 1u) << what;
  // operator[] adds a key for each case that ran, so this checks that all six distinct case names
  // ran. It does not check that they found something.
  EXPECT_EQ(non_empty.size(), 6u);
}

TEST_F(Retro, nested_blocks_run_at_their_own_dates_and_the_outer_date_returns) {
  const std::vector<uint64_t> dates = chosen_dates();
  Osm_Data inner, outer, now;
  std::string file;
  // The three states need three calls. The shared file path is overwritten each time, but the
  // parsed states are kept.
  if (!state_at(dates[0], inner, file) || !state_at(dates[2], outer, file) ||
      !state_at(Timestamp::NOW, now, file))
    GTEST_SKIP() << "no osmium";
  // Nodes inside at the inner date, ways in the outer block after the inner
  // one ends, relations after both at the current date.
  const auto run = run_request(*db->transaction,
                               "retro(" + when(dates[2]) + "){retro(" + when(dates[0]) +
                                   "){node[amenity];out meta;}way[highway];out meta;}"
                                   "relation[type];out meta;");
  EXPECT_EQ(run.errors, std::vector<std::string>{});
  const auto amenity = tagged(inner, "amenity");
  const auto highway = tagged(outer, "highway");
  const auto type = tagged(now, "type");
  // Each block's expected lines come from the state of its own date. The three lists are merged
  // and sorted, because printed_lines sorts the output too.
  std::vector<std::string> expected = meta_lines(inner, "n", &amenity);
  for (const auto& line : meta_lines(outer, "w", &highway)) expected.push_back(line);
  for (const auto& line : meta_lines(now, "r", &type)) expected.push_back(line);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(printed_lines(run.printed, scratch), expected);
}

TEST_F(Retro, runs_once_per_loop_element_with_the_loop_set_readable) {
  const uint64_t date = chosen_dates()[0];
  Osm_Data then, now;
  std::string file;
  if (!state_at(date, then, file) || !state_at(Timestamp::NOW, now, file))
    GTEST_SKIP() << "no osmium";
  // Current ways of which no two share a node, so that each node is
  // printed by one turn of the loop only.
  std::set<uint64_t> used;
  std::vector<uint64_t> ways;
  for (const auto& way : now.ways) {
    // Collects at most six visible current ways. Once six are found, later ways are skipped.
    if (!way.visible || ways.size() == 6) continue;
    if (std::any_of(way.nds.begin(), way.nds.end(), [&](uint64_t n) { return used.count(n); }))
      continue;
    ways.push_back(way.id);
    used.insert(way.nds.begin(), way.nds.end());
  }
  ASSERT_EQ(ways.size(), 6u);
  std::string ids;
  for (uint64_t id : ways) ids += (ids.empty() ? "" : ",") + std::to_string(id);
  // Each turn binds one way to .w and walks it down at the earlier date. The way ids come from the
  // current state, and the nodes are printed in their versions of that date.
  const auto run = run_request(*db->transaction, "way(id:" + ids + ");foreach->.w{retro(" +
                                                     when(date) + "){.w > ;out meta;}}");
  EXPECT_EQ(run.errors, std::vector<std::string>{});
  std::set<std::string> members;
  for (uint64_t node : used) members.insert("n" + std::to_string(node));
  // The expected lines are the earlier date's visible versions of the nodes in the chosen ways'
  // current node lists.
  const std::vector<std::string> expected = meta_lines(then, "n", &members);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(printed_lines(run.printed, scratch), expected);
}

TEST_F(Retro, sets_made_inside_end_with_the_block) {
  const std::string date = when(chosen_dates()[0]);
  // Lists the contents of set a after the request, for comparison with the block's run below.
  const auto before = run_request(*db->transaction, "node[amenity]->.a;", {"a"});
  ASSERT_FALSE(before.sets.at("a").empty());
  // The block reads the outer "a", then writes an "a", a "b" and "_" of its
  // own; afterwards "a" is the outer one again and the others are gone.
  const auto run = run_request(
      *db->transaction,
      "node[amenity]->.a;retro(" + date + "){.a out ids;way[building]->.a;way[building]->.b;"
      "way[building];.a out ids;}",
      {"a", "b", "_"});
  EXPECT_EQ(run.errors, std::vector<std::string>{});
  // After the block, "a" is the outer set again, even though the block assigned a new "a".
  EXPECT_EQ(run.sets.at("a"), before.sets.at("a"));
  EXPECT_EQ(run.sets.at("b"), std::vector<std::string>{"no set"});
  EXPECT_EQ(run.sets.at("_"), std::vector<std::string>{"no set"});
  const std::string buildings_then =
      run_request(*db->transaction, "[date:" + date + "];way[building];out ids;").printed;
  EXPECT_FALSE(buildings_then.empty());
  // The first ".a out ids" inside the block prints the outer amenity nodes, computed before the
  // block. The second prints the buildings at the date, so the output is the two concatenated.
  EXPECT_EQ(run.printed,
            run_request(*db->transaction, "node[amenity];out ids;").printed + buildings_then);
}

struct Date_Case {
  const char* date;
  bool runs;
};

TEST_F(Retro, reads_its_date_from_text_and_skips_without_one) {
  const Date_Case cases[] = {
      {"\"2030-06-01T00:00:00Z\"", true},
      {"\"2030-06-01 00:00:00\"", true},    // a blank for "T", no "Z"
      {"\"2030x06y01z00:00:00\"", true},    // only the digits are read
      {"\"2030-06-01T00:00:0\"", false},    // 18 characters
      {"\"2030-06-01T0a:00:00Z\"", false},  // a letter where a digit belongs
      {"\"\"", false},
      {"\"yesterday\"", false},
      {"nope.u(t[\"x\"])", false},  // an aggregator over a set that does not exist
  };
  for (const Date_Case& c : cases) {
    SCOPED_TRACE(c.date);
    // "make ran;out" prints something only if the block body runs, so an empty output shows that
    // the block was skipped.
    const auto run = run_request(*db->transaction,
                                 std::string("retro(") + c.date + "){make ran;out;}", {"_"});
    EXPECT_EQ(run.errors, std::vector<std::string>{});
    // No date text in these cases raises an error; a date that cannot be read only skips the
    // block.
    EXPECT_EQ(run.printed.empty(), !c.runs) << run.printed;
    // Nothing escapes the block either way.
    EXPECT_EQ(run.sets.at("_"), std::vector<std::string>{"no set"});
  }
}

TEST(Retro_Forms, refuses_blocks_without_a_date_and_misplaced_children) {
  const struct {
    const char* xml;
    std::vector<std::string> errors;
  } cases[] = {
      // Each child before the date is refused.
      {R"(<retro><query type="node"><has-kv k="a"/></query><print/></retro>)",
       {"1: A Retro statement must have an Evaluator as first sub-statement.",
        "1: A Retro statement must have an Evaluator as first sub-statement."}},
      {R"(<retro/>)", {}},
      {R"(<retro><eval-geometry/><print/></retro>)",
       {"1: Evaluator for string expected, but element \"eval-geometry\" is an evaluator for "
        "geometry."}},
      {R"(<retro at="now"><eval-fixed v="2020-01-01T00:00:00Z"/></retro>)", {"attribute"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    const Prints prints = statement_prints(c.xml);
    // "attribute" is a marker, not an error text: it expects a single error that mentions the
    // attribute name "at".
    if (!c.errors.empty() && c.errors[0] == "attribute") {
      ASSERT_EQ(prints.errors.size(), 1u);
      EXPECT_NE(prints.errors[0].find("at"), std::string::npos) << prints.errors[0];
    } else {
      EXPECT_EQ(prints.errors, c.errors);
    }
  }
}

TEST(Retro_Forms, refuses_a_newer_criterion_directly_in_the_block) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  // The block is built directly rather than parsed, with eval-fixed first so it holds its date
  // before the other children are added.
  Retro_Statement retro(3, {}, settings);
  retro.add_statement(factory.create_statement("eval-fixed", 3, {{"v", "2020-01-01T00:00:00Z"}}),
                      "");
  Named_Statement newer("newer", 4);
  retro.add_statement(&newer, "");
  Named_Statement second("item", 5);
  retro.add_statement(&second, "");
  EXPECT_EQ(errors.static_errors,
            std::vector<std::string>{"3: \"newer\" can appear only inside \"query\" statements."});
}

TEST(Retro_Forms, prints_itself_in_each_notation) {
  Temp_Dir scratch;
  const struct {
    const char* xml;
    const char* compact;
    const char* pretty;
  } cases[] = {
      {"<retro>\n  <eval-fixed v=\"2015-06-01T00:00:00Z\"/>\n"
       "  <query type=\"node\">\n    <has-kv k=\"amenity\"/>\n  </query>\n"
       "  <print mode=\"meta\"/>\n</retro>\n",
       "retro(\"2015-06-01T00:00:00Z\"){node[\"amenity\"];out meta;}",
       "retro (\"2015-06-01T00:00:00Z\")\n{\n  node[\"amenity\"];\n  out meta;\n}"},
      {"<retro>\n  <eval-fixed v=\"2015-06-01T00:00:00Z\"/>\n</retro>\n",
       "retro(\"2015-06-01T00:00:00Z\"){}", "retro (\"2015-06-01T00:00:00Z\")\n{\n}"},
      {"<retro><eval-fixed v=\"&lt;&amp;&quot;\"/>"
       "<retro><eval-fixed v=\"2015-06-01T00:00:00Z\"/><print/></retro></retro>",
       "retro(\"<&\\\"\"){retro(\"2015-06-01T00:00:00Z\"){out;}}",
       "retro (\"<&\\\"\")\n{\n  retro (\"2015-06-01T00:00:00Z\")\n  {\n    out;\n  }\n}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    const Prints prints = statement_prints(c.xml);
    EXPECT_EQ(prints.errors, std::vector<std::string>{});
    EXPECT_EQ(prints.compact, c.compact);
    EXPECT_EQ(prints.pretty, c.pretty);
    // Checks that each printed form reads back.
    expect_prints_read_back(prints);
    const std::string file = scratch.file("dump.xml");
    std::ofstream(file) << prints.xml;
    // xmllint --noout returns 0 only for well-formed XML. In the third case the escaped characters
    // of the date value must survive the XML print.
    EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0) << prints.xml;
  }
}

}  // namespace
