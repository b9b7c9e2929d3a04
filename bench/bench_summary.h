#pragma once

// Figures that benchmarks record while they run, printed after the run each
// beside its anchor (another implementation or the bare hardware cost), with
// the ratio, the machine's core count and its load average.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

namespace bench_summary {

inline std::map<std::string, double>& figures() {
  static std::map<std::string, double> f;
  return f;
}

// Google Benchmark may run a case more than once; the last run counts.
inline void record(const std::string& name, double value) { figures()[name] = value; }

inline bool has(const std::string& name) { return figures().count(name) != 0; }
inline double get(const std::string& name) { return figures()[name]; }

// "<what>: <figure> <unit>, <anchor_what> <anchor> <unit>, ratio <r>x (<goal>)",
// printed only when both figures were measured.
inline void print_ratio(const std::string& what, const std::string& figure, const std::string& anchor_what,
                        const std::string& anchor, const char* unit, const char* goal) {
  if (!has(figure) || !has(anchor)) return;
  std::printf("%s: %.4g %s, %s %.4g %s, ratio %.2fx (%s)\n", what.c_str(), get(figure), unit,
              anchor_what.c_str(), get(anchor), unit, get(figure) / get(anchor), goal);
}

// Runs the registered benchmarks, then the summary.
inline int run(int argc, char** argv, void (*summary)()) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Figures from a shared machine move with its load: it is printed with them.
  double load[1] = {0};
  if (getloadavg(load, 1) != 1) load[0] = -1;
  std::printf("\nSummary (%u cores, load average %.1f)\n", std::thread::hardware_concurrency(), load[0]);
  summary();
  return 0;
}

}  // namespace bench_summary
