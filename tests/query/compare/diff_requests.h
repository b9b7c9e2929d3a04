#ifndef TESSEL_TESTS_QUERY_COMPARE_DIFF_REQUESTS_H
#define TESSEL_TESTS_QUERY_COMPARE_DIFF_REQUESTS_H

// Running whole requests on a database and keeping what they print, and
// asking the python oracle whether difference output is right.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "storage/transaction.h"
#include "tests/query/command_output.h"
#include "tests/query/recording_error_output.h"
#include "tests/storage/temp_dir.h"

namespace compare_test {

struct Printed {
  std::string output;
  std::string errors;  // every error of any kind, one per line
};

inline Printed run_request(Transaction& transaction, const std::string& request) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  Printed printed;
  testing::internal::CaptureStdout();
  if (parse_and_validate(factory, settings, request, &errors, parser_execute) &&
      get_statement_stack().size() == 1) {
    Resource_Manager rman(transaction, &settings, nullptr, &errors);
    get_statement_stack().front()->execute(rman);
  }
  printed.output = testing::internal::GetCapturedStdout();
  for (const auto* list : {&errors.parse_errors, &errors.static_errors, &errors.runtime_errors})
    for (const std::string& e : *list) printed.errors += e + "\n";
  return printed;
}

// One difference request of the oracle's table.
struct Diff_Case {
  std::string from, to;  // dates as "2020-08-03T08:01:30Z"
  bool adiff;
  std::string select_json;  // ["node", s, w, n, e] or ["way", key] ...
  std::string statement;    // the selection in the query language
  bool bounds;              // whether ways print their box, checked too
};

inline std::string request_of(const Diff_Case& c) {
  return std::string("[out:xml][") + (c.adiff ? "adiff" : "diff") + ":\"" + c.from + "\",\"" +
         c.to + "\"];" + c.statement + (c.bounds ? "out meta bb;" : "out meta;");
}

// Runs every case and hands the printed output to the oracle; its lines
// of disagreement, or "skip ..." when osmium is missing.
inline std::string check_with_oracle(Transaction& transaction, const std::string& history_file,
                                     const std::vector<Diff_Case>& cases) {
  Temp_Dir temp;
  {
    std::ofstream table(temp.file("cases.jsonl"));
    for (size_t n = 0; n < cases.size(); ++n) {
      const Diff_Case& c = cases[n];
      const Printed printed = run_request(transaction, request_of(c));
      EXPECT_EQ(printed.errors, "") << request_of(c);
      std::ofstream(temp.file("case_" + std::to_string(n) + ".xml")) << printed.output;
      table << "{\"n\": " << n << ", \"from\": \"" << c.from << "\", \"to\": \"" << c.to
            << "\", \"adiff\": " << (c.adiff ? "true" : "false")
            << ", \"select\": " << c.select_json
            << ", \"bounds\": " << (c.bounds ? "true" : "false") << "}\n";
    }
  }
  return command_output(std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
                        "/tests/query/compare/diff_oracle.py " + history_file + " " +
                        temp.file("cases.jsonl") + " " + temp.file(""));
}

}  // namespace compare_test

#endif
