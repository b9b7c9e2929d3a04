// Nanoseconds per element for expressions a filter evaluates on every
// element, built through the front end and the factory and run through their
// tasks over a million in-memory nodes. The anchor is the same test written
// directly in C++ (one tag lookup, one integer read, one compare). Also the
// angles at every vertex of 2,000-node ways, per vertex, beside the walk
// alone (per_vertex(pos())).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "elements/line_geometries.h"
#include "tests/query/evaluators/expression_core.h"

namespace {

// Every ns_per_element figure divides by this count.
constexpr std::size_t element_count = 1000000;

// Node i gets id i+1 and a maxspeed tag of 10*(i%13), giving "0" to "120". Seven of those thirteen
// values exceed 50. Every third node gets a name and every fifth a width. For example, i=15 gives
// maxspeed "20", name "Street 15" and width "1.5".
struct Nodes {
  Nodes() {
    nodes.reserve(element_count);
    tags.reserve(element_count);
    for (std::size_t i = 0; i < element_count; ++i) {
      nodes.emplace_back(Uint64(static_cast<uint64_t>(i + 1)), 0u);
      Tag_List list = {{"highway", "residential"}, {"maxspeed", std::to_string(10 * (i % 13))}};
      if (i % 3 == 0)
        list.emplace_back("name", "Street " + std::to_string(i));
      if (i % 5 == 0)
        list.emplace_back("width", std::to_string(i % 7) + ".5");
      tags.push_back(std::move(list));
    }
  }
  std::vector<Node_Skeleton> nodes;
  std::vector<Tag_List> tags;
};

// Built once on first use, before any timing loop runs, and shared by every element benchmark.
const Nodes& nodes() {
  static const Nodes data;
  return data;
}

// Expression building stays outside the timing. A build with no evaluator or with any error skips
// the benchmark instead of timing it.
void evaluate(benchmark::State& state, const char* text, const char* figure) {
  const Nodes& data = nodes();
  harness::Expression expression(text, Statement::elem_eval);
  if (!expression.evaluator || !expression.all_errors().empty()) {
    state.SkipWithError("expression not built");
    return;
  }
  auto task = expression.string_task();
  std::size_t hits = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // One context is reused for all nodes. Only its element and tags pointers change per node.
    Element_With_Context<Node_Skeleton> context;
    for (std::size_t i = 0; i < element_count; ++i) {
      context.element = &data.nodes[i];
      context.tags = &data.tags[i];
      // Counting results equal to "1" makes each evaluation's output used, so the loop cannot be
      // dropped.
      hits += task->eval(context, nullptr) == "1";
    }
    // Only the inner loop is timed, with steady_clock, and seconds add up over iterations.
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  benchmark::DoNotOptimize(hits);
  // For example, 3 iterations taking 0.3 s in total give 0.3e9 / 3e6 = 100 ns per element.
  const double ns = seconds * 1e9 / (static_cast<double>(state.iterations()) * element_count);
  state.counters["ns_per_element"] = ns;
  // Stored under the figure name that summary looks up for its ratios.
  bench_summary::record(figure, ns);
}

void speed_and_name(benchmark::State& state) {
  evaluate(state, "t[\"maxspeed\"]>50&&is_tag(\"name\")", "speed_and_name");
}

void doubled_width(benchmark::State& state) {
  evaluate(state, "number(t[\"width\"])*2>5", "doubled_width");
}

void conditional(benchmark::State& state) {
  evaluate(state, "is_tag(\"name\")?t[\"maxspeed\"]>=100:lrs_in(t[\"highway\"],\"primary;residential\")",
           "conditional");
}

// The same test as speed_and_name without evaluators.
void direct_code(benchmark::State& state) {
  // Hand-written equivalent of speed_and_name. A node without maxspeed keeps speed 0 and so never
  // counts.
  const Nodes& data = nodes();
  std::size_t hits = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < element_count; ++i) {
      long long speed = 0;
      bool named = false;
      for (const auto& [key, value] : data.tags[i]) {
        if (key == "maxspeed")
          speed = std::strtoll(value.c_str(), nullptr, 0);
        named |= key == "name";
      }
      hits += speed > 50 && named;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  benchmark::DoNotOptimize(hits);
  const double ns = seconds * 1e9 / (static_cast<double>(state.iterations()) * element_count);
  state.counters["ns_per_element"] = ns;
  bench_summary::record("direct", ns);
}

constexpr std::size_t way_count = 200;
constexpr std::size_t way_length = 2000;

// Zigzag ways near Monaco, every other way closed.
struct Ways {
  // Node ids run on consecutively across ways. Latitude rises 1e-5 per node and 1e-6 per way,
  // while longitude alternates between 7.4 and 7.40002, which makes the zigzag.
  Ways() {
    for (std::size_t w = 0; w < way_count; ++w) {
      Way_Skeleton way(Uint32_Index(static_cast<uint32_t>(w + 1)));
      std::vector<Point_Double> points;
      for (std::size_t k = 0; k < way_length; ++k) {
        way.nds.push_back(Uint64(static_cast<uint64_t>(w * way_length + k + 1)));
        points.push_back({43.7 + 1e-5 * static_cast<double>(k) + 1e-6 * static_cast<double>(w),
                          7.4 + ((k % 2) ? 2e-5 : 0.0)});
      }
      // Odd ways are closed by repeating the first node as the last, in both the id list and the
      // points. Way 1's last id becomes 2001.
      if (w % 2) {
        way.nds.back() = way.nds.front();
        points.back() = points.front();
      }
      ways.push_back(std::move(way));
      // lines[w] holds the geometry of ways[w]; per_vertex relies on this pairing.
      lines.push_back(std::make_unique<Linestring_Geometry>(points));
    }
  }
  std::vector<Way_Skeleton> ways;
  std::vector<std::unique_ptr<Linestring_Geometry>> lines;
};

void per_vertex(benchmark::State& state, const char* text, const char* figure) {
  // Built on first call from whichever vertex benchmark runs first, always before its timing loop.
  static const Ways data;
  harness::Expression expression(text, Statement::elem_eval);
  if (!expression.evaluator || !expression.all_errors().empty()) {
    state.SkipWithError("expression not built");
    return;
  }
  auto task = expression.string_task();
  std::size_t characters = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Element_With_Context<Way_Skeleton> context;
    for (std::size_t w = 0; w < way_count; ++w) {
      context.element = &data.ways[w];
      context.geometry = data.lines[w].get();
      // Summing result lengths keeps the evaluation's output in use.
      characters += task->eval(context, nullptr).size();
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  benchmark::DoNotOptimize(characters);
  // The divisor uses way_length - 2 = 1998 vertices per way. For example, 5 iterations over 200
  // ways divide by 1,998,000.
  const double ns =
      seconds * 1e9 / (static_cast<double>(state.iterations()) * way_count * (way_length - 2));
  state.counters["ns_per_vertex"] = ns;
  bench_summary::record(figure, ns);
}

void vertex_angles(benchmark::State& state) {
  per_vertex(state, "per_vertex(angle())", "vertex_angles");
}

void vertex_walk(benchmark::State& state) {
  per_vertex(state, "per_vertex(pos())", "vertex_walk");
}

// Fixed iteration counts keep runs short, since each iteration walks a million nodes or 400,000
// vertices.
BENCHMARK(speed_and_name)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(doubled_width)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(conditional)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(direct_code)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(vertex_angles)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(vertex_walk)->Unit(benchmark::kMillisecond)->Iterations(5);

// The second and fourth names of each call must match the figure names passed to
// bench_summary::record.
void summary() {
  bench_summary::print_ratio("t[\"maxspeed\"]>50&&is_tag(\"name\")", "speed_and_name",
                             "direct C++", "direct", "ns/element", "expression cost");
  bench_summary::print_ratio("number(t[\"width\"])*2>5", "doubled_width", "direct C++",
                             "direct", "ns/element", "expression cost");
  bench_summary::print_ratio("conditional with lrs_in", "conditional", "direct C++", "direct",
                             "ns/element", "expression cost");
  bench_summary::print_ratio("per_vertex(angle()) on 2,000-node ways", "vertex_angles",
                             "per_vertex(pos())", "vertex_walk", "ns/vertex", "angle cost");
}

}  // namespace

int main(int argc, char** argv) { return bench_summary::run(argc, argv, summary); }
