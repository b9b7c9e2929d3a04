// Collection throughput (elements per second) on a synthetic town: a full
// scan, one index range, and a list of 10,000 random node ids.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/synthetic_database.h"
#include "elements/collect_items.h"
#include "elements/get_indexes.h"
#include "elements/predicates.h"
#include "query/statement.h"
#include "storage/transaction.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/synthetic_data.h"

namespace {

using namespace tessel::db_builder;

// The benchmark database, built once per run and removed at exit.
struct Bench_Database : Synthetic_Database {
  // The fixed constructor arguments give every benchmark in the run the same database, because
  // only one instance is ever built.
  Bench_Database() : Synthetic_Database(200000, 42) {}
};

// This is a function-local static, so the database is built on the first call and destroyed at
// program exit. Each benchmark calls this before its timing loop, so the build cost never falls
// inside a measured iteration.
Bench_Database& database() {
  static Bench_Database db;
  return db;
}

// Sums the vector sizes over all index buckets, so it counts skeletons rather than indexes. An
// empty map gives 0.
size_t count(const std::map<Uint32_Index, std::vector<Node_Skeleton>>& nodes) {
  size_t n = 0;
  for (const auto& entry : nodes) n += entry.second.size();
  return n;
}

// The filter is a Not_Predicate wrapped around an Id_Predicate on an empty id list. It is
// evaluated per element inside the timed loop, so its cost is part of the figure.
void BM_FullScan(benchmark::State& state) {
  Bench_Database& db = database();
  Bench_Statement stmt;
  const std::vector<Uint64> none;
  const Not_Predicate<Node_Skeleton, Id_Predicate<Node_Skeleton>> all{
      Id_Predicate<Node_Skeleton>(none)};
  size_t elements = 0;
  for (auto _ : state) {
    // A fresh map in every iteration keeps counts from adding up across passes. Building and
    // freeing it is timed too.
    std::map<Uint32_Index, std::vector<Node_Skeleton>> nodes;
    collect_items_flat(stmt, *db.rman, osm_base_settings().NODES, all, nodes);
    elements += count(nodes);
  }
  // kIsRate divides the total by the whole measured time. Because elements adds up over all
  // iterations, the result is elements per second.
  state.counters["elements"] = benchmark::Counter(double(elements), benchmark::Counter::kIsRate);
}

// Duplicates are kept, so denser tiles weigh more in the quartiles. With 8 sorted entries, the
// range runs from tiles[2] to tiles[6]. An empty node list would index past the end.
void BM_IndexRange(benchmark::State& state) {
  Bench_Database& db = database();
  std::vector<uint32_t> tiles;
  for (const Node_Version& node : db.data.nodes)
    tiles.push_back(encode_coord(node.ilat, node.ulon).upper_word);
  std::sort(tiles.begin(), tiles.end());
  // The middle half of the town's tiles.
  const std::set<std::pair<Uint32_Index, Uint32_Index>> ranges = {
      {Uint32_Index(tiles[tiles.size() / 4]), Uint32_Index(tiles[tiles.size() * 3 / 4])}};
  size_t elements = 0;
  for (auto _ : state) {
    std::map<Uint32_Index, std::vector<Node_Skeleton>> nodes;
    // lower is set again from the range start in each iteration, so every pass begins at the same
    // index.
    Uint32_Index lower = ranges.begin()->first;
    collect_items_range(nullptr, *db.rman, ranges, Trivial_Predicate<Node_Skeleton>(), lower,
                        nodes);
    elements += count(nodes);
  }
  state.counters["elements"] = benchmark::Counter(double(elements), benchmark::Counter::kIsRate);
}

// The fixed seed 7 draws the same ids in every run. The draws are with replacement, so
// deduplication can leave fewer than 10,000 ids. A database with no nodes would divide by zero in
// the modulo.
void BM_RandomIdList(benchmark::State& state) {
  Bench_Database& db = database();
  std::mt19937 random(7);
  std::vector<Uint64> ids;
  for (int i = 0; i < 10000; ++i)
    ids.emplace_back(db.data.nodes[random() % db.data.nodes.size()].id);
  // std::unique drops only adjacent repeats, so the sort must come first. The predicate and index
  // lookup then get a sorted id list.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  size_t elements = 0;
  for (auto _ : state) {
    std::map<Uint32_Index, std::vector<Node_Skeleton>> nodes;
    // The id-to-index lookup is inside the timed loop, so its cost counts toward the elements per
    // second.
    const std::vector<Uint32_Index> indexes = get_indexes_<Uint32_Index, Node_Skeleton>(ids, *db.rman);
    collect_items_discrete(nullptr, *db.rman, osm_base_settings().NODES, indexes,
                           Id_Predicate<Node_Skeleton>(ids), nodes);
    elements += count(nodes);
  }
  state.counters["elements"] = benchmark::Counter(double(elements), benchmark::Counter::kIsRate);
}

// The unit only sets how times are displayed. The elements counter is a per-second rate either
// way.
BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomIdList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
