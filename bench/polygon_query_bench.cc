// Polygon query on a synthetic town: the nodes and the ways inside a
// concave ten-pointed star over the middle of the town, beside osmium
// extract with the same polygon on the same data as a PBF file, timed in
// the same run; the counter "osmium_ratio" is osmium's time divided by ours
// (above 1: we are faster). osmium's simple strategy writes the nodes
// inside and the ways that have one of them, so it is the nearest it has.
//
// The town has TESSEL_BENCH_POLYGON_NODES nodes (default 5,000,000).
//
// On the Monaco extract, the built program answers a polygon far larger
// than the data (from -60 to 60 degrees of latitude and -80 to 80 of
// longitude) beside the box of the same corners; its time should follow
// the blocks that hold data, not the polygon's area ("polygon_over_box").
// With TESSEL_BENCH_BEFORE naming another build of the program, that one
// answers the same two requests in the same rounds ("before_*").
// TESSEL_BENCH_RUNS sets the timed rounds (default 5). The time limit is
// raised: a slow build must finish, not stop.
//
// Also on Monaco: a circle of 10,000 points (radius 0.006 degrees) over
// the town, so that each block of its outline holds thousands of pieces
// and every node and way there is tested against them ("circle_*"), beside
// the build of TESSEL_BENCH_BEFORE ("before_circle_*"); "same_answers" is
// 1 when both builds printed the same counts.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <filesystem>

#include "bench/monaco_database.h"
#include "bench/query_bench_support.h"
#include "bench/timed_process.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/osm_file_reader.h"

