// Build rate of test databases: synthetic towns of growing size, from the
// made-up versions to a complete database directory (nodes per second).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/synthetic_data.h"

namespace {

using namespace tessel::db_builder;

std::string fresh_directory() {
  char pattern[] = "/tmp/tessel_db_builder_bench_XXXXXX";
  // mkdtemp replaces the XXXXXX in place and creates the directory. A null result throws.
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void remove_directory(const std::string& path) {
  // The path is wrapped in single quotes for the shell. A nonzero exit status throws.
  const std::string command = "rm -rf '" + path + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot remove " + path);
}

void BM_BuildSyntheticDatabase(benchmark::State& state) {
  Synthetic_Settings settings;
  settings.nodes = uint64_t(state.range(0));
  settings.seed = 42;
  settings.history = state.range(1) != 0;
  // The versions are generated once, before the loop. The timing covers only computing the content
  // and writing it, not making or removing the directory.
  const Osm_Data data = make_synthetic_data(settings);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string dir = fresh_directory();
    state.ResumeTiming();
    Database_Content content = compute_database_content(data);
    write_database(content, dir);
    state.PauseTiming();
    remove_directory(dir);
    state.ResumeTiming();
  }
  // Nodes times iterations as a rate gives nodes per second of wall-clock time.
  state.counters["nodes"] = benchmark::Counter(double(data.nodes.size()) * state.iterations(),
                                               benchmark::Counter::kIsRate);
}

// Each argument pair is the node count and a history flag, where a nonzero flag sets history.
BENCHMARK(BM_BuildSyntheticDatabase)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
