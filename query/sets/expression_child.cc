#include "query/sets/expression_child.h"

#include "query/evaluator.h"

Evaluator* expression_child(Statement& parent, Statement* child,
                            const Statement::Return_Type_Checker& checker) {
  auto* evaluator = dynamic_cast<Evaluator*>(child);
  if (evaluator && !checker.matches(evaluator->return_type()))
    parent.add_static_error("Evaluator for " + checker.expectation() + " expected, but element \"" +
                            evaluator->get_name() + "\" is an evaluator for " +
                            Statement::eval_to_string(evaluator->return_type()) + ".");
  return evaluator;
}
