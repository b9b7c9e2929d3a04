// Difference requests on a generated history: seconds per request for a
// difference between two dates a year apart (every element of the town is
// new) and one between two dates inside the history, printed as XML to
// nothing and compared only (compare statement). In the same run osmium's
// time filter at both dates and its change derivation between the two
// states are timed on the same history file, and the ratio is a counter.
// The node count comes from TESSEL_DIFF_BENCH_NODES (default 100,000).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "testing/counting_error_output.h"
#include "bench/parsed_bench_request.h"
#include "bench/synthetic_database.h"
#include "storage/timestamp.h"
#include "testing/db_builder/packed_dates.h"

namespace {

struct History_Bench_Database : Synthetic_Database {
  History_Bench_Database()
      : Synthetic_Database(node_count_from_environment("TESSEL_DIFF_BENCH_NODES", 100000), 42,
                           true) {
    osh = dir + "town.osh";
    tessel::db_builder::write_osm_file(data, osh);
    osmium_ready = std::system("command -v osmium >/dev/null 2>&1") == 0;
  }
  std::string osh;
  bool osmium_ready = false;
};

History_Bench_Database& database() {
  static History_Bench_Database db;
  return db;
}

// A date between the first and the last version of the history.
std::string inside_history(double fraction) {
  uint64_t first = Timestamp::NOW, last = 0;
  for (const auto& v : database().data.nodes) {
    first = std::min(first, v.timestamp);
    last = std::max(last, v.timestamp);
  }
  using tessel::db_builder::epoch_seconds;
  const int64_t at =
      epoch_seconds(first) + int64_t((epoch_seconds(last) - epoch_seconds(first)) * fraction);
  return Timestamp(tessel::db_builder::packed_date(at)).str();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// osmium's time filter at both dates and its change derivation between them.
double osmium_seconds(const std::string& from, const std::string& to) {
  History_Bench_Database& db = database();
  const auto start = std::chrono::steady_clock::now();
  const std::string a = db.dir + "a.osm.pbf", b = db.dir + "b.osm.pbf", c = db.dir + "c.osc";
  const std::string commands = "osmium time-filter --overwrite -o " + a + " " + db.osh + " " +
                               from + " && osmium time-filter --overwrite -o " + b + " " +
                               db.osh + " " + to + " && osmium derive-changes --overwrite -o " +
                               c + " " + a + " " + b + " >/dev/null 2>&1";
  if (std::system(commands.c_str()) != 0) return 0;
  return seconds_since(start);
}

void run_diff(benchmark::State& state, const std::string& from, const std::string& to,
              const std::string& statements) {
  History_Bench_Database& db = database();
  const std::string request = "[diff:\"" + from + "\",\"" + to + "\"];" + statements;
  Parsed_Bench_Request parsed(request);
  Counting_Error_Output& errors = parsed.errors;
  if (!parsed.statement) {
    state.SkipWithError(("request refused: " + request).c_str());
    return;
  }
  // The printed document goes to nothing.
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, STDOUT_FILENO);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Resource_Manager rman(*db.transaction, &parsed.settings, nullptr, &errors);
    parsed.statement->execute(rman);
  }
  const double ours = seconds_since(start) / double(state.iterations());
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(null_fd);
  if (errors.errors > 0) state.SkipWithError("runtime errors");
  state.counters["versions"] =
      double(db.data.nodes.size() + db.data.ways.size() + db.data.relations.size());
  if (db.osmium_ready) {
    const double theirs = osmium_seconds(from, to);
    state.counters["osmium_s"] = theirs;
    state.counters["osmium_ratio"] = ours > 0 ? theirs / ours : 0;
  }
}

constexpr const char* YEAR_START = "2020-01-01T00:00:00Z";
constexpr const char* YEAR_LATER = "2021-01-01T00:00:00Z";

void BM_YearApartPrinted(benchmark::State& state) {
  run_diff(state, YEAR_START, YEAR_LATER, "nwr(-90,-180,90,180);out meta;");
}

void BM_YearApartCompared(benchmark::State& state) {
  run_diff(state, YEAR_START, YEAR_LATER, "nwr(-90,-180,90,180);compare->.d;");
}

void BM_InsideHistoryPrinted(benchmark::State& state) {
  run_diff(state, inside_history(0.25), inside_history(0.75), "nwr(-90,-180,90,180);out meta;");
}

BENCHMARK(BM_YearApartPrinted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_YearApartCompared)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsideHistoryPrinted)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
