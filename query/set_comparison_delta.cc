#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "query/evaluator.h"
#include "query/set_comparison.h"
#include "query/set_comparison_passes.h"
#include "query/value_watch.h"

using namespace tessel::set_comparison;

namespace {

enum Kind_Slot { NODES = 0, WAYS = 1, RELATIONS = 2 };

// The value of the delta expression for one old element. Versions of one
// id keep their set order (stable sort) and each new element consumes the
// first one left, so the result never depends on how the sort breaks ties.
struct Old_Value {
  uint64_t id;
  std::string value;
  bool consumed = false;
};

using Old_Values = std::array<std::vector<Old_Value>, 3>;
using Id_Lists = std::array<std::vector<uint64_t>, 3>;

// Calls visit(slot, id, value) for every element of the set; false when the
// expression yields no text task. A set has millions of elements and each
// value may be long, so the evaluations are work of `work`.
template <typename Visit>
bool evaluate_set(Evaluator& delta, const Statement& stmt, Resource_Manager& rman, const Set& set,
                  Paced_Work& work, Visit visit) {
  const Requested_Context requested = delta.request_context();
  Prepare_Task_Context task_context(requested, stmt, rman);
  std::unique_ptr<Eval_Task> task = delta.get_string_task(task_context, nullptr);
  if (!task) return false;
  Set_With_Context element_context;
  element_context.parent = &task_context;
  element_context.prefetch(requested.pending_usage, set, stmt, rman);
  auto each = [&](Kind_Slot slot, const auto& elements) {
    for (const auto& [index, list] : elements)
      for (const auto& element : list) {
        std::string value = task->eval(element_context.get_context(index, element), nullptr);
        work.done_timed(value.size());
        visit(slot, uint64_t(element.id.value), std::move(value));
      }
  };
  each(NODES, set.nodes);
  each(NODES, set.attic_nodes);
  each(WAYS, set.ways);
  each(WAYS, set.attic_ways);
  each(RELATIONS, set.relations);
  each(RELATIONS, set.attic_relations);
  return true;
}

void consume(std::vector<Old_Value>& old, uint64_t id, const std::string& value,
             std::vector<uint64_t>& changed) {
  auto it = first_unconsumed(
      old, id, [](const Old_Value& entry) { return entry.id; },
      [](const Old_Value& entry) { return entry.consumed; });
  if (it == old.end()) {
    if (!value.empty()) changed.push_back(id);
    return;
  }
  if (it->value != value) changed.push_back(id);
  it->consumed = true;
}

// Old elements no new element consumed count as changed unless their
// value was empty.
void finish_values(std::vector<Old_Value>& old, std::vector<uint64_t>& changed) {
  for (const Old_Value& entry : old)
    if (!entry.consumed && !entry.value.empty()) changed.push_back(entry.id);
  old.clear();
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
}

template <typename Index, typename Element>
void keep_ids(std::map<Index, std::vector<Element>>& elements, const std::vector<uint64_t>& ids) {
  for (auto it = elements.begin(); it != elements.end();) {
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Element& element) {
                                return !std::binary_search(ids.begin(), ids.end(),
                                                           uint64_t(element.id.value));
                              }),
               list.end());
    it = list.empty() ? elements.erase(it) : std::next(it);
  }
}

}  // namespace

Diff_Set Set_Comparison::compare_to_lhs(Resource_Manager& rman, const Statement& stmt,
                                        const Set& new_set, Evaluator& delta, bool adiff) {
  Diff_Set result;
  if (compared_) return result;
  compared_ = true;

  const uint64_t new_date = rman.get_desired_timestamp();
  rman.set_desired_timestamp(old_date_);
  // The values of the old side are kept until the new side has consumed
  // them.
  Paced_Work work{Value_Watch(rman, stmt)};
  Old_Values old_values;
  const bool old_task = evaluate_set(delta, stmt, rman, old_set_, work,
                                     [&](Kind_Slot slot, uint64_t id, std::string value) {
                                       work.keep(sizeof(Old_Value) + value.size());
                                       old_values[slot].push_back({id, std::move(value)});
                                     });
  for (auto& list : old_values)
    std::stable_sort(list.begin(), list.end(),
                     [](const Old_Value& lhs, const Old_Value& rhs) { return lhs.id < rhs.id; });
  rman.set_desired_timestamp(new_date);

  Id_Lists changed;
  const bool new_task = evaluate_set(delta, stmt, rman, new_set, work,
                                     [&](Kind_Slot slot, uint64_t id, const std::string& value) {
                                       consume(old_values[slot], id, value, changed[slot]);
                                     });
  if (!old_task || !new_task) {
    release_old_side(rman);
    return result;
  }
  for (size_t slot = 0; slot < 3; ++slot) finish_values(old_values[slot], changed[slot]);
  work.keep_in_all(0);

  // Narrowed for good: tags, metadata and geometry are read only for the
  // changed elements.
  keep_ids(old_set_.nodes, changed[NODES]);
  keep_ids(old_set_.attic_nodes, changed[NODES]);
  keep_ids(old_set_.ways, changed[WAYS]);
  keep_ids(old_set_.attic_ways, changed[WAYS]);
  keep_ids(old_set_.relations, changed[RELATIONS]);
  keep_ids(old_set_.attic_relations, changed[RELATIONS]);

  const std::vector<uint64_t>* only[3] = {&changed[NODES], &changed[WAYS], &changed[RELATIONS]};
  Held_Value held(Value_Watch(rman, stmt), 0);
  run_passes(rman, stmt, old_set_, old_date_, new_set, {1, 0, 0, 0}, adiff, old_, result, held,
             only);
  release_old_side(rman);
  return result;
}
