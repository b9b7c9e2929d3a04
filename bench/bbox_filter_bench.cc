// Cheap stage of the box filter: elements per second over a million nodes
// and a hundred thousand ways spread over a 1-degree square, for boxes
// covering a small and a large part of it.

#include <benchmark/benchmark.h>

#include <random>

#include "elements/bbox_filter.h"
#include "elements/index_arith.h"
#include "elements/set.h"

namespace {

// Built once on the first call and shared by every case. The fixed seed 3 gives each run the same
// million nodes and hundred thousand ways in the square 50 to 51 N, 7 to 8 E.
const Set& synthetic_set() {
  static const Set set = [] {
    Set result;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> lat(50.0, 51.0);
    std::uniform_real_distribution<double> lon(7.0, 8.0);
    std::uniform_real_distribution<double> step(-0.01, 0.01);
    for (uint64_t id = 1; id <= 1000000; ++id) {
      const Quad_Coord position = encode_coord(lat(random), lon(random));
      // A node is filed under the upper word of its encoded coordinate and keeps only the lower
      // word.
      result.nodes[Uint32_Index(position.upper_word)].push_back(
          Node_Skeleton(Uint64(id), position.lower_word));
    }
    for (auto& entry : result.nodes) std::sort(entry.second.begin(), entry.second.end());
    for (uint32_t id = 1; id <= 100000; ++id) {
      Way_Skeleton way{Uint32_Index(id)};
      double la = lat(random), lo = lon(random);
      std::vector<uint32_t> tiles;
      // Each way is a walk of five points, each moved up to 0.01 degrees in both axes from the
      // last, so ways stay small.
      for (int k = 0; k < 5; ++k, la += step(random), lo += step(random)) {
        way.geometry.push_back(encode_coord(la, lo));
        tiles.push_back(way.geometry.back().upper_word);
      }
      // The way's index comes from the tiles of all five of its points.
      result.ways[Uint31_Index(calc_index(tiles))].push_back(way);
    }
    return result;
  }();
  return set;
}

void BM_CheapStage(benchmark::State& state) {
  const double side = state.range(0) / 100.0;
  const Bbox_Filter filter(Bbox_Double{50.2, 7.2, 50.2 + side, 7.2 + side});
  // The side of the box in degrees is the argument over 100: 1 gives 0.01, 10 gives 0.1 and 50
  // gives 0.5, each box starting from the corner at 50.2 N, 7.2 E inside the data's square.
  filter.get_ranges_31();
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration filters its own copy, made while timing is paused, so copying is not counted.
    Set set = synthetic_set();
    state.ResumeTiming();
    filter.filter(set);
    benchmark::DoNotOptimize(set);
  }
  // 1,100,000 items per iteration: the million nodes plus the hundred thousand ways.
  state.SetItemsProcessed(state.iterations() * 1100000);
}
BENCHMARK(BM_CheapStage)->Arg(1)->Arg(10)->Arg(50)->ArgName("side_hundredths")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
