#include "query/evaluators/const_eval_task.h"

Opaque_Geometry* Const_Eval_Geometry_Task::eval() const {
  return geometry_ ? geometry_->clone().release() : nullptr;
}
