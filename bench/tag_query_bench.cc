// Query by tags on a synthetic town: a rare and a common key=value query
// run by the query statement, beside osmium tags-filter on the same data as
// a PBF file, timed in the same run; the counter "osmium_ratio" is
// osmium's time divided by ours (above 1: we are faster).
//
// The town has TESSEL_BENCH_TAG_NODES nodes (default 5,000,000).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/query_bench_support.h"

namespace {

Pbf_Synthetic_Database& database() {
  static Pbf_Synthetic_Database db(
      node_count_from_environment("TESSEL_BENCH_TAG_NODES", 5000000));
  return db;
}

double osmium_seconds(const Pbf_Synthetic_Database& db, const std::string& expression) {
  const std::string out = db.dir + "selected.osm.pbf";
  const std::string command = "osmium tags-filter -R --overwrite -o '" + out + "' '" + db.pbf +
                              "' '" + expression + "' >/dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const auto end = std::chrono::steady_clock::now();
  return status == 0 ? std::chrono::duration<double>(end - start).count() : 0;
}

void run_query(benchmark::State& state, const std::string& type, const std::string& key,
               const std::string& value, const std::string& osmium_expression) {
  Pbf_Synthetic_Database& db = database();
  const std::string request = "<query type=\"" + type + "\"><has-kv k=\"" + key + "\" v=\"" +
                              value + "\"/></query>";
  run_timed_request(state, db, request, [&] { return osmium_seconds(db, osmium_expression); });
}

void BM_RareKeyValue(benchmark::State& state) {
  run_query(state, "node", "amenity", "pharmacy", "n/amenity=pharmacy");
}

void BM_CommonKeyValue(benchmark::State& state) {
  run_query(state, "way", "building", "yes", "w/building=yes");
}

BENCHMARK(BM_RareKeyValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommonKeyValue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
