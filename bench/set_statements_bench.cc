// Block and set statements on sets in memory: union and difference of two
// sets of a million nodes, complete along a chain of 10^4 steps, foreach
// with an empty body over 10^5 nodes, for grouping a million nodes into 10
// and into 10^5 groups. The union and difference are shown beside the bare
// set operations they are built on, the grouping beside a bare map of
// groups.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "elements/set.h"
#include "query/evaluator.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "storage/transaction.h"

namespace {

constexpr uint64_t kMillion = 1000000;

// `total` nodes, 4096 to an index, ids from `first` in steps of `step`.
Set node_set(uint64_t total, uint64_t first, uint64_t step) {
  Set set;
  for (uint64_t i = 0; i < total; ++i)
    set.nodes[Uint32_Index(static_cast<uint32_t>(i / 4096))].emplace_back(Uint64(first + i * step),
                                                                           0u);
  return set;
}

// A request's runtime without a database: the statements here read none.
struct Runtime {
  Runtime() {
    char pattern[] = "/tmp/set_statements_bench_XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    transaction = std::make_unique<Nonsynced_Transaction>(false, false, dir + "/", "");
    rman = std::make_unique<Resource_Manager>(*transaction, nullptr, nullptr, nullptr);
  }
  ~Runtime() {
    rman.reset();
    transaction.reset();
    rmdir(dir.c_str());
  }
  void put(const std::string& name, Set set) { rman->swap_set(name, set); }

  std::string dir;
  Request_Scope scope{nullptr};
  Parsed_Query settings;
  Statement::Factory factory{settings};
  std::unique_ptr<Nonsynced_Transaction> transaction;
  std::unique_ptr<Resource_Manager> rman;
};

// `(.a; .b;)->.r;` or `(.a; - .b;)->.r;`
Statement* two_operands(Runtime& runtime, const std::string& element) {
  Statement* block = runtime.factory.create_statement(element, 1, {{"into", "r"}});
  block->add_statement(runtime.factory.create_statement("item", 1, {{"from", "a"}}), "");
  block->add_statement(runtime.factory.create_statement("item", 1, {{"from", "b"}}), "");
  return block;
}

void BM_Union_Statement(benchmark::State& state) {
  Runtime runtime;
  runtime.put("a", node_set(kMillion, 0, 2));
  runtime.put("b", node_set(kMillion, 1, 2));
  Statement* block = two_operands(runtime, "union");
  for (auto _ : state) block->execute(*runtime.rman);
  state.SetItemsProcessed(state.iterations() * 2 * kMillion);
}
BENCHMARK(BM_Union_Statement)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Difference_Statement(benchmark::State& state) {
  Runtime runtime;
  runtime.put("a", node_set(kMillion, 0, 1));
  runtime.put("b", node_set(kMillion, 0, 2));
  Statement* block = two_operands(runtime, "difference");
  for (auto _ : state) block->execute(*runtime.rman);
  state.SetItemsProcessed(state.iterations() * 2 * kMillion);
}
BENCHMARK(BM_Difference_Statement)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchors: copying both operands as the items do, then the bare set
// operation.
void BM_Bare_Union(benchmark::State& state) {
  const Set a = node_set(kMillion, 0, 2), b = node_set(kMillion, 1, 2);
  for (auto _ : state) {
    Set into = a, from = b;
    benchmark::DoNotOptimize(indexed_set_union(into.nodes, from.nodes));
  }
  state.SetItemsProcessed(state.iterations() * 2 * kMillion);
}
BENCHMARK(BM_Bare_Union)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Bare_Difference(benchmark::State& state) {
  const Set a = node_set(kMillion, 0, 1), b = node_set(kMillion, 0, 2);
  for (auto _ : state) {
    Set from = a, minus = b;
    indexed_set_difference(from.nodes, minus.nodes);
    benchmark::DoNotOptimize(from);
  }
  state.SetItemsProcessed(state.iterations() * 2 * kMillion);
}
BENCHMARK(BM_Bare_Difference)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of a chain: what the block is handed under "_" plus the node
// after its largest one.
class Chain_Step : public Output_Statement {
 public:
  explicit Chain_Step(uint64_t last) : Output_Statement(1), last_(last) {}
  std::string get_name() const override { return "chain-step"; }
  void execute(Resource_Manager& rman) override {
    Set next = *rman.get_set("_");
    auto& top = next.nodes.rbegin()->second;
    const uint64_t id = top.back().id.value + 1;
    if (id <= last_) top.emplace_back(Uint64(id), 0u);
    transfer_output(rman, next);
  }
  std::string dump_xml(const std::string&) const override { return ""; }
  std::string dump_compact_ql(const std::string&) const override { return ""; }
  std::string dump_pretty_ql(const std::string&) const override { return ""; }

