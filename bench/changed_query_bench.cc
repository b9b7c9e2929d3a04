// Changed queries on a generated history: the nodes changed within a
// window of most of the later edits and all elements changed within it,
// and a pyosmium reading of the history file that selects the same nodes,
// timed in the same run. The counts of both are printed to show they agree.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "testing/counting_error_output.h"
#include "bench/parsed_bench_request.h"
#include "bench/synthetic_database.h"
#include "elements/set.h"
#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"
#include "storage/timestamp.h"
#include "testing/db_builder/osm_file_writer.h"
#include "testing/db_builder/packed_dates.h"

namespace {

struct History {
  History()
      : db(node_count_from_environment("TESSEL_BENCH_HISTORY_NODES", 100000), 7, true) {
    // Most versions are first versions made at the start: the window
    // starts after them and holds most later edits.
    std::vector<uint64_t> dates;
    for (const auto& v : db.data.nodes) dates.push_back(v.timestamp);
    std::sort(dates.begin(), dates.end());
    since = dates.front();
    const auto later = std::upper_bound(dates.begin(), dates.end(), since);
    until = later == dates.end() ? since : *(later + (dates.end() - later) * 4 / 5);
    osh = db.dir + "town.osh";
    tessel::db_builder::write_osm_file(db.data, osh);
  }
  Synthetic_Database db;
  uint64_t since = 0;
  uint64_t until = 0;
  std::string osh;
};

History& history() {
  static History h;
  return h;
}

std::string window() {
  return "(changed:\"" + Timestamp(history().since).str() + "\",\"" +
         Timestamp(history().until).str() + "\");";
}

size_t count(const Set& set) {
  size_t n = 0;
  for (const auto& entry : set.nodes) n += entry.second.size();
  for (const auto& entry : set.ways) n += entry.second.size();
  for (const auto& entry : set.relations) n += entry.second.size();
  return n;
}

// Mean seconds per run of the request; the selection's size as a counter.
double run(benchmark::State& state, const std::string& request, const std::string& name) {
  Parsed_Bench_Request parsed(request);
  Counting_Error_Output& errors = parsed.errors;
  if (!parsed.statement) {
    state.SkipWithError(("request refused: " + request).c_str());
    return 0;
  }
  Statement* query = parsed.statement;
  size_t selected = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Resource_Manager rman(*history().db.transaction, nullptr, nullptr, &errors);
    query->execute(rman);
    selected = count(*rman.get_set("_"));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      double(state.iterations());
  if (errors.errors > 0) state.SkipWithError("runtime errors");
  state.counters["selected"] = double(selected);
  bench_summary::record(name + "_s", seconds);
  bench_summary::record(name + "_selected", double(selected));
  return seconds;
}

std::string epoch(uint64_t date) {
  return std::to_string(tessel::db_builder::epoch_seconds(date));
}

void BM_ChangedNodes(benchmark::State& state) {
  run(state, "node" + window(), "nodes");
  state.counters["nodes_in_town"] = double(history().db.data.nodes.size());
}

void BM_ChangedElements(benchmark::State& state) { run(state, "nwr" + window(), "all"); }

// The same node selection read from the history file by pyosmium, once.
void BM_PyosmiumChangedNodes(benchmark::State& state) {
  const std::string command = "/usr/bin/python3 " TESSEL_SOURCE_DIR "/bench/changed_nodes.py " +
                              history().osh + " " + epoch(history().since) + " " +
                              epoch(history().until) + " 2>/dev/null";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    unsigned long selected = 0;
    const bool read = pipe && std::fscanf(pipe, "%lu", &selected) == 1;
    if (pipe) pclose(pipe);
    if (!read) {
      state.SkipWithError("pyosmium not usable");
      return;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bench_summary::record("pyosmium_s", seconds);
    bench_summary::record("pyosmium_selected", double(selected));
    state.counters["selected"] = double(selected);
  }
}

BENCHMARK(BM_ChangedNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangedElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PyosmiumChangedNodes)->Unit(benchmark::kMillisecond)->Iterations(1);

void summary() {
  using bench_summary::get;
  using bench_summary::has;
  if (has("nodes_selected") && has("pyosmium_selected"))
    std::printf("nodes selected: %.0f, pyosmium %.0f\n", get("nodes_selected"),
                get("pyosmium_selected"));
  bench_summary::print_ratio("changed nodes", "pyosmium_s", "tessel", "nodes_s", "s",
                             "pyosmium time / ours");
}

}  // namespace

int main(int argc, char** argv) { return bench_summary::run(argc, argv, summary); }
