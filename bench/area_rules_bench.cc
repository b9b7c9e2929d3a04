// Areas: the sample rule run (samples/area_rules.ql) that makes every area
// of a database, on the Monaco extract and on a synthetic town of
// TESSEL_BENCH_AREA_NODES nodes (default 1,000,000), and the latency of a
// coordinate query (is_in) on the areas of each afterwards. Counters: areas
// made, and for is_in the areas found per query.

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/counting_error_output.h"
#include "bench/monaco_database.h"
#include "bench/synthetic_database.h"
#include "elements/set.h"
#include "language/request_parser.h"
#include "query/dispatcher_stub.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement.h"
#include "query/statement_factory.h"
#include "testing/db_builder/osm_file_reader.h"

namespace {

namespace fs = std::filesystem;

std::string sample_rules() {
  std::ifstream in(std::string(TESSEL_SOURCE_DIR) + "/samples/area_rules.ql");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the request through the database stub; the number of areas in the
// set "_" afterwards, or -1 when it fails.
long run_request(const std::string& db, const std::string& request, int area_level) {
  Counting_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  if (!parse_and_validate(factory, settings, request, &errors, parser_execute)) return -1;
  try {
    Dispatcher_Stub stub(db, &errors, request, get_uses_meta_data(), area_level, 0, 0, settings);
    Resource_Manager& rman = stub.resource_manager();
    for (Statement* statement : get_statement_stack())
      if (statement) statement->execute(rman);
    if (rman.get_area_updater()) rman.get_area_updater()->flush();
    long areas = 0;
    if (const Set* set = rman.get_set("_"))
      for (const auto& entry : set->areas) areas += entry.second.size();
    return areas;
  } catch (...) {
    return -1;
  }
}

long count_areas(const std::string& db) {
  return run_request(db, "way[name]; rel[name]; (way[building]; rel[type];); map_to_area;", 1);
}

void remove_area_files(const std::string& db) {
  for (const auto& entry : fs::directory_iterator(db))
    if (entry.path().filename().string().rfind("area", 0) == 0) fs::remove(entry.path());
}

Monaco_Database& monaco() {
  static Monaco_Database db;
  return db;
}

void time_rule_run(benchmark::State& state, const std::string& db) {
  const std::string rules = sample_rules();
  for (auto _ : state) {
    state.PauseTiming();
    remove_area_files(db);
    state.ResumeTiming();
    if (run_request(db, rules, 2) < 0) state.SkipWithError("rule run failed");
  }
  state.counters["areas"] = double(count_areas(db));
}

void BM_RuleRun_Monaco(benchmark::State& state) {
  if (!monaco().ready) {
    state.SkipWithError("no Monaco extract");
    return;
  }
  time_rule_run(state, monaco().dir);
}
BENCHMARK(BM_RuleRun_Monaco)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

Synthetic_Database& synthetic() {
  static Synthetic_Database db(node_count_from_environment("TESSEL_BENCH_AREA_NODES", 1000000),
                               42);
  return db;
}

void BM_RuleRun_Synthetic(benchmark::State& state) {
  state.counters["nodes"] = double(synthetic().data.nodes.size());
  time_rule_run(state, synthetic().dir);
}
BENCHMARK(BM_RuleRun_Synthetic)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// After the Monaco rule run: one position per query, the centre of the
// town, each query through the whole request path.
void BM_CoordQuery_Monaco(benchmark::State& state) {
  if (!monaco().ready) {
    state.SkipWithError("no Monaco extract");
    return;
  }
  if (count_areas(monaco().dir) <= 0 && run_request(monaco().dir, sample_rules(), 2) < 0) {
    state.SkipWithError("rule run failed");
    return;
  }
  long found = 0;
  for (auto _ : state) found = run_request(monaco().dir, "is_in(43.7318,7.4190);", 1);
  state.counters["areas_found"] = double(found);
}
BENCHMARK(BM_CoordQuery_Monaco)->Unit(benchmark::kMillisecond)->UseRealTime();

// The centres of up to 100 buildings spread over the synthetic town, as
// "lat,lon": each lies in its building's area.
std::vector<std::string> building_centres(const tessel::db_builder::Osm_Data& data) {
  std::map<uint64_t, const tessel::db_builder::Node_Version*> nodes;
  for (const auto& node : data.nodes) nodes[node.id] = &node;
  std::vector<std::string> centres;
  for (const auto& way : data.ways) {
    bool building = false;
    for (const auto& tag : way.tags) building |= tag.first == "building";
    if (!building || way.nds.size() < 4) continue;
    auto south_west = nodes.find(way.nds[0]), north_east = nodes.find(way.nds[2]);
    if (south_west == nodes.end() || north_east == nodes.end()) continue;
    const double ilat = (double(south_west->second->ilat) + north_east->second->ilat) / 2;
    const double slon = (double(int32_t(south_west->second->ulon ^ 0x80000000u)) +
                         int32_t(north_east->second->ulon ^ 0x80000000u)) / 2;
    char text[64];
    std::snprintf(text, sizeof text, "%.7f,%.7f", ilat / 1e7 - 91.0, slon / 1e7);
    centres.push_back(text);
  }
  std::vector<std::string> spread;
  const size_t step = std::max<size_t>(1, centres.size() / 100);
  for (size_t i = 0; i < centres.size() && spread.size() < 100; i += step)
    spread.push_back(centres[i]);
  return spread;
}

// After the synthetic rule run: one building centre per query, taken in
// turn, each query through the whole request path.
void BM_CoordQuery_Synthetic(benchmark::State& state) {
  Synthetic_Database& db = synthetic();
  if (count_areas(db.dir) <= 0 && run_request(db.dir, sample_rules(), 2) < 0) {
    state.SkipWithError("rule run failed");
    return;
  }
  const std::vector<std::string> centres = building_centres(db.data);
  if (centres.empty()) {
    state.SkipWithError("no buildings");
    return;
  }
  size_t next = 0;
  long found = 0;
  for (auto _ : state) {
    const long areas = run_request(db.dir, "is_in(" + centres[next] + ");", 1);
    if (areas < 0) {
      state.SkipWithError("is_in failed");
      break;
    }
    found += areas;
    next = (next + 1) % centres.size();
  }
  state.counters["areas_found"] =
      benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CoordQuery_Synthetic)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
