// Changed, newer and user requests on generated history databases select
// what pyosmium finds in the history file: for a table of windows, dates
// and users, as statements and as clauses of queries, for each element
// type, alone and beside other clauses, now and at a past date.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "elements/set.h"
#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "tests/elements/history_database.h"
#include "tests/query/command_output.h"
#include "tests/query/recording_error_output.h"
#include "testing/db_builder/packed_dates.h"

namespace {

constexpr uint64_t NOW = Timestamp::NOW;

std::string iso(uint64_t date) { return Timestamp(date).str(); }

// Seconds since 1970, as the outside reader counts.
std::string seconds(uint64_t date) {
  return std::to_string(tessel::db_builder::epoch_seconds(date));
}

std::string when(uint64_t date) { return date == NOW ? "now" : seconds(date); }

// Current and historic elements of a set as "n1", "w2", "r3".
std::set<std::string> ids_of(const Set& set) {
  std::set<std::string> result;
  auto add = [&result](char kind, const auto& map) {
    for (const auto& entry : map)
      for (const auto& element : entry.second)
        result.insert(kind + std::to_string(uint64_t(element.id.value)));
  };
  add('n', set.nodes);
  add('n', set.attic_nodes);
  add('w', set.ways);
  add('w', set.attic_ways);
  add('r', set.relations);
  add('r', set.attic_relations);
  return result;
}

std::set<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::set<std::string> words;
  for (std::string word; in >> word;) words.insert(word);
  return words;
}

struct Case {
  std::string request;   // a compact request or an XML body
  uint64_t date;         // the request's date
  std::string question;  // for the oracle, after the date
};

std::set<std::string> run(const Built_Database& db, const Case& c) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  const std::string text =
      c.request[0] == '<' ? "<osm-script>" + c.request + "</osm-script>" : c.request;
  EXPECT_TRUE(parse_and_validate(factory, settings, text, &errors, parser_execute));
  EXPECT_EQ(errors.static_errors, std::vector<std::string>{});
  Resource_Manager rman(*db.transaction, nullptr, nullptr, &errors);
  rman.set_desired_timestamp(c.date);
  for (Statement* statement : get_statement_stack()) statement->execute(rman);
  EXPECT_EQ(errors.runtime_errors, std::vector<std::string>{});
  const Set* result = rman.get_set("_");
  return result ? ids_of(*result) : std::set<std::string>{};
}

// One answer line per case, from one run of the oracle over the database's
// history file.
std::vector<std::string> oracle(const Built_Database& db, const std::vector<Case>& cases) {
  const std::string questions = db.dir.file("questions.txt");
  {
    std::ofstream out(questions);
    for (const Case& c : cases) out << when(c.date) << " " << c.question << "\n";
  }
  const std::string output =
      command_output(std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
                     "/tests/query/edits/edit_oracle.py " + db.osm_file + " < " + questions);
  std::vector<std::string> answers;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) answers.push_back(line);
  return answers;
}

class Edit_History : public testing::TestWithParam<std::pair<uint64_t, uint64_t>> {};

