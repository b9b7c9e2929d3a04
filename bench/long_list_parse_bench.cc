// The parse of one query whose clause is a long list (ids, an around
// polyline, a polygon outline), or of a make statement whose value is a long
// chain of one operator (a sum, alternatives), at n and 10n items: lists and
// chains are read in a loop, so 10n items should cost about ten times as
// much as n. The clause makers
// are linked, so each list is read into its statement as in the query
// program; a refused request voids the run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "testing/counting_error_output.h"
#include "language/map_ql_entry.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"

namespace {

enum List_Kind { ids = 0, around_points = 1, polygon_points = 2, sum = 3, alternatives = 4 };

std::string long_chain_request(const std::string& op, int items) {
  std::string request = "make x v=1";
  for (int i = 2; i <= items; ++i)
    request += op + std::to_string(i % 2);
  return request + ";out;";
}

std::string long_list_request(List_Kind kind, int items) {
  if (kind == sum)
    return long_chain_request("+", items);
  if (kind == alternatives)
    return long_chain_request("||", items);
  std::string request;
  if (kind == ids) {
    request = "node(id:1";
    for (int i = 2; i <= items; ++i)
      request += "," + std::to_string(i);
  } else if (kind == around_points) {
    request = "node(around:10";
    for (int i = 0; i < items; ++i)
      request += ",43." + std::to_string(700000 + i) + ",7.42";
  } else {
    // A circle of 0.01 degrees about a point in the town.
    request = "node(poly:\"";
    for (int i = 0; i < items; ++i) {
      const double angle = 2 * 3.14159265358979 * i / items;
      request += std::string(i ? " " : "") + std::to_string(43.73 + 0.01 * std::sin(angle)) + " " +
                 std::to_string(7.42 + 0.01 * std::cos(angle));
    }
    request += "\"";
  }
  return request + ");out ids;";
}

// Counts the errors and keeps the first, to say why a run is void.
class First_Error_Output : public Counting_Error_Output {
 public:
  void add_parse_error(const std::string& error, int line) override {
    keep(error);
    Counting_Error_Output::add_parse_error(error, line);
  }
  void add_static_error(const std::string& error, int line) override {
    keep(error);
    Counting_Error_Output::add_static_error(error, line);
  }
  std::string first;

 private:
  void keep(const std::string& error) {
    if (first.empty()) first = error;
  }
};

void long_list(benchmark::State& state) {
  const std::string request =
      long_list_request(static_cast<List_Kind>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    First_Error_Output errors;
    {
      Request_Scope scope(&errors);
      Parsed_Query settings;
      Statement::Factory factory(settings);
      parse_and_validate_map_ql(factory, request, &errors, settings);
    }
    if (errors.errors > 0) {
      state.SkipWithError(("the request was refused: " + errors.first).c_str());
      break;
    }
  }
  state.counters["items"] = static_cast<double>(state.range(1));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * request.size()));
}
BENCHMARK(long_list)
    ->ArgNames({"kind", "items"})
    ->Args({ids, 10000})
    ->Args({ids, 100000})
    ->Args({around_points, 1000})
    ->Args({around_points, 10000})
    ->Args({polygon_points, 1000})
    ->Args({polygon_points, 10000})
    ->Args({sum, 10000})
    ->Args({sum, 100000})
    ->Args({alternatives, 10000})
    ->Args({alternatives, 100000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
