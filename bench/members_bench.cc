// Member resolution on a synthetic town: the downward expansion of all its
// relations and ways (nodes and ways reached per second), and the ways of
// 10,000 random nodes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/synthetic_database.h"
#include "elements/add_nw_member_objects.h"
#include "elements/collect_items.h"
#include "elements/collect_ways.h"
#include "elements/predicates.h"
#include "query/resource_manager.h"
#include "elements/set.h"
#include "query/statement.h"
#include "storage/transaction.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/synthetic_data.h"

namespace {

using namespace tessel::db_builder;

// The benchmark database with all its current elements, built once per
// run and removed at exit.
struct Bench_Database : Synthetic_Database {
  // Before any clock runs, reads every current node, way and relation into all, using predicates
  // that accept each element.
  Bench_Database() : Synthetic_Database(200000, 42) {
    const auto& base = osm_base_settings();
    collect_items_flat(stmt, *rman, base.NODES, Trivial_Predicate<Node_Skeleton>(), all.nodes);
    collect_items_flat(stmt, *rman, base.WAYS, Trivial_Predicate<Way_Skeleton>(), all.ways);
    collect_items_flat(stmt, *rman, base.RELATIONS, Trivial_Predicate<Relation_Skeleton>(),
                       all.relations);
  }

  // Elements grouped by their index buckets; each benchmark copies or samples the parts it needs.
  Set all;
};

// The function-local static is built on the first call, which each benchmark makes before its
// timing loop, so construction is never timed.
Bench_Database& database() {
  static Bench_Database db;
  return db;
}

// Totals the elements over all index buckets, since a map's size only counts buckets; an empty map
// gives 0.
template <typename Index, typename Element>
size_t count(const std::map<Index, std::vector<Element>>& elements) {
  size_t n = 0;
  for (const auto& entry : elements) n += entry.second.size();
  return n;
}

void BM_DownwardExpansion(benchmark::State& state) {
  Bench_Database& db = database();
  Bench_Statement stmt;
  Set input;
  input.relations = db.all.relations;
  input.ways = db.all.ways;
  size_t reached = 0;
  for (auto _ : state) {
    // A fresh output each pass keeps one pass's members from adding to the next's count.
    Set output;
    add_nw_member_objects(*db.rman, &stmt, input, output, nullptr, nullptr);
    // reached sums over all passes; kIsRate divides it by the elapsed time, giving elements
    // reached per second.
    reached += count(output.nodes) + count(output.ways);
  }
  state.counters["relations"] = double(count(input.relations));
  state.counters["reached"] = benchmark::Counter(double(reached), benchmark::Counter::kIsRate);
}

void BM_WaysOfRandomNodes(benchmark::State& state) {
  Bench_Database& db = database();
  Bench_Statement stmt;
  // Flattening first gives each node the same chance of being picked, whatever the size of its
  // bucket.
  std::vector<std::pair<Uint32_Index, Node_Skeleton>> flat;
  for (const auto& entry : db.all.nodes)
    for (const Node_Skeleton& node : entry.second) flat.emplace_back(entry.first, node);
  // The fixed seed gives the same 10,000 picks on every run; picks are with replacement, so a node
  // can appear twice in its bucket.
  std::mt19937 random(7);
  std::map<Uint32_Index, std::vector<Node_Skeleton>> nodes;
  for (int i = 0; i < 10000; ++i) {
    const auto& picked = flat[random() % flat.size()];
    nodes[picked.first].push_back(picked.second);
  }
  size_t found = 0;
  for (auto _ : state) {
    // Rebuilt each pass so found counts only that pass's ways.
    std::map<Uint31_Index, std::vector<Way_Skeleton>> ways;
    collect_ways(stmt, *db.rman, nodes, nullptr, ways);
    found += count(ways);
  }
  state.counters["ways"] = benchmark::Counter(double(found), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DownwardExpansion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaysOfRandomNodes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
