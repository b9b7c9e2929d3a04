// Box and around queries on a synthetic town: node boxes of about 0.01,
// 0.1 and 1 degree around the town's centre, beside osmium extract -b on
// the same data as a PBF file, timed in the same run (the counter
// "osmium_ratio" is osmium's time divided by ours; above 1: we are
// faster); and an around search of 100 m around 1,000 reference nodes.
//
// The town has TESSEL_BENCH_SPATIAL_NODES nodes (default 5,000,000).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "testing/counting_error_output.h"
#include "bench/synthetic_database.h"
#include "elements/set.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"
#include "testing/db_builder/fixed_point_degrees.h"
#include "testing/db_builder/osm_file_writer.h"

namespace {

uint64_t town_nodes() {
  const char* value = std::getenv("TESSEL_BENCH_SPATIAL_NODES");
  return value ? std::strtoull(value, nullptr, 10) : 5000000;
}

using tessel::db_builder::lat_of;
using tessel::db_builder::lon_of;

// The benchmark database, its box, and the same data as a PBF file.
struct Bench_Database : Synthetic_Database {
  Bench_Database() : Synthetic_Database(town_nodes(), 42) {
    south = west = 1e9;
    north = east = -1e9;
    for (const auto& node : data.nodes) {
      south = std::min(south, lat_of(node.ilat));
      north = std::max(north, lat_of(node.ilat));
      west = std::min(west, lon_of(node.ulon));
      east = std::max(east, lon_of(node.ulon));
    }
    const std::string xml = dir + "town.osm";
    pbf = dir + "town.osm.pbf";
    tessel::db_builder::write_osm_file(data, xml);
    const std::string command =
        "osmium cat --overwrite -o '" + pbf + "' '" + xml + "' >/dev/null 2>&1";
    osmium_ready = std::system(command.c_str()) == 0;
    std::remove(xml.c_str());
  }
  double centre_lat() const { return (south + north) / 2; }
  double centre_lon() const { return (west + east) / 2; }

  std::string pbf;
  bool osmium_ready = false;
  double south, west, north, east;
};

Bench_Database& database() {
  static Bench_Database db;
  return db;
}

size_t nodes_of(const Set* set) {
  size_t n = 0;
  if (set)
    for (const auto& entry : set->nodes) n += entry.second.size();
  return n;
}

std::string text(double value) {
  std::ostringstream out;
  out.precision(10);
  out << value;
  return out.str();
}

// A box of the given side in degrees around the town's centre, 7 decimals.
Statement::Attributes centre_box(const Bench_Database& db, double side, const std::string& into) {
  auto round7 = [](double v) { return std::round(v * 1e7) / 1e7; };
  return {{"s", text(round7(db.centre_lat() - side / 2))},
          {"w", text(round7(db.centre_lon() - side / 2))},
          {"n", text(round7(db.centre_lat() + side / 2))},
          {"e", text(round7(db.centre_lon() + side / 2))},
          {"into", into}};
}

double osmium_seconds(const Bench_Database& db, const Statement::Attributes& box) {
  const std::string out = db.dir + "extract.osm.pbf";
  const std::string command = "osmium extract -s simple --overwrite -b " + box.at("w") + "," +
                              box.at("s") + "," + box.at("e") + "," + box.at("n") + " -o '" +
                              out + "' '" + db.pbf + "' >/dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const auto end = std::chrono::steady_clock::now();
  return status == 0 ? std::chrono::duration<double>(end - start).count() : 0;
}

void BM_BoxQuery(benchmark::State& state, double side) {
  Bench_Database& db = database();
  Counting_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  const Statement::Attributes box = centre_box(db, side, "_");
  Statement* query = factory.create_statement("bbox-query", 1, box);
  if (!query || errors.errors) {
    state.SkipWithError("request refused");
    return;
  }
  size_t selected = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Resource_Manager rman(*db.transaction, nullptr, nullptr, &errors);
    query->execute(rman);
    selected = nodes_of(rman.get_set("_"));
  }
  const auto end = std::chrono::steady_clock::now();
  if (errors.errors > 0) state.SkipWithError("runtime errors");
  const double ours =
      std::chrono::duration<double>(end - start).count() / double(state.iterations());
  state.counters["selected"] = double(selected);
  state.counters["nodes"] = double(db.data.nodes.size());
  if (db.osmium_ready) {
    const double theirs = osmium_seconds(db, box);
    state.counters["osmium_s"] = theirs;
    state.counters["osmium_ratio"] = ours > 0 ? theirs / ours : 0;
  }
}

// The reference set is the nodes of a centre box holding about 1,000 of
// them; the box query that makes it runs outside the timing.
void BM_AroundThousandNodes(benchmark::State& state) {
  Bench_Database& db = database();
  Counting_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  const double town_area = (db.north - db.south) * (db.east - db.west);
  const double side = std::sqrt(town_area * 1000.0 / double(db.data.nodes.size()));
  Statement* reference = factory.create_statement("bbox-query", 1, centre_box(db, side, "s"));
  Statement* around =
      factory.create_statement("around", 1, {{"from", "s"}, {"radius", "100"}});
  if (!reference || !around || errors.errors) {
    state.SkipWithError("request refused");
    return;
  }
  size_t references = 0;
  size_t selected = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Resource_Manager rman(*db.transaction, nullptr, nullptr, &errors);
    reference->execute(rman);
    references = nodes_of(rman.get_set("s"));
    state.ResumeTiming();
    around->execute(rman);
    selected = nodes_of(rman.get_set("_"));
  }
  if (errors.errors > 0) state.SkipWithError("runtime errors");
  state.counters["reference_nodes"] = double(references);
  state.counters["selected"] = double(selected);
}

BENCHMARK_CAPTURE(BM_BoxQuery, box_0_01_degree, 0.01)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoxQuery, box_0_1_degree, 0.1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoxQuery, box_1_degree, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AroundThousandNodes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
