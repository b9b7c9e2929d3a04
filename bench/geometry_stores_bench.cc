// Geometry stores on a synthetic town: build time and heap bytes per
// 100,000 ways for the way store, build time of the relation store, and
// cropped positions per second.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/synthetic_database.h"
#include "elements/collect_items.h"
#include "elements/element_kinds.h"
#include "elements/predicates.h"
#include "elements/relation_geometry_store.h"
#include "elements/way_geometry_store.h"
#include "query/statement.h"
#include "storage/transaction.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/synthetic_data.h"

namespace {

using namespace tessel::db_builder;
using Way_Map = std::map<Uint31_Index, std::vector<Way_Skeleton>>;
using Relation_Map = std::map<Uint31_Index, std::vector<Relation_Skeleton>>;

// The benchmark database with all its ways and relations, built once per
// run and removed at exit.
struct Bench_Database : Synthetic_Database {
  // Collects every current way and relation once into maps and counts them. Every benchmark reuses
  // these inputs, so collection is never timed.
  Bench_Database() : Synthetic_Database(400000, 7) {
    collect_items_flat(stmt, *rman, Element_Kind<Way_Skeleton>::current(),
                       Trivial_Predicate<Way_Skeleton>(), ways);
    collect_items_flat(stmt, *rman, Element_Kind<Relation_Skeleton>::current(),
                       Trivial_Predicate<Relation_Skeleton>(), relations);
    for (const auto& entry : ways) way_count += entry.second.size();
    for (const auto& entry : relations) relation_count += entry.second.size();
  }

  Way_Map ways;
  Relation_Map relations;
  size_t way_count = 0;
  size_t relation_count = 0;
};

// Function-local static, built on the first call before any timing loop.
Bench_Database& database() {
  static Bench_Database db;
  return db;
}

// glibc's count of bytes in allocated chunks.
size_t heap_in_use() { return mallinfo2().uordblks; }

void BM_WayStoreBuild(benchmark::State& state) {
  Bench_Database& db = database();
  size_t bytes = 0;
  for (auto _ : state) {
    const size_t before = heap_in_use();
    Way_Geometry_Store store(db.ways, db.stmt, *db.rman);
    // Measured while the store is still alive. Each iteration overwrites the value, so the last
    // iteration's growth is reported.
    bytes = heap_in_use() - before;
    benchmark::DoNotOptimize(&store);
  }
  state.counters["ways"] = double(db.way_count);
  // kIsIterationInvariantRate multiplies by the iteration count and divides by time, giving ways
  // per second.
  state.counters["ways_per_s"] =
      benchmark::Counter(double(db.way_count), benchmark::Counter::kIsIterationInvariantRate);
  // For example, 50,000 ways and 30 MB give 60 MB per 100,000 ways.
  state.counters["bytes_per_100k_ways"] = double(bytes) * 100000.0 / double(db.way_count);
}
BENCHMARK(BM_WayStoreBuild)->Unit(benchmark::kMillisecond);

void BM_CroppedWayPositions(benchmark::State& state) {
  Bench_Database& db = database();
  // A small box in the middle of the town: around the first way's first node.
  double lat = 0, lon = 0;
  {
    // The plain store lives only in this block, so it is freed before timing. Ways with no
    // positions are passed over. If every way is empty, lat and lon stay 0.
    const Way_Geometry_Store plain(db.ways, db.stmt, *db.rman);
    for (const auto& entry : db.ways) {
      const std::vector<Quad_Coord> positions = plain.get_geometry(entry.second.front());
      if (positions.empty()) continue;
      lat = decode_lat(positions.front());
      lon = decode_lon(positions.front());
      break;
    }
  }
  // The box spans 0.01 degrees each side of that point, so most ways get cropped.
  const Way_Bbox_Geometry_Store store(db.ways, db.stmt, *db.rman, lat - 0.01, lat + 0.01,
                                      lon - 0.01, lon + 0.01);
  size_t positions = 0;
  // Each iteration reads the cropped positions of every way. The sum keeps the results in use.
  for (auto _ : state)
    for (const auto& entry : db.ways)
      for (const Way_Skeleton& way : entry.second) positions += store.get_geometry(way).size();
  benchmark::DoNotOptimize(positions);
  state.counters["ways_per_s"] =
      benchmark::Counter(double(db.way_count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CroppedWayPositions)->Unit(benchmark::kMillisecond);

void BM_RelationStoreBuild(benchmark::State& state) {
  Bench_Database& db = database();
  for (auto _ : state) {
    Relation_Geometry_Store store(db.relations, db.stmt, *db.rman, 1, 0, 0, 0);
    benchmark::DoNotOptimize(&store);
  }
  state.counters["relations"] = double(db.relation_count);
}
BENCHMARK(BM_RelationStoreBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
