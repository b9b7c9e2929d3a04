/*
 * Holds one fixed geometry, charged to the watch by its byte size while the task lives, and hands
 * each caller a fresh clone.
 */
#include "query/evaluators/const_eval_task.h"

#include "elements/geometry_size.h"

Const_Eval_Geometry_Task::Const_Eval_Geometry_Task(std::unique_ptr<Opaque_Geometry> geometry,
                                                   const Value_Watch& watch)
    : geometry_(std::move(geometry)), held_(watch, geometry_ ? geometry_bytes(*geometry_) : 0) {}

Opaque_Geometry* Const_Eval_Geometry_Task::eval() const {
  return geometry_ ? geometry_->clone().release() : nullptr;
}
