// History statements on a synthetic town with a history (nodes from
// TESSEL_HISTORY_BENCH_NODES, default 200,000): a tag query in a retro
// block beside the same query run directly at that date and at the current
// date, and timeline over 1,000 nodes. The retro/direct ratio is the cost
// of the block itself: its frame and its date expression. The streets
// printed with their geometry at the middle date, alternating with the
// same request at the current date, show what reading every node in its
// version of that date costs. A query with value and key patterns in a
// small box, at that date and now: the box delivers the candidates, so
// only its key-value filter needs the tag index, the history tag file
// included.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "bench/counting_buffer.h"
#include "testing/counting_error_output.h"
#include "bench/parsed_bench_request.h"
#include "bench/synthetic_database.h"
#include "elements/set.h"
#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "storage/timestamp.h"

namespace {

Synthetic_Database& database() {
  static Synthetic_Database db(node_count_from_environment("TESSEL_HISTORY_BENCH_NODES", 200000),
                               42, true);
  return db;
}

// The middle one of the distinct version dates.
uint64_t middle_date() {
  std::vector<uint64_t> dates;
  for (const auto& v : database().data.nodes) dates.push_back(v.timestamp);
  std::sort(dates.begin(), dates.end());
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  return dates[dates.size() / 2];
}

// One parsed request, run as often as the benchmark asks at `date`.
void run_request(benchmark::State& state, const std::string& request, uint64_t date) {
  Synthetic_Database& db = database();  // built before the clock runs
  Parsed_Bench_Request parsed(request);
  Counting_Error_Output& errors = parsed.errors;
  if (!parsed.statement) {
    state.SkipWithError("request refused");
    return;
  }
  Statement* statement = parsed.statement;
  for (auto _ : state) {
    Resource_Manager rman(*db.transaction, &parsed.settings, nullptr, &errors);
    if (date != Timestamp::NOW) rman.set_desired_timestamp(date);
    statement->execute(rman);
    benchmark::DoNotOptimize(rman.get_set("_"));
  }
  if (errors.errors > 0) state.SkipWithError("runtime errors");
  state.counters["nodes"] = double(db.data.nodes.size());
}

const char* const query = "node[amenity];way[highway];";

void BM_Query_Now(benchmark::State& state) { run_request(state, query, Timestamp::NOW); }

void BM_Query_At_Date(benchmark::State& state) { run_request(state, query, middle_date()); }

void BM_Retro_Query(benchmark::State& state) {
  run_request(state,
              "retro(\"" + Timestamp(middle_date()).str() + "\"){" + std::string(query) + "}",
              Timestamp::NOW);
}

// Key, value-pattern and key-pattern filters beside a key-value filter, in
// a box of 0.02 degrees around the middle node.
std::string patterns_in_box() {
  const auto& node = database().data.nodes[database().data.nodes.size() / 2];
  const double lat = node.ilat / 1e7 - 91.0;
  const double lon = static_cast<int32_t>(node.ulon ^ 0x80000000u) / 1e7;
  return "node[amenity=cafe][name][name~\"cafe\"][~\"^na\"~\".\"](" + std::to_string(lat - 0.01) +
         "," + std::to_string(lon - 0.01) + "," + std::to_string(lat + 0.01) + "," +
         std::to_string(lon + 0.01) + ");";
}

void BM_Patterns_In_Box_At_Date(benchmark::State& state) {
  run_request(state, patterns_in_box(), middle_date());
}

void BM_Patterns_In_Box_Now(benchmark::State& state) {
  run_request(state, patterns_in_box(), Timestamp::NOW);
}

void BM_Timeline_Thousand_Nodes(benchmark::State& state) {
  std::string request;
  const uint64_t step = std::max<uint64_t>(1, database().data.nodes.back().id / 1000);
  for (uint64_t i = 1; i <= 1000; ++i)
    request += "timeline(node," + std::to_string(i * step) + ");";
  run_request(state, request, Timestamp::NOW);
  state.SetItemsProcessed(state.iterations() * 1000);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Each iteration runs the request at the current date and then at the
// middle date; the medians of both go to the summary.
void BM_Streets_With_Geometry_Dated_And_Now(benchmark::State& state) {
  Synthetic_Database& db = database();
  Parsed_Bench_Request parsed("way[highway];out geom;");
  if (!parsed.statement) {
    state.SkipWithError("request refused");
    return;
  }
  const uint64_t date = middle_date();
  std::vector<double> now_ms, dated_ms;
  uint64_t now_bytes = 0, dated_bytes = 0;
  Counting_Buffer counter;
  std::streambuf* const old = std::cout.rdbuf(&counter);
  auto run = [&](uint64_t at, std::vector<double>& times, uint64_t& bytes) {
    const uint64_t before = counter.bytes;
    const auto start = std::chrono::steady_clock::now();
    Resource_Manager rman(*db.transaction, &parsed.settings, nullptr, &parsed.errors);
    if (at != Timestamp::NOW) rman.set_desired_timestamp(at);
    parsed.statement->execute(rman);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    bytes = counter.bytes - before;
  };
  for (auto _ : state) {
    run(Timestamp::NOW, now_ms, now_bytes);
    run(date, dated_ms, dated_bytes);
  }
  std::cout.rdbuf(old);
  if (parsed.errors.errors > 0) state.SkipWithError("runtime errors");
  state.counters["now_ms"] = median(now_ms);
  state.counters["dated_ms"] = median(dated_ms);
  state.counters["now_MB"] = double(now_bytes) / 1e6;
  state.counters["dated_MB"] = double(dated_bytes) / 1e6;
  bench_summary::record("streets now ms", median(now_ms));
  bench_summary::record("streets dated ms", median(dated_ms));
}

void summary() {
  bench_summary::print_ratio("way[highway];out geom; at the middle date", "streets dated ms",
                             "at the current date", "streets now ms", "ms", "at most 3x");
}

BENCHMARK(BM_Query_Now)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Query_At_Date)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Retro_Query)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Patterns_In_Box_At_Date)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Patterns_In_Box_Now)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Timeline_Thousand_Nodes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Streets_With_Geometry_Dated_And_Now)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(7);

}  // namespace

int main(int argc, char** argv) { return bench_summary::run(argc, argv, summary); }
