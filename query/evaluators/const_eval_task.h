#ifndef TESSEL_QUERY_EVALUATORS_CONST_EVAL_TASK_H
#define TESSEL_QUERY_EVALUATORS_CONST_EVAL_TASK_H

// Tasks that give one fixed value for every element: what aggregators hand
// out after computing their value over a whole set.

#include <memory>
#include <string>

#include "query/eval_task.h"
#include "query/value_watch.h"

class Const_Eval_Task : public Eval_Task {
 public:
  explicit Const_Eval_Task(std::string value) : value_(std::move(value)) {}
  using Eval_Task::eval;
  std::string eval(const std::string*) const override { return value_; }

 private:
  std::string value_;
};

// Hands out a new copy of its geometry on every evaluation, or none. The
// geometry (a join of a whole set can be of any size) is held against the
// memory limit of the watch while the task lives.
class Const_Eval_Geometry_Task : public Eval_Geometry_Task {
 public:
  explicit Const_Eval_Geometry_Task(std::unique_ptr<Opaque_Geometry> geometry,
                                    const Value_Watch& watch = Value_Watch());
  using Eval_Geometry_Task::eval;
  Opaque_Geometry* eval() const override;

 private:
  std::unique_ptr<Opaque_Geometry> geometry_;
  Held_Value held_;
};

#endif
