// Areas: the sample rule run (samples/area_rules.ql) that makes every area
// of a database, on the Monaco extract and on a synthetic town of
// TESSEL_BENCH_AREA_NODES nodes (default 1,000,000), and the latency of a
// coordinate query (is_in) on Monaco's areas afterwards. Counters: areas
// made, and for is_in the areas found per query.

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/counting_error_output.h"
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

struct Monaco_Database {
  Monaco_Database() {
    char pattern[] = "/tmp/tessel_bench_XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir = std::string(pattern) + "/";
    const std::string extract = std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf";
    struct stat info;
    if (stat(extract.c_str(), &info) != 0) return;
    tessel::db_builder::Osm_Data data = tessel::db_builder::read_osm_file(extract);
    auto content = tessel::db_builder::compute_database_content(data);
    tessel::db_builder::write_database(content, dir);
    ready = true;
  }
  ~Monaco_Database() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
  std::string dir;
  bool ready = false;
};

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

void BM_RuleRun_Synthetic(benchmark::State& state) {
  static Synthetic_Database db(node_count_from_environment("TESSEL_BENCH_AREA_NODES", 1000000),
                               42);
  state.counters["nodes"] = double(db.data.nodes.size());
  time_rule_run(state, db.dir);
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

}  // namespace

BENCHMARK_MAIN();
