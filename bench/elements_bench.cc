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

class Bench_Statement : public Statement {
 public:
  Bench_Statement() : Statement(1) {}
  std::string get_name() const override { return "bench"; }
  std::string get_result_name() const override { return "_"; }
  void execute(Resource_Manager&) override {}
};

// The benchmark database, built once per run and removed at exit.
struct Bench_Database {
  Bench_Database() {
    char pattern[] = "/tmp/tessel_elements_bench_XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    Synthetic_Settings settings;
    settings.nodes = 200000;
    settings.seed = 42;
    data = make_synthetic_data(settings);
    Database_Content content = compute_database_content(data);
    write_database(content, dir);
    transaction = std::make_unique<Nonsynced_Transaction>(false, false, dir + "/", "");
    rman = std::make_unique<Resource_Manager>(*transaction, nullptr, nullptr, nullptr);
  }
  ~Bench_Database() {
    rman.reset();
    transaction.reset();
    const int ignored = std::system(("rm -rf '" + dir + "'").c_str());
    (void)ignored;
  }

  std::string dir;
  Osm_Data data;
  std::unique_ptr<Nonsynced_Transaction> transaction;
  std::unique_ptr<Resource_Manager> rman;
};

Bench_Database& database() {
  static Bench_Database db;
  return db;
}

size_t count(const std::map<Uint32_Index, std::vector<Node_Skeleton>>& nodes) {
  size_t n = 0;
  for (const auto& entry : nodes) n += entry.second.size();
  return n;
}

void BM_FullScan(benchmark::State& state) {
  Bench_Database& db = database();
  Bench_Statement stmt;
  const std::vector<Uint64> none;
  const Not_Predicate<Node_Skeleton, Id_Predicate<Node_Skeleton>> all{
      Id_Predicate<Node_Skeleton>(none)};
  size_t elements = 0;
  for (auto _ : state) {
    std::map<Uint32_Index, std::vector<Node_Skeleton>> nodes;
    collect_items_flat(stmt, *db.rman, osm_base_settings().NODES, all, nodes);
    elements += count(nodes);
  }
  state.counters["elements"] = benchmark::Counter(double(elements), benchmark::Counter::kIsRate);
}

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
    Uint32_Index lower = ranges.begin()->first;
    collect_items_range(nullptr, *db.rman, ranges, Trivial_Predicate<Node_Skeleton>(), lower,
                        nodes);
    elements += count(nodes);
  }
  state.counters["elements"] = benchmark::Counter(double(elements), benchmark::Counter::kIsRate);
}

void BM_RandomIdList(benchmark::State& state) {
  Bench_Database& db = database();
  std::mt19937 random(7);
  std::vector<Uint64> ids;
  for (int i = 0; i < 10000; ++i)
    ids.emplace_back(db.data.nodes[random() % db.data.nodes.size()].id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  size_t elements = 0;
  for (auto _ : state) {
    std::map<Uint32_Index, std::vector<Node_Skeleton>> nodes;
    const std::vector<Uint32_Index> indexes = get_indexes_<Uint32_Index, Node_Skeleton>(ids, *db.rman);
    collect_items_discrete(nullptr, *db.rman, osm_base_settings().NODES, indexes,
                           Id_Predicate<Node_Skeleton>(ids), nodes);
    elements += count(nodes);
  }
  state.counters["elements"] = benchmark::Counter(double(elements), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomIdList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
