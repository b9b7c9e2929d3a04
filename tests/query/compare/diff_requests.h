#ifndef TESSEL_TESTS_QUERY_COMPARE_DIFF_REQUESTS_H
#define TESSEL_TESTS_QUERY_COMPARE_DIFF_REQUESTS_H

// Asking the python oracle whether what difference requests print is
// right.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "storage/transaction.h"
#include "tests/query/command_output.h"
#include "tests/query/history/history_requests.h"
#include "tests/storage/temp_dir.h"

namespace compare_test {

// One difference request of the oracle's table.
struct Diff_Case {
  std::string from, to;  // dates as "2020-08-03T08:01:30Z"
  bool adiff;
  std::string select_json;  // ["node", s, w, n, e] or ["way", key] ...
  std::string statement;    // the selection in the query language
  bool bounds;              // whether ways print their box, checked too
  bool geometry = false;    // whether both sides print their positions, checked too
};

// A selection of the table, for the oracle and in the query language.
struct Diff_Selection {
  std::string json;  // ["node", s, w, n, e] or ["way", key] ...
  std::string statement;
};

// Each pair of dates with each selection, as difference and as augmented
// difference; `bounds` and `geometry` as in Diff_Case.
inline std::vector<Diff_Case> table_of(
    const std::vector<std::pair<std::string, std::string>>& dates,
    const std::vector<Diff_Selection>& selections, bool bounds = false, bool geometry = false) {
  std::vector<Diff_Case> cases;
  for (const auto& [from, to] : dates)
    for (const Diff_Selection& selection : selections)
      for (bool adiff : {false, true})
        cases.push_back({from, to, adiff, selection.json, selection.statement, bounds, geometry});
  return cases;
}

inline std::string request_of(const Diff_Case& c) {
  return std::string("[out:xml][") + (c.adiff ? "adiff" : "diff") + ":\"" + c.from + "\",\"" +
         c.to + "\"];" + c.statement +
         (c.geometry ? "out meta geom;" : c.bounds ? "out meta bb;" : "out meta;");
}

// Runs every case and hands the printed output to the oracle; its lines
// of disagreement, or that osmium is missing.
inline std::string check_with_oracle(Transaction& transaction, const std::string& history_file,
                                     const std::vector<Diff_Case>& cases) {
  Temp_Dir temp;
  {
    std::ofstream table(temp.file("cases.jsonl"));
    for (size_t n = 0; n < cases.size(); ++n) {
      const Diff_Case& c = cases[n];
      std::ofstream(temp.file("case_" + std::to_string(n) + ".xml"))
          << history_test::printed_by(transaction, request_of(c));
      table << "{\"n\": " << n << ", \"from\": \"" << c.from << "\", \"to\": \"" << c.to
            << "\", \"adiff\": " << (c.adiff ? "true" : "false")
            << ", \"select\": " << c.select_json
            << ", \"bounds\": " << (c.bounds ? "true" : "false")
            << ", \"geometry\": " << (c.geometry ? "true" : "false") << "}\n";
    }
  }
  return command_output(std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
                        "/tests/query/compare/diff_oracle.py " + history_file + " " +
                        temp.file("cases.jsonl") + " " + temp.file(""));
}

}  // namespace compare_test

#endif
