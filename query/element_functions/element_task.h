#ifndef TESSEL_QUERY_ELEMENT_FUNCTIONS_ELEMENT_TASK_H
#define TESSEL_QUERY_ELEMENT_FUNCTIONS_ELEMENT_TASK_H

// A task whose value depends on the element kind: Derived supplies
// `value(const Element_With_Context<Kind>&, const std::string* key)` for
// every kind (overloads or a template) and the text it gives without an
// element as `without_element`. Member positions answer for the way or
// relation itself.

#include <string>

#include "query/eval_task.h"

template <typename Derived>
class Element_Eval_Task : public Eval_Task {
 public:
  std::string eval(const std::string*) const override { return Derived::without_element; }
#define TESSEL_ELEMENT_EVAL(Kind)                                                       \
  std::string eval(const Element_With_Context<Kind>& data, const std::string* key)     \
      const override {                                                                  \
    return static_cast<const Derived&>(*this).value(data, key);                        \
  }
  TESSEL_EACH_ELEMENT_KIND(TESSEL_ELEMENT_EVAL)
#undef TESSEL_ELEMENT_EVAL
  using Eval_Task::eval;
};

#endif
