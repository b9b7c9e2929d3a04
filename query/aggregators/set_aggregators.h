/*
 * Declares the six aggregator statement classes of the expression language. Five of them fold text
 * and are stamped out by a macro that fixes their names, string result kind and folding state. The
 * geometry concatenation class is written out by hand because it overrides the geometry state
 * instead. Evaluator_Aggregator_Syntax reads the static names to print each statement, and the
 * registration objects read them to make it from XML or compact syntax.
 */
#ifndef TESSEL_QUERY_AGGREGATORS_SET_AGGREGATORS_H
#define TESSEL_QUERY_AGGREGATORS_SET_AGGREGATORS_H

// The six aggregators of the expression language; each only names itself
// and chooses its folding state.

#include "query/aggregators/folding_states.h"
#include "query/aggregators/set_aggregator.h"

// Each class inherits the syntax constructor and overrides only get_aggregator;
// get_geometry_aggregator stays null, so get_geometry_task gives null for these five classes.
#define TESSEL_TEXT_AGGREGATOR(Class, Element, Function, make_state)                     \
  class Class : public Evaluator_Aggregator_Syntax<Class> {                            \
   public:                                                                             \
    static constexpr const char* element_name = Element;                               \
    static constexpr const char* function_name = Function;                             \
    static constexpr Statement::Eval_Return_Type result_kind = Statement::string;     \
    using Evaluator_Aggregator_Syntax<Class>::Evaluator_Aggregator_Syntax;            \
    std::unique_ptr<Value_Aggregator> get_aggregator() const override { return make_state(); } \
  };

TESSEL_TEXT_AGGREGATOR(Evaluator_Union_Value, "eval-union", "u", make_union_state)
TESSEL_TEXT_AGGREGATOR(Evaluator_Min_Value, "eval-min", "min", make_minimum_state)
// The element name of "max" is written with a "u" in it.
TESSEL_TEXT_AGGREGATOR(Evaluator_Max_Value, "eval-umax", "max", make_maximum_state)
TESSEL_TEXT_AGGREGATOR(Evaluator_Sum_Value, "eval-sum", "sum", make_sum_state)
TESSEL_TEXT_AGGREGATOR(Evaluator_Set_Value, "eval-set", "set", make_value_set_state)
#undef TESSEL_TEXT_AGGREGATOR

class Evaluator_Geom_Concat_Value : public Evaluator_Aggregator_Syntax<Evaluator_Geom_Concat_Value> {
 public:
  static constexpr const char* element_name = "eval-geom-concat";
  static constexpr const char* function_name = "gcat";
  static constexpr Statement::Eval_Return_Type result_kind = Statement::geometry;
  using Evaluator_Aggregator_Syntax<Evaluator_Geom_Concat_Value>::Evaluator_Aggregator_Syntax;
  // Only the geometry state is supplied, so get_string_task gives null for gcat.
  std::unique_ptr<Geometry_Aggregator> get_geometry_aggregator() const override {
    return make_concatenation_state();
  }
};

#endif
