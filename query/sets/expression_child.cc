/*
 * Two helpers for statements whose expression is an evaluator child. One picks that child and
 * checks its kind; the other evaluates the expression once with no element in context.
 */
#include "query/sets/expression_child.h"

#include <memory>

#include "query/evaluator.h"
#include "query/evaluation_context.h"

Evaluator* expression_child(Statement& parent, Statement* child,
                            const Statement::Return_Type_Checker& checker) {
  auto* evaluator = dynamic_cast<Evaluator*>(child);
  // A child that is not an evaluator returns null with no message, and the caller reports it.
  if (evaluator && !checker.matches(evaluator->return_type()))
    parent.add_static_error("Evaluator for " + checker.expectation() + " expected, but element \"" +
                            evaluator->get_name() + "\" is an evaluator for " +
                            Statement::eval_to_string(evaluator->return_type()) + ".");
  return evaluator;
}

bool text_without_element(Evaluator& expression, const Statement& asking, Resource_Manager& rman,
                          std::string& text) {
  Prepare_Task_Context context(expression.request_context(), asking, rman);
  std::unique_ptr<Eval_Task> task = expression.get_string_task(context, nullptr);
  // Without a task, `text` is left untouched and false is returned.
  if (!task) return false;
  text = task->eval(nullptr);
  return true;
}
