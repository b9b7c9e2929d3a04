#ifndef TESSEL_TESTS_QUERY_RECURSE_RECURSE_CASE_RUNNER_H
#define TESSEL_TESTS_QUERY_RECURSE_RECURSE_CASE_RUNNER_H

// Runs requests on a database and gives the ids of the result set, and the
// outside reference for the same cases.

#include <cstdio>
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
  EXPECT_TRUE(errors.runtime_errors.empty()) << request;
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

}  // namespace recurse_test

#endif
