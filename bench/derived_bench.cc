// Derived elements: make executed 10^6 times, and convert over a set of
// 10^6 nodes, without properties and with an id and a tag computed from
// an aggregate of the set (once per element). Elements per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/parsed_bench_request.h"
#include "bench/synthetic_database.h"
#include "elements/set.h"
#include "query/resource_manager.h"

namespace {

constexpr uint64_t kMillion = 1000000;

// A request's runtime over a small synthetic database: the inputs here are
// derived elements in memory, but preparing tags opens the tag files.
struct Runtime {
  explicit Runtime(const std::string& request) : database(100, 7), parsed(request) {
    if (!parsed.statement) throw std::runtime_error("request refused: " + request);
    statement = parsed.statement;
    rman = std::make_unique<Resource_Manager>(*database.transaction, &parsed.settings, nullptr,
                                              &parsed.errors);
  }
  Synthetic_Database database;
  Parsed_Bench_Request parsed;
  std::unique_ptr<Resource_Manager> rman;
  Statement* statement = nullptr;
};

void BM_Make_Repeated(benchmark::State& state) {
  Runtime runtime("make t n=count(nodes),::id=count(ways)->.x;");
  for (auto _ : state)
    for (uint64_t i = 0; i < kMillion; ++i) runtime.statement->execute(*runtime.rman);
  state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_Make_Repeated)->Unit(benchmark::kMillisecond)->UseRealTime();

// Derived elements as input: their tags need no database.
Set derived_set(uint64_t total) {
  Set set;
  auto& elements = set.deriveds[Uint31_Index(0u)];
  elements.reserve(total);
  for (uint64_t i = 0; i < total; ++i)
    elements.emplace_back("p", Uint64(i + 1),
                          std::vector<std::pair<std::string, std::string>>{{"k", "v"}}, nullptr);
  return set;
}

void convert_million(benchmark::State& state, const std::string& request) {
  Runtime runtime(request);
  Set input = derived_set(kMillion);
  runtime.rman->swap_set("in", input);
  for (auto _ : state) runtime.statement->execute(*runtime.rman);
  state.SetItemsProcessed(state.iterations() * kMillion);
  if (runtime.parsed.errors.errors > 0) state.SkipWithError("runtime errors");
}

void BM_Convert_Bare(benchmark::State& state) { convert_million(state, ".in convert d->.out;"); }
BENCHMARK(BM_Convert_Bare)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Convert_With_Properties(benchmark::State& state) {
  convert_million(state, ".in convert d ::id=count(ways),n=in.count(deriveds)->.out;");
}
BENCHMARK(BM_Convert_With_Properties)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
