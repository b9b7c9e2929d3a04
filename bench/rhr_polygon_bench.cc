// Rebuild time of right-hand-rule polygons per input size: regular N-gons of
// 1,000, 10,000 and 100,000 corners (about one cell per edge), a few long
// edges that densify into many pieces, edges next to both poles, and a
// zig-zag whose edges cross each other in many cells.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "elements/rhr_polygon.h"

namespace {

using Ring = std::vector<Point_Double>;

Ring n_gon(int corners, double lat, double lon, double radius) {
  Ring ring;
  for (int i = 0; i < corners; ++i) {
    double angle = 2 * M_PI * i / corners;
    ring.push_back({lat + radius * std::sin(angle), lon + radius * std::cos(angle)});
  }
  ring.push_back(ring.front());
  return ring;
}

void report(benchmark::State& state, const Ring& input) {
  size_t points = 0;
  for (auto _ : state) {
    auto rings = make_rhr_rings({input});
    points = 0;
    for (const auto& ring : rings) points += ring.size();
    benchmark::DoNotOptimize(rings);
  }
  state.counters["output_points"] = double(points);
  state.SetItemsProcessed(state.iterations() * int64_t(input.size()));
}

void BM_N_Gon(benchmark::State& state) {
  int corners = int(state.range(0));
  // Edges of at most 0.005 degrees: one piece each.
  report(state, n_gon(corners, 0, 10, std::min(30.0, corners * 0.005 / (2 * M_PI))));
}
BENCHMARK(BM_N_Gon)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Long_Edges(benchmark::State& state) {
  report(state, n_gon(int(state.range(0)), 20, 30, 10));
}
BENCHMARK(BM_Long_Edges)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_Near_Pole(benchmark::State& state) {
  double lat = state.range(0) > 0 ? 89.5 : -89.5;
  report(state, {{lat, 0}, {lat, 120}, {lat, -120}, {lat, 0}});
}
BENCHMARK(BM_Near_Pole)->Arg(1)->Arg(-1)->Unit(benchmark::kMillisecond);

void BM_Zig_Zag(benchmark::State& state) {
  // Edges that run back and forth over one small area cross in many cells.
  int corners = int(state.range(0));
  Ring ring;
  for (int i = 0; i < corners; ++i)
    ring.push_back({10 + 0.05 * std::sin(i * 2.4), 20 + 0.05 * std::cos(i * 1.7)});
  ring.push_back(ring.front());
  report(state, ring);
}
BENCHMARK(BM_Zig_Zag)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
