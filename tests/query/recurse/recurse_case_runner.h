#ifndef TESSEL_TESTS_QUERY_RECURSE_RECURSE_CASE_RUNNER_H
#define TESSEL_TESTS_QUERY_RECURSE_RECURSE_CASE_RUNNER_H

// Runs requests on a database and gives the ids of the result set, and the
// outside reference for the same cases.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elements/set.h"
#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "storage/timestamp.h"
#include "storage/transaction.h"
#include "tests/query/recording_error_output.h"
#include "tests/storage/temp_dir.h"

namespace recurse_test {

// Selected ids by type letter: "n123", "w45", "r6".
using Selection = std::set<std::string>;

inline std::string letter_id(char type, uint64_t id) {
  return std::string(1, type) + std::to_string(id);
}

inline Selection selection_of(const Set& set) {
  Selection result;
  for (const auto& entry : set.nodes)
    for (const auto& e : entry.second) result.insert(letter_id('n', e.id.value));
  for (const auto& entry : set.attic_nodes)
    for (const auto& e : entry.second) result.insert(letter_id('n', e.id.value));
  for (const auto& entry : set.ways)
    for (const auto& e : entry.second) result.insert(letter_id('w', e.id.value));
  for (const auto& entry : set.attic_ways)
    for (const auto& e : entry.second) result.insert(letter_id('w', e.id.value));
  for (const auto& entry : set.relations)
    for (const auto& e : entry.second) result.insert(letter_id('r', e.id.value));
  for (const auto& entry : set.attic_relations)
    for (const auto& e : entry.second) result.insert(letter_id('r', e.id.value));
  return result;
}

// The request printed back in a dump notation.
inline std::string dump_request(const std::string& request, Debug_Level notation) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  testing::internal::CaptureStdout();
  parse_and_validate(factory, settings, request, &errors, notation);
  return testing::internal::GetCapturedStdout();
}

// Runs the request and prints it back; a failed parse fails the test.
inline Selection run_request(Transaction& transaction, const std::string& request,
                              uint64_t date = Timestamp::NOW) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  EXPECT_TRUE(parse_and_validate(factory, settings, request, &errors, parser_execute)) << request;
  EXPECT_EQ(errors.static_errors, std::vector<std::string>()) << request;
  EXPECT_EQ(errors.parse_errors, std::vector<std::string>()) << request;
  Resource_Manager rman(transaction, nullptr, nullptr, &errors);
  if (date != Timestamp::NOW) rman.set_desired_timestamp(date);
  for (Statement* statement : get_statement_stack()) statement->execute(rman);
  EXPECT_EQ(errors.runtime_errors, std::vector<std::string>()) << request;
  const Set* set = rman.get_set("_");
  return set ? selection_of(*set) : Selection();
}

inline std::string run_command(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "failed: " + command;
  char buffer[4096];
  size_t read;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  if (pclose(pipe) != 0) output = "failed: " + command + "\n" + output;
  return output;
}

struct Reference {
  std::map<size_t, Selection> selections;
  std::map<size_t, size_t> start_sizes;
};

// The reference script's answers for the JSON cases, one a line.
inline Reference reference_selections(const std::string& osm_file,
                                      const std::vector<std::string>& cases,
                                      const std::string& date = "") {
  Temp_Dir temp;
  const std::string cases_file = temp.file("cases.jsonl");
  {
    std::ofstream out(cases_file);
    for (const std::string& c : cases) out << c << "\n";
  }
  const std::string output =
      run_command(std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
                  "/tests/query/recurse/recurse_reference.py " + osm_file + " " + cases_file +
                  (date.empty() ? "" : " " + date));
  Reference reference;
  EXPECT_EQ(output.rfind("failed", 0), std::string::npos) << output;
  std::istringstream lines(output);
  size_t number;
  std::string kind;
  uint64_t id;
  while (lines >> number >> kind >> id) {
    if (kind == "start")
      reference.start_sizes[number] = id;
    else
      reference.selections[number].insert(letter_id(kind[0], id));
  }
  return reference;
}

inline bool osmium_usable() { return std::system("command -v osmium >/dev/null 2>&1") == 0; }

// The elements that an osmium tool ("getid -r", "getparents", ...) writes
// for the ids of `ids` from `input`.
inline Selection osmium_selection(const std::string& tool, const std::string& input,
                                  const Selection& ids) {
  if (ids.empty()) return {};
  Temp_Dir temp;
  const std::string id_file = temp.file("ids.txt");
  const std::string out_file = temp.file("out.opl");
  {
    std::ofstream out(id_file);
    for (const std::string& id : ids) out << id << "\n";
  }
  // getid answers 1 when a referenced element is missing from an extract.
  run_command("osmium " + tool + " -O -f opl -o " + out_file + " -i " + id_file + " " + input +
              " 2>/dev/null; true");
  Selection result;
  std::ifstream in(out_file);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) result.insert(line.substr(0, line.find(' ')));
  return result;
}

// The ids of one element type ('n', 'w' or 'r').
inline Selection of_type(const Selection& selection, char type) {
  Selection result;
  for (const std::string& id : selection)
    if (id[0] == type) result.insert(id);
  return result;
}

inline Selection united(Selection lhs, const Selection& rhs) {
  lhs.insert(rhs.begin(), rhs.end());
  return lhs;
}

// Upwards as the statements define it, from osmium's one-level parents:
// the ways of the nodes, the relations of the nodes and of the ways (given
// and found), but no parents of the given relations; with `closure` also
// the given relations and every relation above them.
inline Selection osmium_up(const std::string& input, const Selection& start, bool closure) {
  const Selection first =
      osmium_selection("getparents", input, united(of_type(start, 'n'), of_type(start, 'w')));
  const Selection ways = of_type(first, 'w');
  Selection relations = united(of_type(first, 'r'),
                               of_type(osmium_selection("getparents", input, ways), 'r'));
  if (closure) {
    relations = united(relations, of_type(start, 'r'));
    while (true) {
      const Selection grown = united(relations, osmium_selection("getparents", input, relations));
      if (grown == relations) break;
      relations = grown;
    }
  }
  return united(ways, relations);
}

// Downwards with every relation below: the given relations stay, the given
// ways and nodes only where something reaches them again.
inline Selection osmium_down_closure(const std::string& input, const Selection& start) {
  Selection result = osmium_selection("getid -r", input, start);
  for (const std::string& id : start)
    if (id[0] != 'r') result.erase(id);
  return result;
}

}  // namespace recurse_test

#endif
