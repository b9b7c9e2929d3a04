#include "query/sets/filter_constraint.h"

#include <map>
#include <memory>
#include <vector>

#include "elements/set.h"
#include "query/evaluator.h"
#include "query/resource_manager.h"
#include "query/sets/filter_statement.h"
#include "query/set_walk.h"
#include "query/value_rules.h"
#include "query/value_watch.h"

namespace {

// Keeps, under each index, the elements whose value is true, in their
// order. An index left without elements stays; the query removes it.
// A set has millions of elements, so the evaluations are paced as work.
template <typename Index, typename Element>
void keep_true(std::map<Index, std::vector<Element>>& elements, const Set_With_Context& context,
               const Eval_Task& task, Paced_Work& work) {
  for (auto& [index, list] : elements) {
    std::vector<Element> kept;
    for (Element& element : list) {
      const std::string value = task.eval(context.get_context(index, element), nullptr);
      work.done_timed(value.size());
      if (is_true(value)) kept.push_back(std::move(element));
    }
    list.swap(kept);
  }
}

}  // namespace

void Filter_Constraint::filter(const Statement& query, Resource_Manager& rman, Set& into) {
  Evaluator* criterion = owner.get_criterion();
  if (!criterion) return;
  const Requested_Context requested = criterion->request_context();
  Prepare_Task_Context task_context(requested, query, rman);
  std::unique_ptr<Eval_Task> task = criterion->get_string_task(task_context, nullptr);
  // What the expression reads of the element at hand, for the set being
  // filtered, which is no named set.
  if (!task) return;
  Set_With_Context element_context;
  element_context.parent = &task_context;
  element_context.prefetch(requested.pending_usage, into, query, rman);
  Paced_Work work(task_context.value_watch());
  visit_in_loop_order(
      into, [&](auto& elements, auto) { keep_true(elements, element_context, *task, work); });
}
