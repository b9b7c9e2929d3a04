// Counts and aggregators over real selections of the Monaco extract equal
// what pyosmium computes from the same tags, reading numbers with the C
// library's strtoll (base 0) and strtod; the counts of complementary tag
// queries add up to osmium's totals.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "tests/query/command_output.h"
#include "tests/query/element_tag_stand_in.h"
#include "tests/query/evaluators/expression_harness.h"
#include "tests/query/recording_error_output.h"
#include "tests/testing/db_builder/monaco_database_test.h"

namespace {

// The fields of the oracle's one-line JSON object, read back by Python's
// own parser into "name<TAB>value" lines.
std::map<std::string, std::string> oracle(const std::string& select_key,
                                          const std::string& value_key) {
  const std::string python = TESSEL_SYSTEM_PYTHON;
  const std::string command =
      python + " " + TESSEL_SOURCE_DIR + "/tests/query/aggregators/aggregate_tags.py '" +
      std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf' '" + select_key + "' '" +
      value_key + "' | " + python +
      " -c 'import json,sys; [print(k + \"\\t\" + v) for k, v in json.load(sys.stdin).items()]'";
  std::istringstream lines(command_output(command));
  std::map<std::string, std::string> result;
  std::string line;
  while (std::getline(lines, line)) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) result[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return result;
}

class Monaco_Aggregators : public Monaco_Database_Test {
 protected:
  // Runs the request, then evaluates each expression over its sets.
  std::vector<std::string> values_after(const std::string& request,
                                        const std::vector<std::string>& expressions) {
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    // A failed parse is reported with its static errors but does not stop the run: whatever
    // statements get_statement_stack holds are still executed below.
    EXPECT_TRUE(parse_and_validate(factory, settings, request, &errors, parser_execute))
        << request << " " << testing::PrintToString(errors.static_errors);
    // The resource manager works over the base fixture's transaction and reports into the same
    // recording error output, with both middle arguments null.
    Resource_Manager rman(*transaction, nullptr, nullptr, &errors);
    // Executing the statements in order fills the named sets the expressions read: "_" in the
    // first test, and ".a" and ".b" in the second.
    for (Statement* statement : get_statement_stack()) statement->execute(rman);
    std::vector<std::string> result;
    // Each expression is built and evaluated on its own. The result is "not built" when the
    // harness made no evaluator, and "no task" when the evaluator gives no string task. Otherwise
    // the task is evaluated without an element, so each aggregator folds over its whole set.
    for (const std::string& text : expressions) {
      harness::Expression expression(text);
      if (!expression.evaluator) {
        result.push_back("not built");
        continue;
      }
      Prepare_Task_Context context(expression.evaluator->request_context(),
                                   *expression.evaluator, rman);
      auto task = expression.evaluator->get_string_task(context, nullptr);
      result.push_back(task ? task->eval(nullptr) : "no task");
    }
    // Results keep the order of the expressions, so the tests can pair them by index with their
    // expected values.
    return result;
  }
};

// For each pair, selects every node, way and relation that has the select key. It then compares
// the three counts and the five folds of the value key with the oracle's eight fields.
TEST_F(Monaco_Aggregators, fold_tag_values_of_selections_as_pyosmium_does) {
  const std::pair<std::string, std::string> cases[] = {
      {"building:levels", "building:levels"},  // integers only
      {"layer", "layer"},                      // negative integers
      {"ele", "ele"},                          // numbers
      {"height", "height"},
      {"capacity", "capacity"},
      {"highway", "maxspeed"},  // empty values among them
      {"building", "building:levels"},
      {"name", "name"},  // texts
  };
  // The order must match the expression list built below, because index i pairs each result with
  // its oracle field.
  const char* const fields[] = {"nodes", "ways", "relations", "u", "min", "max", "sum", "set"};
  for (const auto& [select_key, value_key] : cases) {
    const auto expected = oracle(select_key, value_key);
    // Only a complete run of the oracle prints all eight fields, since lines without a tab are
    // dropped when the output is read.
    ASSERT_EQ(expected.size(), 8u) << "pyosmium failed for " << select_key;
    // The test_tag expression reads the value key from each element of the selected set.
    const std::string tag = "test_tag(\"" + value_key + "\")";
    const auto values = values_after(
        "nwr[\"" + select_key + "\"];",
        {"count(nodes)", "count(ways)", "count(relations)", "u(" + tag + ")", "min(" + tag + ")",
         "max(" + tag + ")", "sum(" + tag + ")", "set(" + tag + ")"});
    // Results are compared as strings, so the aggregators' number formatting must match the
    // oracle's text exactly.
    for (size_t i = 0; i < 8; ++i)
      EXPECT_EQ(values[i], expected.at(fields[i])) << select_key << " / " << value_key << " "
                                                   << fields[i];
  }
}

// Every element either has a name or lacks one, so the per-type sums of the two sets' counts must
// equal osmium's counts for the whole file.
TEST_F(Monaco_Aggregators, complementary_tag_queries_count_every_element_once) {
  // The Python one-liner prints the node, way and relation counts from osmium's JSON report,
  // separated by spaces, on one line.
  const std::string info = command_output(
      "osmium fileinfo -e -j '" + extract() + "' | " + TESSEL_SYSTEM_PYTHON +
      " -c 'import json,sys; c=json.load(sys.stdin)[\"data\"][\"count\"]; "
      "print(c[\"nodes\"], c[\"ways\"], c[\"relations\"])'");
  // Output that begins with "failed" is taken to mean osmium is missing, and the test is skipped
  // rather than failed.
  if (info.rfind("failed", 0) == 0) GTEST_SKIP() << "no osmium";
  std::istringstream counts(info);
  std::string nodes, ways, relations;
  // The counts are read as strings so they compare directly with the aggregators' string results.
  counts >> nodes >> ways >> relations;
  // Two routes lead to the grand total: count(nwr), and count(nw) plus the relations. A query
  // selects no derived elements, so count(deriveds) must read "0".
  const auto values = values_after(
      "nwr[name]->.a; nwr[!name]->.b;",
      {"a.count(nodes) + b.count(nodes)", "a.count(ways) + b.count(ways)",
       "a.count(relations) + b.count(relations)", "a.count(nwr) + b.count(nwr)",
       "a.count(nw) + b.count(nw) + a.count(relations) + b.count(relations)",
       "a.count(deriveds)"});
  // For example, 100 nodes, 10 ways and 2 relations give "112", which both total expressions must
  // print.
  const long long all = std::stoll(nodes) + std::stoll(ways) + std::stoll(relations);
  EXPECT_EQ(values, (std::vector<std::string>{nodes, ways, relations, std::to_string(all),
                                              std::to_string(all), "0"}));
}

}  // namespace
