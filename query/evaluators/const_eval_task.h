#ifndef TESSEL_QUERY_EVALUATORS_CONST_EVAL_TASK_H
#define TESSEL_QUERY_EVALUATORS_CONST_EVAL_TASK_H

// Tasks that give one fixed value for every element: what aggregators hand
// out after computing their value over a whole set.

#include <memory>
#include <string>

#include "query/eval_task.h"

class Const_Eval_Task : public Eval_Task {
 public:
  explicit Const_Eval_Task(std::string value) : value_(std::move(value)) {}
  using Eval_Task::eval;
  std::string eval(const std::string*) const override { return value_; }

 private:
  std::string value_;
};

// Hands out a new copy of its geometry on every evaluation, or none.
class Const_Eval_Geometry_Task : public Eval_Geometry_Task {
 public:
  explicit Const_Eval_Geometry_Task(std::unique_ptr<Opaque_Geometry> geometry)
      : geometry_(std::move(geometry)) {}
  using Eval_Geometry_Task::eval;
  Opaque_Geometry* eval() const override;

 private:
  std::unique_ptr<Opaque_Geometry> geometry_;
};

#endif
