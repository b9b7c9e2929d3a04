// Points per second through the spherical hull and the trace, on 100,000
// points: scattered in a small box (few hull corners), along one long
// random walk, and as a grid of crossing lines (many shared vertices).
// Points on a circle are the hull's worst case: every point becomes a
// corner and each one is checked against the whole ring so far, so time
// grows with the square of the count; that case runs at 10,000 and 30,000.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "elements/geometry_classes.h"
#include "elements/geometry_hull.h"
#include "elements/geometry_trace.h"

namespace {

constexpr int point_count = 100000;

std::vector<Point_Double> scattered() {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> offset(0, 1);
  std::vector<Point_Double> points(point_count);
  for (Point_Double& p : points) p = {47 + offset(rng), 8 + offset(rng)};
  return points;
}

std::vector<Point_Double> circle(int count) {
  std::vector<Point_Double> points(count);
  const double step = 2 * std::acos(-1.0) / count;
  for (int i = 0; i < count; ++i)
    points[i] = {47 + 0.5 * std::sin(i * step), 8 + 0.5 * std::cos(i * step)};
  return points;
}

std::vector<Point_Double> random_walk() {
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> move(-1, 1);
  std::vector<Point_Double> points(point_count);
  int lat = 0, lon = 0;
  for (Point_Double& p : points) {
    lat += move(rng);
    lon += move(rng);
    p = {47 + lat * 1e-4, 8 + lon * 1e-4};
  }
  return points;
}

// Lines along rows and columns of a grid, each crossing all the others.
std::unique_ptr<Compound_Geometry> grid() {
  const int side = static_cast<int>(std::sqrt(point_count / 2));
  auto lines = std::make_unique<Compound_Geometry>();
  for (int row = 0; row < side; ++row) {
    std::vector<Point_Double> across, along;
    for (int col = 0; col < side; ++col) {
      across.push_back({47 + row * 1e-3, 8 + col * 1e-3});
      along.push_back({47 + col * 1e-3, 8 + row * 1e-3});
    }
    lines->add_component(std::make_unique<Linestring_Geometry>(across));
    lines->add_component(std::make_unique<Linestring_Geometry>(along));
  }
  return lines;
}

void run_hull(benchmark::State& state, const Opaque_Geometry& geometry) {
  for (auto _ : state) benchmark::DoNotOptimize(make_hull(geometry));
  state.SetItemsProcessed(state.iterations() * point_count);
}

void run_trace(benchmark::State& state, const Opaque_Geometry& geometry) {
  for (auto _ : state) benchmark::DoNotOptimize(make_trace(geometry));
  state.SetItemsProcessed(state.iterations() * point_count);
}

void BM_HullScattered(benchmark::State& state) {
  run_hull(state, Linestring_Geometry(scattered()));
}
void BM_HullCircle(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const Linestring_Geometry ring(circle(count));
  for (auto _ : state) benchmark::DoNotOptimize(make_hull(ring));
  state.SetItemsProcessed(state.iterations() * count);
}
void BM_TraceRandomWalk(benchmark::State& state) {
  run_trace(state, Linestring_Geometry(random_walk()));
}
void BM_TraceGrid(benchmark::State& state) { run_trace(state, *grid()); }

BENCHMARK(BM_HullScattered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HullCircle)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceRandomWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceGrid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
