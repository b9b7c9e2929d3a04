#ifndef TESSEL_BENCH_QUERY_BENCH_SUPPORT_H
#define TESSEL_BENCH_QUERY_BENCH_SUPPORT_H

// What the query benchmarks share: the synthetic database with the same
// data as a PBF file for osmium, an error output that only counts, and a
// count of selected elements.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "testing/counting_error_output.h"
#include "bench/parsed_bench_request.h"
#include "bench/synthetic_database.h"
#include "elements/set.h"
#include "language/request_parser.h"
#include "query/error_output.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"

struct Pbf_Synthetic_Database : Synthetic_Database {
  explicit Pbf_Synthetic_Database(uint64_t nodes) : Synthetic_Database(nodes, 42) {
    pbf = dir + "town.osm.pbf";
    osmium_ready = write_pbf_with_osmium(*this, pbf);
  }
  std::string pbf;
  bool osmium_ready = false;
};

inline size_t elements_of(const Set& set) {
  size_t n = 0;
  for (const auto& entry : set.nodes) n += entry.second.size();
  for (const auto& entry : set.ways) n += entry.second.size();
  return n;
}

// Parses the request once and runs it as often as the benchmark asks, then
// lets `osmium_seconds` time osmium once on the same data. Counters: the
// elements selected, the nodes of the town, osmium's seconds and its time
// divided by ours. Returns our mean seconds per run, 0 when refused.
template <typename Osmium_Seconds>
double run_timed_request(benchmark::State& state, Pbf_Synthetic_Database& db,
                         const std::string& request, Osmium_Seconds osmium_seconds) {
  Parsed_Bench_Request parsed(request);
  Counting_Error_Output& errors = parsed.errors;
  if (!parsed.statement) {
    state.SkipWithError("request refused");
    return 0;
  }
  Statement* query = parsed.statement;
  size_t selected = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Resource_Manager rman(*db.transaction, nullptr, nullptr, &errors);
    query->execute(rman);
    selected = elements_of(*rman.get_set("_"));
  }
  const auto end = std::chrono::steady_clock::now();
  if (errors.errors > 0) state.SkipWithError("runtime errors");
  const double ours = std::chrono::duration<double>(end - start).count() / double(state.iterations());
  state.counters["selected"] = double(selected);
  state.counters["nodes"] = double(db.data.nodes.size());
  if (db.osmium_ready) {
    const double theirs = osmium_seconds();
    state.counters["osmium_s"] = theirs;
    state.counters["osmium_ratio"] = ours > 0 ? theirs / ours : 0;
  }
  return ours;
}

#endif