namespace {

Pbf_Synthetic_Database& database() {
  static Pbf_Synthetic_Database db(
      node_count_from_environment("TESSEL_BENCH_POLYGON_NODES", 5000000));
  return db;
}

// The star's points (lat, lon), rounded to the fixed-point grid.
std::vector<std::pair<double, double>> star(const Pbf_Synthetic_Database& db) {
  uint32_t south = UINT32_MAX, north = 0, west = UINT32_MAX, east = 0;
  for (const auto& node : db.data.nodes) {
    south = std::min(south, node.ilat);
    north = std::max(north, node.ilat);
    west = std::min(west, node.ulon);
    east = std::max(east, node.ulon);
  }
  const double lat = (double(south) + double(north)) / 2e7 - 91.0;
  const double lon = ((double(west) + double(east)) / 2.0 - 2147483648.0) / 1e7;
  const double radius_lat = (double(north) - double(south)) / 1e7 * 0.4;
  const double radius_lon = (double(east) - double(west)) / 1e7 * 0.4;
  std::vector<std::pair<double, double>> points;
  for (int k = 0; k < 20; ++k) {
    const double scale = k % 2 ? 0.45 : 1.0;
    const double angle = k * 3.14159265358979 / 10;
    points.emplace_back(std::round((lat + scale * radius_lat * std::sin(angle)) * 1e7) / 1e7,
                        std::round((lon + scale * radius_lon * std::cos(angle)) * 1e7) / 1e7);
  }
  return points;
}

double osmium_seconds(const Pbf_Synthetic_Database& db,
                      const std::vector<std::pair<double, double>>& points) {
  const std::string polygon = db.dir + "star.geojson";
  {
    std::ofstream out(polygon);
    out.precision(10);
    out << "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Polygon\", \"coordinates\": [[";
    for (const auto& [lat, lon] : points) out << "[" << lon << ", " << lat << "], ";
    out << "[" << points[0].second << ", " << points[0].first << "]]]}}\n";
  }
  const std::string command = "osmium extract -s simple --overwrite -p '" + polygon + "' -o '" +
                              db.dir + "star.osm.pbf' '" + db.pbf + "' >/dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const auto end = std::chrono::steady_clock::now();
  return status == 0 ? std::chrono::duration<double>(end - start).count() : 0;
}

void run_query(benchmark::State& state, const std::string& type) {
  Pbf_Synthetic_Database& db = database();
  const std::vector<std::pair<double, double>> points = star(db);
  std::string bounds;
  for (const auto& [lat, lon] : points) {
    char pair[64];
    std::snprintf(pair, sizeof pair, "%s%.7f %.7f", bounds.empty() ? "" : " ", lat, lon);
    bounds += pair;
  }
  const std::string request = type + "(poly:\"" + bounds + "\");";
  const double ours =
      run_timed_request(state, db, request, [&] { return osmium_seconds(db, points); });
  state.counters["selected_per_s"] = ours > 0 ? state.counters["selected"] / ours : 0;
}

Monaco_Database& monaco() {
  static Monaco_Database db;
  return db;
}

int bench_runs() {
  const char* runs_setting = std::getenv("TESSEL_BENCH_RUNS");
  return runs_setting ? std::max(1, std::atoi(runs_setting)) : 5;
}

// This build first, then the one named by TESSEL_BENCH_BEFORE, if any.
std::vector<std::string> programs() {
  const char* before = std::getenv("TESSEL_BENCH_BEFORE");
  std::vector<std::string> result = {TESSEL_QUERY_PROGRAM};
  if (before && *before) result.push_back(before);
  return result;
}

void BM_ContinentPolygon_Monaco(benchmark::State& state) {
  if (!monaco().ready) {
    state.SkipWithError("no Monaco extract");
    return;
  }
  const std::vector<std::string> builds = programs();
  const std::string requests[] = {
      "--request=[timeout:3600];node(poly:\"-60 -80 60 -80 60 80 -60 80\");out count;",
      "--request=[timeout:3600];node(-60,-80,60,80);out count;"};
  std::vector<Timed_Command> commands;
  for (const std::string& program : builds)
    for (const std::string& request : requests)
      commands.push_back({{program, "--db-dir=" + monaco().dir, "--quiet", request}});
  std::vector<double> medians;
  for (auto _ : state) medians = interleaved_medians(commands, bench_runs());
  state.counters["polygon_s"] = medians[0];
  state.counters["box_s"] = medians[1];
  state.counters["polygon_over_box"] = medians[1] > 0 ? medians[0] / medians[1] : 0;
  if (builds.size() > 1) {
    state.counters["before_polygon_s"] = medians[2];
    state.counters["before_box_s"] = medians[3];
    state.counters["before_polygon_over_box"] = medians[3] > 0 ? medians[2] / medians[3] : 0;
  }
}

// The points "lat lon lat lon ..." of a circle, six decimals.
std::string circle(double lat, double lon, double radius, int count) {
  std::string points;
  for (int k = 0; k < count; ++k) {
    const double angle = 2 * 3.14159265358979 * k / count;
    char pair[64];
    std::snprintf(pair, sizeof pair, "%s%.6f %.6f", k ? " " : "", lat + radius * std::sin(angle),
                  lon + radius * std::cos(angle));
    points += pair;
  }
  return points;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_ManyPointCircle_Monaco(benchmark::State& state) {
  if (!monaco().ready) {
    state.SkipWithError("no Monaco extract");
    return;
  }
  const std::vector<std::string> builds = programs();
  const std::string points = circle(43.737, 7.423, 0.006, 10000);
  const std::string types[] = {"node", "way"};
  // The request is longer than one argument may be: it comes on stdin.
  std::vector<Timed_Command> commands;
  for (size_t b = 0; b < builds.size(); ++b)
    for (const std::string& type : types) {
      const std::string request = monaco().dir + "circle_" + type + ".q";
      std::ofstream(request) << "[timeout:3600];" << type << "(poly:\"" << points
                             << "\");out count;";
      commands.push_back({{builds[b], "--db-dir=" + monaco().dir, "--quiet"},
                          monaco().dir + "circle_" + type + "_" + std::to_string(b) + ".out",
                          request});
    }
  std::vector<double> medians;
  for (auto _ : state) medians = interleaved_medians(commands, bench_runs());
  state.counters["circle_node_s"] = medians[0];
  state.counters["circle_way_s"] = medians[1];
  if (builds.size() > 1) {
    state.counters["before_circle_node_s"] = medians[2];
    state.counters["before_circle_way_s"] = medians[3];
    state.counters["same_answers"] =
        file_text(commands[0].output) == file_text(commands[2].output) &&
        file_text(commands[1].output) == file_text(commands[3].output);
  }
}

void BM_PolygonNodes(benchmark::State& state) { run_query(state, "node"); }
void BM_PolygonWays(benchmark::State& state) { run_query(state, "way"); }

BENCHMARK(BM_PolygonNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolygonWays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContinentPolygon_Monaco)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ManyPointCircle_Monaco)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
