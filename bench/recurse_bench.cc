// The recurse statement on a synthetic town: down from 10,000 ways (">"),
// up from 100,000 nodes ("<") and the upward closure from 1,000 nodes
// ("<<"). The first is also timed as osmium getid -r on the same data as a
// PBF file, in the same run; the counter "osmium_ratio" is osmium's time
// divided by ours (above 1: we are faster).
//
// The town has TESSEL_BENCH_RECURSE_NODES nodes (default 5,000,000).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/synthetic_database.h"
#include "elements/collect_items.h"
#include "elements/predicates.h"
#include "elements/set.h"
#include "query/parsed_query.h"
#include "query/recurse/recurse_statement.h"
#include "query/request_state.h"
#include "testing/db_builder/osm_file_writer.h"

namespace {

uint64_t town_nodes() {
  const char* value = std::getenv("TESSEL_BENCH_RECURSE_NODES");
  return value ? std::strtoull(value, nullptr, 10) : 5000000;
}

// The database, every current node and way of it, and the same data as a
// PBF file for osmium.
struct Bench_Database : Synthetic_Database {
  Bench_Database() : Synthetic_Database(town_nodes(), 42) {
    const auto& base = osm_base_settings();
    collect_items_flat(stmt, *rman, base.NODES, Trivial_Predicate<Node_Skeleton>(), all.nodes);
    collect_items_flat(stmt, *rman, base.WAYS, Trivial_Predicate<Way_Skeleton>(), all.ways);
    const std::string xml = dir + "town.osm";
    pbf = dir + "town.osm.pbf";
    tessel::db_builder::write_osm_file(data, xml);
    const std::string command =
        "osmium cat --overwrite -o '" + pbf + "' '" + xml + "' >/dev/null 2>&1";
    osmium_ready = std::system(command.c_str()) == 0;
    std::remove(xml.c_str());
  }
  Set all;
  std::string pbf;
  bool osmium_ready = false;
};

Bench_Database& database() {
  static Bench_Database db;
  return db;
}

// `count` elements of `from` picked at random with a fixed seed.
template <typename Index, typename Element>
std::map<Index, std::vector<Element>> pick(const std::map<Index, std::vector<Element>>& from,
                                           size_t count) {
  std::vector<std::pair<Index, Element>> flat;
  for (const auto& entry : from)
    for (const Element& element : entry.second) flat.emplace_back(entry.first, element);
  std::shuffle(flat.begin(), flat.end(), std::mt19937(7));
  flat.resize(std::min(count, flat.size()));
  std::map<Index, std::vector<Element>> result;
  for (auto& [index, element] : flat) result[index].push_back(element);
  for (auto& entry : result) std::sort(entry.second.begin(), entry.second.end());
  return result;
}

size_t elements_of(const Set& set) {
  size_t n = 0;
  for (const auto& entry : set.nodes) n += entry.second.size();
  for (const auto& entry : set.ways) n += entry.second.size();
  for (const auto& entry : set.relations) n += entry.second.size();
  return n;
}

double osmium_getid_seconds(const Bench_Database& db, const Set& start) {
  const std::string ids = db.dir + "ids.txt";
  {
    std::ofstream out(ids);
    for (const auto& entry : start.ways)
      for (const Way_Skeleton& way : entry.second) out << "w" << way.id.value << "\n";
  }
  const std::string command = "osmium getid -r --overwrite -i '" + ids + "' -o '" + db.dir +
                              "found.osm.pbf' '" + db.pbf + "' >/dev/null 2>&1";
  const auto begin = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const auto end = std::chrono::steady_clock::now();
  return status == 0 ? std::chrono::duration<double>(end - begin).count() : 0;
}

// Runs the statement of `type` on `start`; seconds per run.
double run_recurse(benchmark::State& state, const std::string& type, Set start) {
  Bench_Database& db = database();
  Request_Scope scope(nullptr);
  Parsed_Query settings;
  Recurse_Statement recurse(1, {{"type", type}, {"from", "start"}, {"into", "found"}}, settings);
  size_t found = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Resource_Manager rman(*db.transaction, nullptr, nullptr, nullptr);
    Set input = start;
    rman.swap_set("start", input);
    recurse.execute(rman);
    found = elements_of(*rman.get_set("found"));
  }
  const auto end = std::chrono::steady_clock::now();
  state.counters["start"] = double(elements_of(start));
  state.counters["found"] = double(found);
  state.counters["nodes"] = double(db.data.nodes.size());
  return std::chrono::duration<double>(end - begin).count() / double(state.iterations());
}

void BM_DownFromWays(benchmark::State& state) {
  Bench_Database& db = database();
  Set start;
  start.ways = pick(db.all.ways, 10000);
  const double ours = run_recurse(state, "down", start);
  if (db.osmium_ready) {
    const double theirs = osmium_getid_seconds(db, start);
    state.counters["osmium_s"] = theirs;
    state.counters["osmium_ratio"] = ours > 0 ? theirs / ours : 0;
  }
}

void BM_UpFromNodes(benchmark::State& state) {
  Set start;
  start.nodes = pick(database().all.nodes, 100000);
  run_recurse(state, "up", start);
}

void BM_UpClosureFromNodes(benchmark::State& state) {
  Set start;
  start.nodes = pick(database().all.nodes, 1000);
  run_recurse(state, "up-rel", start);
}

BENCHMARK(BM_DownFromWays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpFromNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpClosureFromNodes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
