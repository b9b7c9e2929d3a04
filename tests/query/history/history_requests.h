#ifndef TESSEL_TESTS_QUERY_HISTORY_HISTORY_REQUESTS_H
#define TESSEL_TESTS_QUERY_HISTORY_HISTORY_REQUESTS_H

// Runs whole requests on a database: what they print, their errors, and
// the content of named sets afterwards.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "elements/set.h"
#include "language/request_parser.h"
#include "query/osm_script_statement.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "storage/transaction.h"
#include "tests/query/recording_error_output.h"

namespace history_test {

struct Request_Run {
  std::string printed;
  std::vector<std::string> errors;  // parse, static and runtime errors
  std::map<std::string, std::vector<std::string>> sets;
};

// A derived element as "type id k=v k=v".
inline std::string derived_text(const Derived_Structure& element) {
  std::string result = element.name + " " + std::to_string(element.id.value);
  for (const auto& [key, value] : element.tags) result += " " + key + "=" + value;
  return result;
}

// The set's elements: "n12", "w3", "r1" (current or historic) and derived
// texts; "no set" when the name is unknown.
inline std::vector<std::string> set_texts(const Set* set) {
  if (!set) return {"no set"};
  std::vector<std::string> result;
  auto add = [&result](char letter, const auto& map) {
    for (const auto& entry : map)
      for (const auto& element : entry.second)
        result.push_back(letter + std::to_string(element.id.value));
  };
  add('n', set->nodes);
  add('n', set->attic_nodes);
  add('w', set->ways);
  add('w', set->attic_ways);
  add('r', set->relations);
  add('r', set->attic_relations);
  for (const auto& entry : set->deriveds)
    for (const Derived_Structure& element : entry.second) result.push_back(derived_text(element));
  return result;
}

// The request runs only when it parses without errors, at its own date.
inline Request_Run run_request(Transaction& transaction, const std::string& request,
                               const std::vector<std::string>& names = {}) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  Request_Run result;
  testing::internal::CaptureStdout();
  if (parse_and_validate(factory, settings, request, &errors, parser_execute) &&
      errors.static_errors.empty()) {
    Resource_Manager rman(transaction, &settings, nullptr, &errors);
    // The request's own date, as the query program sets it.
    for (Statement* statement : get_statement_stack())
      if (auto* root = dynamic_cast<Osm_Script_Statement*>(statement))
        if (root->get_desired_timestamp() != 0)
          rman.set_desired_timestamp(root->get_desired_timestamp());
    for (Statement* statement : get_statement_stack()) statement->execute(rman);
    for (const std::string& name : names) result.sets[name] = set_texts(rman.get_set(name));
  }
  result.printed = testing::internal::GetCapturedStdout();
  for (const auto* list : {&errors.parse_errors, &errors.static_errors, &errors.runtime_errors})
    result.errors.insert(result.errors.end(), list->begin(), list->end());
  return result;
}

// What the request prints; any error it meets fails the test.
inline std::string printed_by(Transaction& transaction, const std::string& request) {
  const Request_Run run = run_request(transaction, request);
  EXPECT_EQ(run.errors, std::vector<std::string>{}) << request;
  return run.printed;
}

}  // namespace history_test

#endif
