// Index ranges of a box: node ranges, and way ranges with their sort and
// merge, for boxes from a hundredth of a degree to a quarter of the world.

#include <benchmark/benchmark.h>

#include "elements/bbox_ranges.h"

namespace {

struct Box {
  double south, north, west, east;
};

// 0.01, 1 and 10 degrees on a side near the same corner, and 90 x 180.
const Box kBoxes[] = {
    {50.0, 50.01, 7.0, 7.01}, {50.0, 51.0, 7.0, 8.0}, {40.0, 50.0, 5.0, 15.0}, {0.0, 90.0, -90.0, 90.0}};

void BM_NodeRanges(benchmark::State& state) {
  const Box& box = kBoxes[state.range(0)];
  size_t count = 0;
  for (auto _ : state) {
    auto ranges = get_ranges_32(box.south, box.north, box.west, box.east);
    count = ranges.size();
    benchmark::DoNotOptimize(ranges);
  }
  state.counters["ranges"] = static_cast<double>(count);
}
BENCHMARK(BM_NodeRanges)->DenseRange(0, 3)->ArgName("box");

void BM_WayRanges(benchmark::State& state) {
  const Box& box = kBoxes[state.range(0)];
  const auto nodes = get_ranges_32(box.south, box.north, box.west, box.east);
  size_t count = 0;
  for (auto _ : state) {
    auto ranges = calc_parents(nodes);
    count = ranges.size();
    benchmark::DoNotOptimize(ranges);
  }
  state.counters["ranges"] = static_cast<double>(count);
}
BENCHMARK(BM_WayRanges)->DenseRange(0, 3)->ArgName("box")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