TEST_P(Edit_History, selections_equal_the_outside_reading_of_the_history_file) {
  const History_Database db(GetParam().first, GetParam().second);
  // Ways and relations have far fewer versions than nodes: their dates
  // are spread over their own versions, the nodes' over all.
  std::set<uint64_t> distinct;
  for (const auto& v : db.input.ways) distinct.insert(v.timestamp);
  for (const auto& v : db.input.relations) distinct.insert(v.timestamp);
  const std::vector<uint64_t> way_dates(distinct.begin(), distinct.end());
  const std::vector<uint64_t> all_dates = db.version_dates();
  ASSERT_GE(way_dates.size(), 5u);
  auto at = [](const std::vector<uint64_t>& dates, double fraction) {
    return dates[size_t(fraction * (dates.size() - 1))];
  };
  const std::string relation_user = std::to_string(db.input.relations.back().user_id);
  const uint64_t A = at(way_dates, 0.2), B = at(way_dates, 0.5), C = at(way_dates, 0.8),
                 T = at(way_dates, 0.6), D = at(way_dates, 0.7);
  const uint64_t node_A = at(all_dates, 0.2), node_B = at(all_dates, 0.5),
                 node_T = at(all_dates, 0.6);
  const std::string node_newer = "(newer:\"" + iso(node_T) + "\")";
  // The second before a version: the window ends just short of it.
  const uint64_t just_before_C = History_Database::second_before(C);
  auto window = [](uint64_t since, uint64_t until) {
    return "(changed:\"" + iso(since) + "\",\"" + iso(until) + "\")";
  };
  auto changed = [](uint64_t since, uint64_t until) {
    return "changed:" + seconds(since) + "," + seconds(until);
  };
  const std::string newer = "(newer:\"" + iso(T) + "\")";

  const std::vector<Case> cases = {
      {"node" + window(node_A, node_B) + ";", NOW, "node " + changed(node_A, node_B)},
      {"way" + window(A, B) + ";", NOW, "way " + changed(A, B)},
      {"relation" + window(A, C) + ";", NOW, "relation " + changed(A, C)},
      {"nwr" + window(A, just_before_C) + ";", NOW, "nwr " + changed(A, just_before_C)},
      {"nwr" + window(A, B) + ";", D, "nwr " + changed(A, B)},
      {"way[name]" + window(A, C) + ";", D, "way key:name " + changed(A, C)},
      {"node(changed:\"" + iso(node_B) + "\");", NOW,
       "node changed:" + seconds(node_B) + "," + seconds(all_dates.back())},
      {"nwr(changed:\"" + iso(T) + "\");", A, "nwr " + changed(A, T)},
      {"way(changed:\"init\",\"" + iso(A) + "\");", D, "way changed:-," + seconds(A)},
      {"<changed since=\"" + iso(A) + "\" until=\"" + iso(C) + "\"/>", NOW, "nwr " + changed(A, C)},
      {"<changed since=\"" + iso(A) + "\" until=\"" + iso(C) + "\"/>", B, "nwr " + changed(A, C)},
      {"node[amenity]" + node_newer + ";", NOW, "node key:amenity newer:" + seconds(node_T)},
      {"way[highway]" + newer + ";", D, "way key:highway newer:" + seconds(T)},
      {"relation[type]" + newer + ";", NOW, "relation key:type newer:" + seconds(T)},
      {"nwr[name]" + newer + ";", NOW, "nwr key:name newer:" + seconds(T)},
      {"way" + newer + window(A, C) + ";", NOW, "way newer:" + seconds(T) + " " + changed(A, C)},
      {"node(uid:3);", NOW, "node uid:3"},
      {"way(uid:3,5);", D, "way uid:3,5"},
      {"relation(uid:" + relation_user + ");", NOW, "relation uid:" + relation_user},
      {"node(user:\"mapper_4\");", B, "node user:mapper_4"},
      {"nwr(user:\"mapper_1\",\"mapper_2\")" + newer + ";", NOW,
       "nwr user:mapper_1|mapper_2 newer:" + seconds(T)},
      {"way[name](user:\"mapper_9\");", NOW, "way key:name user:mapper_9"},
      {"node(user:\"nobody\");", NOW, "node user:nobody"},
      {"<user uid=\"6\"/>", NOW, "nwr uid:6"},
      {"<user uid=\"6\"/>", D, "nwr uid:6"},
      {"<user type=\"way\" name=\"mapper_2\" name_1=\"mapper_8\"/>", NOW,
       "way user:mapper_2|mapper_8"},
      {"<user type=\"area\" uid=\"6\"/>", NOW, "way uid:0"},
  };
  const std::vector<std::string> answers = oracle(db, cases);
  ASSERT_EQ(answers.size(), cases.size()) << "pyosmium not usable";
  std::vector<std::string> empty;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].request + " at " + iso(cases[i].date));
    const std::set<std::string> expected = words_of(answers[i]);
    EXPECT_EQ(run(db, cases[i]), expected);
    if (expected.empty()) empty.push_back(cases[i].request);
  }
  // Guards the table: real selections, not agreement on nothing.
  EXPECT_EQ(empty, (std::vector<std::string>{"node(user:\"nobody\");",
                                              "<user type=\"area\" uid=\"6\"/>"}));
}

// The small history of the sample town and a longer one.
INSTANTIATE_TEST_SUITE_P(Histories, Edit_History,
                         testing::Values(std::make_pair(600, 5), std::make_pair(16000, 11)));

}  // namespace

namespace {

// Nodes that move under ways and relations which keep their versions: the
// change log lists those ways and relations too, at every second of the
// history file.
TEST(Edit_History_Moves, changed_selects_what_moved_nodes_change) {
  Built_Database db;
  const std::string file = db.dir.file("moving.osh");
  const std::string command = std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
                              "/tests/elements/moving_nodes.py " + file + " 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << "pyosmium not usable";
  db.build_from_file(file);

  std::set<uint64_t> dates;
  for (const auto& v : db.input.nodes) dates.insert(v.timestamp);
  std::vector<Case> cases;
  std::vector<std::set<std::string>> versioned;  // ways and relations with a version in the window
  uint64_t since = History_Database::second_before(*dates.begin());
  for (uint64_t until : dates) {
    const std::string window = "(changed:\"" + iso(since) + "\",\"" + iso(until) + "\")";
    cases.push_back({"nwr" + window + ";", NOW, "nwr changed:" + seconds(since) + "," + seconds(until)});
    std::set<std::string> ids;
    for (const auto& v : db.input.ways)
      if (v.timestamp > since && v.timestamp <= until) ids.insert("w" + std::to_string(v.id));
    for (const auto& v : db.input.relations)
      if (v.timestamp > since && v.timestamp <= until) ids.insert("r" + std::to_string(v.id));
    versioned.push_back(ids);
    since = until;
  }
  const std::vector<std::string> answers = oracle(db, cases);
  ASSERT_EQ(answers.size(), cases.size()) << "pyosmium not usable";
  size_t moved_only = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].request);
    const std::set<std::string> expected = words_of(answers[i]);
    EXPECT_EQ(run(db, cases[i]), expected);
    for (const std::string& id : expected)
      moved_only += id[0] != 'n' && !versioned[i].count(id);
  }
  // Guards the fixture: ways and relations changed without a version of
  // their own.
  EXPECT_GE(moved_only, 5u);
}

}  // namespace