 private:
  uint64_t last_;
};

void BM_Complete_Chain(benchmark::State& state) {
  const uint64_t steps = static_cast<uint64_t>(state.range(0));
  Runtime runtime;
  Statement* repeat =
      runtime.factory.create_statement("complete", 1, {{"maxnum", std::to_string(steps)}});
  repeat->add_statement(runtime.factory.adopt(std::make_unique<Chain_Step>(steps)), "");
  for (auto _ : state) {
    runtime.put("_", node_set(1, 1, 1));
    repeat->execute(*runtime.rman);
  }
  state.counters["passes"] = static_cast<double>(steps);
  state.SetItemsProcessed(state.iterations() * steps);
}
BENCHMARK(BM_Complete_Chain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Foreach_Empty_Body(benchmark::State& state) {
  const uint64_t elements = static_cast<uint64_t>(state.range(0));
  Runtime runtime;
  runtime.put("a", node_set(elements, 0, 1));
  Statement* loop = runtime.factory.create_statement("foreach", 1, {{"from", "a"}, {"into", "e"}});
  for (auto _ : state) loop->execute(*runtime.rman);
  state.SetItemsProcessed(state.iterations() * elements);
}
BENCHMARK(BM_Foreach_Empty_Body)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The group of a node: its id modulo the number of groups, as text.
class Id_Modulo : public Evaluator {
 public:
  explicit Id_Modulo(uint64_t groups) : Evaluator(1), groups_(groups) {}
  std::string get_name() const override { return "id-modulo"; }
  std::string dump_xml(const std::string&) const override { return ""; }
  std::string dump_compact_ql(const std::string&) const override { return ""; }
  Requested_Context request_context() const override { return {}; }
  Eval_Return_Type return_type() const override { return string; }
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override {
    return std::make_unique<Task>(groups_);
  }

 private:
  struct Task : Eval_Task {
    explicit Task(uint64_t groups) : groups(groups) {}
    using Eval_Task::eval;
    std::string eval(const std::string*) const override { return ""; }
    std::string eval(const Element_With_Context<Node_Skeleton>& data,
                     const std::string*) const override {
      return std::to_string(data.element->id.value % groups);
    }
    uint64_t groups;
  };
  uint64_t groups_;
};

void BM_For_Grouping(benchmark::State& state) {
  const uint64_t groups = static_cast<uint64_t>(state.range(0));
  Runtime runtime;
  runtime.put("a", node_set(kMillion, 0, 1));
  Statement* loop = runtime.factory.create_statement("for", 1, {{"from", "a"}, {"into", "g"}});
  loop->add_statement(runtime.factory.adopt(std::make_unique<Id_Modulo>(groups)), "");
  for (auto _ : state) loop->execute(*runtime.rman);
  state.counters["groups"] = static_cast<double>(groups);
  state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_For_Grouping)->Arg(10)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: the same texts and copies into a map of groups, with no
// statement, task or frame around them.
void BM_Bare_Grouping(benchmark::State& state) {
  const uint64_t groups = static_cast<uint64_t>(state.range(0));
  const Set input = node_set(kMillion, 0, 1);
  for (auto _ : state) {
    std::map<std::string, Set> grouped;
    for (const auto& [index, list] : input.nodes)
      for (const Node_Skeleton& node : list)
        grouped[std::to_string(node.id.value % groups)].nodes[index].push_back(node);
    benchmark::DoNotOptimize(grouped);
  }
  state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_Bare_Grouping)->Arg(10)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
