// At past dates on a history database, id queries and id clauses select
// what osmium's getid selects from osmium's time filter for that date.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "elements/set.h"
#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"
#include "tests/elements/history_database.h"
#include "tests/query/sets/block_fixture.h"

namespace {

using Selection = std::set<std::string>;

class Past_Date_Id_Query : public testing::Test {
 protected:
  // The database is built once for the whole suite and shared by every test in it, so tests must
  // not change it.
  static void SetUpTestSuite() { db = new History_Database(); }
  static void TearDownTestSuite() { delete db; }

  // Current and historic elements of the result, by id.
  Selection select(const std::string& request, uint64_t date) {
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    EXPECT_TRUE(parse_and_validate(factory, settings, request, &errors, parser_execute))
        << request;
    Resource_Manager rman(*db->transaction, nullptr, nullptr, &errors);
    rman.set_desired_timestamp(date);
    for (Statement* statement : get_statement_stack()) statement->execute(rman);
    // Comparing with an empty vector makes a failure print every runtime error the request raised.
    EXPECT_EQ(errors.runtime_errors, std::vector<std::string>{}) << request;
    Selection result;
    for (std::string text : texts(rman.get_set("_"))) {
      // Historic elements are named with a leading 'a' and a suffix from the '@' on. Cutting both
      // gives the same "n3"-style name that osmium's output uses, so current and historic versions
      // compare alike.
      if (text[0] == 'a') text = text.substr(1, text.find('@') - 1);
      result.insert(text);
    }
    return result;
  }

  // The visible elements osmium getid finds among these ids in the state
  // that osmium's time filter gives for the date.
  static Selection osmium_getid(uint64_t date, char type, const std::vector<uint64_t>& ids) {
    std::string state;
    if (!db->osmium_time_filter(date, state)) return {"failed"};
    const std::string id_file = db->dir.file("ids.txt");
    {
      // The inner block closes the stream, so the id file is flushed before osmium reads it.
      std::ofstream out(id_file);
      for (uint64_t id : ids) out << type << id << "\n";
    }
    const std::string found = db->dir.file("found.opl");
    const std::string command = "osmium getid -f opl --overwrite -o " + found + " -i " +
                                id_file + " " + state + " >/dev/null 2>&1";
    // std::system returns a wait status in which an exit code is multiplied by 256. Exit 1 gives
    // 256 and is accepted; exit 2 gives 512 and counts as a failure.
    if (std::system(command.c_str()) > 256 * 1) return {"failed"};  // 1: some ids missing
    Selection result;
    std::ifstream in(found);
    std::string line;
    // Each OPL line starts with the type letter and id, such as "n12". A deleted version carries
    // the " dD " field and is skipped, so only visible elements count.
    while (std::getline(in, line))
      if (!line.empty() && line.find(" dD ") == std::string::npos)
        result.insert(line.substr(0, line.find(' ')));
    return result;
  }


  static History_Database* db;
};

History_Database* Past_Date_Id_Query::db = nullptr;

template <typename Versions>
std::vector<uint64_t> all_ids(const Versions& versions) {
  // Versions list an id once per version, so the set removes duplicates and sorts the ids.
  const std::set<uint64_t> ids = [&versions] {
    std::set<uint64_t> result;
    for (const auto& v : versions) result.insert(v.id);
    return result;
  }();
  return std::vector<uint64_t>(ids.begin(), ids.end());
}

std::string xml_refs(const char* type, const std::vector<uint64_t>& ids) {
  // The first id goes into "ref" and later ones into "ref_1", "ref_2", and so on. For node ids {5,
  // 7, 9} this gives <id-query type="node" ref="5" ref_1="7" ref_2="9"/>.
  std::string result = std::string("<id-query type=\"") + type + "\"";
  for (size_t i = 0; i < ids.size(); ++i)
    result += (i == 0 ? std::string(" ref") : " ref_" + std::to_string(i)) + "=\"" +
              std::to_string(ids[i]) + "\"";
  return result + "/>";
}

std::string compact_list(const char* type, const std::vector<uint64_t>& ids) {
  // For node ids {5, 7, 9} this gives "node(id:5,7,9);".
  std::string result = std::string(type) + "(id:";
  for (size_t i = 0; i < ids.size(); ++i) result += (i ? "," : "") + std::to_string(ids[i]);
  return result + ");";
}

TEST_F(Past_Date_Id_Query, equals_getid_on_the_time_filtered_state) {
  if (!History_Database::osmium_usable()) GTEST_SKIP() << "no osmium";
  struct Kind {
    char letter;
    const char* type;
    std::vector<uint64_t> ids;
  };
  const Kind kinds[] = {
      {'n', "node", all_ids(db->input.nodes)},
      {'w', "way", all_ids(db->input.ways)},
      {'r', "relation", all_ids(db->input.relations)},
  };
  const std::vector<uint64_t> dates = db->version_dates();
  ASSERT_GE(dates.size(), 3u);
  // With nine dates these come from indices 3, 4 and 8: the first and last are passed through
  // second_before, and the middle one is used as is.
  std::vector<uint64_t> chosen = {History_Database::second_before(dates[dates.size() / 3]),
                                  dates[dates.size() / 2],
                                  History_Database::second_before(dates.back())};
  // While an element is deleted, and just before it came back.
  std::set<uint64_t> deletions;
  for (const auto& v : db->input.nodes)
    if (!v.visible) deletions.insert(v.timestamp);
  for (const auto& v : db->input.ways)
    if (!v.visible) deletions.insert(v.timestamp);
  // The deletions are visited in ascending order, and at most three are added, because the loop
  // stops once six dates are chosen.
  for (uint64_t date : deletions) {
    chosen.push_back(date);
    if (chosen.size() >= 6) break;
  }
  size_t selected = 0;
  for (uint64_t date : chosen) {
    for (const Kind& kind : kinds) {
      const Selection expected = osmium_getid(date, kind.letter, kind.ids);
      ASSERT_EQ(expected.count("failed"), 0u);
      const std::string when = " at " + Timestamp(date).str();
      EXPECT_EQ(select(xml_refs(kind.type, kind.ids), date), expected) << kind.type << when;
      // As a clause of a query, with a tag filter that every element passes.
      const std::string clause = std::string("<query type=\"") + kind.type + "\">" +
                                 xml_refs(kind.type, kind.ids) +
                                 "<has-kv k=\"no such key\" modv=\"not\"/></query>";
      EXPECT_EQ(select(clause, date), expected) << "clause " << kind.type << when;
      EXPECT_EQ(select(compact_list(kind.type, kind.ids), date), expected)
          << "compact " << kind.type << when;
      selected += expected.size();
    }
  }
  // Without this check, a run where every date selects nothing would pass vacuously.
  EXPECT_GT(selected, 30u);
}

}  // namespace
