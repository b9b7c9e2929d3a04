// Set union and difference over a million nodes: elements per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <vector>

#include "elements/set.h"

namespace {

using Node_Map = std::map<Uint32_Index, std::vector<Node_Skeleton>>;

// `total` nodes spread over indexes of `per_index` nodes each; ids start at
// `first` and step by `step`, so two maps can overlap by half.
Node_Map make_nodes(uint64_t total, uint64_t per_index, uint64_t first, uint64_t step) {
  Node_Map map;
  uint64_t id = first;
  // The k-th node, counting from 0, gets id first + k*step and goes into index k / per_index. With
  // first 1, step 2 and per_index 64, the ids are 1, 3, 5, … and nodes 0 to 63 share index 0.
  // Within each index the ids ascend.
  for (uint64_t done = 0; done < total; ++id) {
    auto& vec = map[Uint32_Index(static_cast<uint32_t>(done / per_index))];
    vec.emplace_back(Uint64(first + (id - first) * step), 0u);
    ++done;
  }
  return map;
}

constexpr uint64_t kElements = 1000000;

void BM_Union(benchmark::State& state) {
  const uint64_t per_index = static_cast<uint64_t>(state.range(0));
  // target holds the even ids 0 to 1,999,998 and source the odd ids 1 to 1,999,999, in the same
  // index layout, so every vector must be merged.
  const Node_Map target = make_nodes(kElements, per_index, 0, 2);
  const Node_Map source = make_nodes(kElements, per_index, 1, 2);
  for (auto _ : state) {
    // The union changes `into`, so a fresh copy is made for each run, with the copy kept out of
    // the timing.
    state.PauseTiming();
    Node_Map into = target;
    state.ResumeTiming();
    benchmark::DoNotOptimize(indexed_set_union(into, source));
  }
  state.SetItemsProcessed(state.iterations() * 2 * kElements);
}
// With 1 << 20 per index, all 1,000,000 nodes fall into index 0 and form a single vector.
BENCHMARK(BM_Union)->Arg(64)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_Historic_Union(benchmark::State& state) {
  // Each id appears in both maps, with 100 in target and 200 in source, in 4,096 nodes per index.
  std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>> target, source;
  for (uint64_t i = 0; i < kElements; ++i) {
    target[Uint32_Index(static_cast<uint32_t>(i / 4096))].emplace_back(
        Node_Skeleton(Uint64(i), 0u), 100);
    source[Uint32_Index(static_cast<uint32_t>(i / 4096))].emplace_back(
        Node_Skeleton(Uint64(i), 0u), 200);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto into = target;
    state.ResumeTiming();
    benchmark::DoNotOptimize(indexed_set_union(into, source));
  }
  state.SetItemsProcessed(state.iterations() * 2 * kElements);
}
BENCHMARK(BM_Historic_Union)->Unit(benchmark::kMillisecond);

void BM_Difference(benchmark::State& state) {
  const uint64_t per_index = static_cast<uint64_t>(state.range(0));
  const Node_Map target = make_nodes(kElements, per_index, 0, 1);
  // target holds ids 0 to 999,999, one apart; subtrahend holds the even ids 0 to 1,999,998.
  const Node_Map subtrahend = make_nodes(kElements, per_index, 0, 2);
  for (auto _ : state) {
    state.PauseTiming();
    Node_Map from = target;
    state.ResumeTiming();
    indexed_set_difference(from, subtrahend);
    benchmark::DoNotOptimize(from);
  }
  state.SetItemsProcessed(state.iterations() * 2 * kElements);
}
BENCHMARK(BM_Difference)->Arg(64)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// One element at a time into large vectors, as statements add them.
void BM_Single_Element_Union(benchmark::State& state) {
  const Node_Map target = make_nodes(kElements, 4096, 0, 2);
  for (auto _ : state) {
    state.PauseTiming();
    Node_Map into = target;
    state.ResumeTiming();
    // The odd ids 1 to 19,999 give 10,000 single-node unions. Id 2k+1 goes into index (2k+1) /
    // 8192, which equals target's index k / 4096 for its neighbour 2k. For example, id 8193 joins
    // index 1, which holds target's ids 8192 to 16382.
    for (uint64_t id = 1; id < 20001; id += 2) {
      Node_Map one;
      one[Uint32_Index(static_cast<uint32_t>(id / 8192))].emplace_back(Uint64(id), 0u);
      benchmark::DoNotOptimize(indexed_set_union(into, one));
    }
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Single_Element_Union)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
