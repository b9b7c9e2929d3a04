/*
 * Runs requests for the spatial tests and collects what the python oracle says they should select.
 * select parses a request, runs it only when parsing gave one statement with no parse or static
 * errors, and turns its result set "_" into letter ids; errors of all kinds are returned as text.
 * ask_oracle writes one JSON case per line to a temporary file, runs spatial_oracle.py on the
 * extract and that file, and splits its lines into per-case sure and borderline selections. Both
 * use letter_id, so their sets compare directly.
 */
#ifndef TESSEL_TESTS_QUERY_SPATIAL_SPATIAL_REQUESTS_H
#define TESSEL_TESTS_QUERY_SPATIAL_SPATIAL_REQUESTS_H

// Running requests on a database for the spatial tests, and asking the
// python oracle what they should select.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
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
#include "storage/transaction.h"
#include "tests/query/command_output.h"
#include "tests/query/recording_error_output.h"
#include "tests/storage/temp_dir.h"

namespace spatial_test {

using Selection = std::set<std::string>;  // "n123", "w45", "r6"

// letter_id('w', 45) gives "w45".
inline std::string letter_id(char type, uint64_t id) {
  return std::string(1, type) + std::to_string(id);
}

// The request's result set "_"; every error of any kind goes to
// errors_text, one per line.
inline Selection select(Transaction& transaction, const std::string& request,
                        std::string& errors_text) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  Selection result;
  // The run's printed output is captured and discarded; the capture is ended outside the if, so it
  // also ends when nothing ran.
  testing::internal::CaptureStdout();
  parse_and_validate(factory, settings, request, &errors, parser_execute);
  if (get_statement_stack().size() == 1 && errors.parse_errors.empty() &&
      errors.static_errors.empty()) {
    Resource_Manager rman(transaction, &settings, nullptr, &errors);
    get_statement_stack().front()->execute(rman);
    if (const Set* set = rman.get_set("_")) {
      for (const auto& entry : set->nodes)
        for (const auto& node : entry.second) result.insert(letter_id('n', node.id.value));
      for (const auto& entry : set->ways)
        for (const auto& way : entry.second) result.insert(letter_id('w', way.id.value));
      for (const auto& entry : set->relations)
        for (const auto& rel : entry.second) result.insert(letter_id('r', rel.id.value));
    }
  }
  testing::internal::GetCapturedStdout();
  // Parse errors come first, then static, then runtime, one per line.
  for (const auto* list : {&errors.parse_errors, &errors.static_errors, &errors.runtime_errors})
    for (const std::string& e : *list) errors_text += e + "\n";
  return result;
}

// The oracle's answer per case: what is selected, and what lies so close
// to a radius that either answer is right.
struct Oracle_Answer {
  std::string failure;
  std::map<size_t, Selection> selected;
  std::map<size_t, Selection> either;
};

inline Oracle_Answer ask_oracle(const std::string& osm_file, const std::vector<std::string>& cases) {
  Temp_Dir temp;
  const std::string cases_file = temp.file("cases.jsonl");
  {
    std::ofstream out(cases_file);
    for (const std::string& c : cases) out << c << "\n";
  }
  Oracle_Answer answer;
  const std::string output =
      command_output(std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
          "/tests/query/spatial/spatial_oracle.py " + osm_file + " " + cases_file);
  if (output.rfind("failed", 0) == 0) {
    answer.failure = output;
    return answer;
  }
  std::istringstream lines(output);
  std::string line;
  // Each line reads "number type id" or "number ? type id": "3 ? w 45" puts "w45" into either[3].
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    size_t number;
    std::string type;
    uint64_t id;
    fields >> number >> type;
    const bool either = type == "?";
    if (either) fields >> type;
    fields >> id;
    (either ? answer.either : answer.selected)[number].insert(letter_id(type[0], id));
  }
  return answer;
}

}  // namespace spatial_test

#endif
