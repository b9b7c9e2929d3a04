// Box and around queries on a synthetic town: node boxes of about 0.01,
// 0.1 and 1 degree around the town's centre, beside osmium extract -b on
// the same data as a PBF file, timed in the same run (the counter
// "osmium_ratio" is osmium's time divided by ours; above 1: we are
// faster); and an around search of 100 m around 1,000 reference nodes.
//
// The town has TESSEL_BENCH_SPATIAL_NODES nodes (default 5,000,000).
//
// On the Monaco extract, the built program answers around searches of
// radii from 100 km to 5,000 km beside the box query over the circle's
// bounding box, whose cost the around search should not pass by more than
// twice ("around_over_box"). With TESSEL_BENCH_BEFORE naming another build
// of the program, that one answers the same requests in the same rounds
// ("before_*"; "same_answers" is 1 when both printed the same).
// TESSEL_BENCH_RUNS sets the timed rounds (default 5).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testing/counting_error_output.h"
#include "bench/monaco_database.h"
#include "bench/synthetic_database.h"
#include "bench/timed_process.h"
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

struct Circle {
  const char* type;
  double lat;
  double lon;
  double radius;
};

// The box the search widens its centre to: the radius in degrees of
// latitude, and in longitude that divided by the cosine of the edge farther
// from the equator; every longitude when it reaches a pole, across the
// antimeridian where it passes it. "south,west,north,east", 7 decimals.
std::string bounding_box(const Circle& circle) {
  const double margin = circle.radius * 9e-6;
  double south = circle.lat - margin;
  double north = circle.lat + margin;
  double west = -180;
  double east = 180;
  if (south > -90 && north < 90) {
    const double far = std::max(std::fabs(south), std::fabs(north));
    const double widening = margin / std::cos(far * 3.14159265358979 / 180);
    if (widening < 180) {
      west = circle.lon - widening;
      east = circle.lon + widening;
      if (west < -180) west += 360;
      if (east > 180) east -= 360;
    }
  }
  south = std::max(south, -90.0);
  north = std::min(north, 90.0);
  char text[128];
  std::snprintf(text, sizeof text, "%.7f,%.7f,%.7f,%.7f", south, west, north, east);
  return text;
}

Monaco_Database& monaco() {
  static Monaco_Database db;
  return db;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_AroundBesideItsBox_Monaco(benchmark::State& state, Circle circle) {
  if (!monaco().ready) {
    state.SkipWithError("no Monaco extract");
    return;
  }
  std::vector<std::string> builds = {TESSEL_QUERY_PROGRAM};
  const char* before = std::getenv("TESSEL_BENCH_BEFORE");
  if (before && *before) builds.push_back(before);
  const char* runs_setting = std::getenv("TESSEL_BENCH_RUNS");
  const int runs = runs_setting ? std::max(1, std::atoi(runs_setting)) : 5;
  char around[128];
  std::snprintf(around, sizeof around, "(around:%.0f,%.7f,%.7f)", circle.radius, circle.lat,
                circle.lon);
  const std::string requests[] = {
      std::string("--request=[timeout:3600];") + circle.type + around + ";out count;",
      std::string("--request=[timeout:3600];") + circle.type + "(" + bounding_box(circle) +
          ");out count;"};
  std::vector<Timed_Command> commands;
  for (size_t b = 0; b < builds.size(); ++b)
    for (size_t r = 0; r < 2; ++r)
      commands.push_back({{builds[b], "--db-dir=" + monaco().dir, "--quiet", requests[r]},
                          monaco().dir + "circle_" + std::to_string(b) + std::to_string(r) +
                              ".out"});
  std::vector<double> medians;
  for (auto _ : state) medians = interleaved_medians(commands, runs);
  state.counters["around_s"] = medians[0];
  state.counters["box_s"] = medians[1];
  state.counters["around_over_box"] = medians[1] > 0 ? medians[0] / medians[1] : 0;
  if (builds.size() > 1) {
    state.counters["before_around_s"] = medians[2];
    state.counters["before_box_s"] = medians[3];
    state.counters["before_around_over_box"] = medians[3] > 0 ? medians[2] / medians[3] : 0;
    state.counters["same_answers"] =
        file_text(commands[0].output) == file_text(commands[2].output) &&
        file_text(commands[1].output) == file_text(commands[3].output);
  }
}

BENCHMARK_CAPTURE(BM_BoxQuery, box_0_01_degree, 0.01)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoxQuery, box_0_1_degree, 0.1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoxQuery, box_1_degree, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AroundThousandNodes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AroundBesideItsBox_Monaco, nwr_100_km, Circle{"nwr", 43.7335, 7.4215, 1e5})
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AroundBesideItsBox_Monaco, nwr_500_km, Circle{"nwr", 43.7, 7.4, 5e5})
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AroundBesideItsBox_Monaco, way_2000_km, Circle{"way", 43.7, 7.4, 2e6})
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AroundBesideItsBox_Monaco, nwr_800_km_near_the_pole,
                  Circle{"nwr", 80, 100, 8e5})
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AroundBesideItsBox_Monaco, nwr_5000_km_at_the_antimeridian,
                  Circle{"nwr", 10, 179.999, 5e6})
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
