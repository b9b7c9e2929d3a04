/*
 * Provides a fixture that builds block and set statements through a Statement::Factory tied to
 * fresh Parsed_Query settings and runs them against a Resource_Manager on an empty temporary
 * directory. Results are read back as short texts in storage order. Scripted substatements run an
 * action supplied by the test and count their runs, and writer builds one that transfers a fixed
 * set to its output name. The factory takes ownership of scripted statements through unique_ptr,
 * so the raw pointers handed back stay tied to the fixture's factory.
 */
#ifndef TESSEL_TESTS_QUERY_SETS_BLOCK_FIXTURE_H
#define TESSEL_TESTS_QUERY_SETS_BLOCK_FIXTURE_H

// Runs block and set statements on sets the test writes, without a
// database: a scripted statement stands for any substatement, and sets are
// read back as "n3", "w7", "an9@100" texts in stored order.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "elements/set.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "storage/transaction.h"
#include "tests/query/recording_error_output.h"
#include "tests/query/unprinted_statement.h"
#include "tests/storage/temp_dir.h"

// A substatement that does whatever the test tells it, with a result name.
class Scripted : public Unprinted<Output_Statement> {
 public:
  using Action = std::function<void(Resource_Manager&, Scripted&)>;
  Scripted(std::string into, Action action, std::string name = "scripted")
      : Unprinted(1), action_(std::move(action)), name_(std::move(name)) {
    // The name given here is the output that write later transfers sets to.
    set_output(std::move(into));
  }
  std::string get_name() const override { return name_; }
  void execute(Resource_Manager& rman) override {
    // The run is counted before the action runs, so a test can check how often a block executed
    // its body.
    ++runs;
    action_(rman, *this);
  }
  void write(Resource_Manager& rman, Set set) { transfer_output(rman, set); }

  int runs = 0;

 private:
  Action action_;
  std::string name_;
};

inline Set node_set(const std::vector<uint64_t>& ids, uint32_t index = 1) {
  Set set;
  // Every id goes into one index bucket, 1 by default, in the order given, without sorting or
  // removing duplicates.
  for (uint64_t id : ids) set.nodes[Uint32_Index(index)].emplace_back(Uint64(id), 0u);
  return set;
}

inline Set way_set(const std::vector<uint32_t>& ids, uint32_t index = 1) {
  Set set;
  for (uint32_t id : ids) set.ways[Uint31_Index(index)].emplace_back(Uint32_Index(id));
  return set;
}

inline Set merged(Set a, const Set& b) {
  // Unions the seven element kinds of b into a copy of a. Derived elements come from a alone.
  indexed_set_union(a.nodes, b.nodes);
  indexed_set_union(a.ways, b.ways);
  indexed_set_union(a.relations, b.relations);
  indexed_set_union(a.attic_nodes, b.attic_nodes);
  indexed_set_union(a.attic_ways, b.attic_ways);
  indexed_set_union(a.attic_relations, b.attic_relations);
  indexed_set_union(a.areas, b.areas);
  return a;
}

// Every element of a set as text, kind by kind in storage order.
inline std::vector<std::string> texts(const Set* set) {
  std::vector<std::string> result;
  // A null set gives an empty list, so a name never stored compares equal to Texts{}.
  if (!set) return result;
  for (const auto& [index, list] : set->nodes)
    for (const auto& e : list) result.push_back("n" + std::to_string(e.id.value));
  for (const auto& [index, list] : set->ways)
    for (const auto& e : list) result.push_back("w" + std::to_string(e.id.value));
  for (const auto& [index, list] : set->relations)
    for (const auto& e : list) result.push_back("r" + std::to_string(e.id.value));
  for (const auto& [index, list] : set->attic_nodes)
    for (const auto& e : list)
      result.push_back("an" + std::to_string(e.id.value) + "@" + std::to_string(e.timestamp));
  for (const auto& [index, list] : set->attic_ways)
    for (const auto& e : list) result.push_back("aw" + std::to_string(e.id.value));
  for (const auto& [index, list] : set->attic_relations)
    for (const auto& e : list) result.push_back("ar" + std::to_string(e.id.value));
  for (const auto& [index, list] : set->areas)
    for (const auto& e : list) result.push_back("a" + std::to_string(e.id));
  for (const auto& [index, list] : set->deriveds)
    for (const auto& e : list) result.push_back("d" + std::to_string(e.id.value));
  return result;
}

using Texts = std::vector<std::string>;

class Block_Test : public testing::Test {
 protected:
  Statement* make(const std::string& element, const Statement::Attributes& attributes = {}) {
    return factory.create_statement(element, 1, attributes);
  }
  Scripted* scripted(const std::string& into, Scripted::Action action,
                     const std::string& name = "scripted") {
    auto owned = std::make_unique<Scripted>(into, std::move(action), name);
    Scripted* result = owned.get();
    factory.adopt(std::move(owned));
    return result;
  }
  // A substatement that writes a copy of `content` under `into`.
  Scripted* writer(const std::string& into, const Set& content) {
    // content is captured by value, so every run writes the same copy, however often the
    // substatement executes.
    return scripted(into, [content](Resource_Manager& rman, Scripted& self) {
      self.write(rman, content);
    });
  }
  // The local set is left with the stored name's earlier content, which is discarded.
  void put(const std::string& name, Set set) { rman.swap_set(name, set); }
  Texts get(const std::string& name) { return texts(rman.get_set(name)); }

  Temp_Dir dir;
  Nonsynced_Transaction transaction{false, false, dir.dir(), ""};
  Recording_Error_Output errors;
  Request_Scope scope{&errors};
  Parsed_Query settings;
  Statement::Factory factory{settings};
  // Declared after the transaction and the error output it is built from, so both exist when it is
  // constructed.
  Resource_Manager rman{transaction, nullptr, nullptr, &errors};
};

#endif
