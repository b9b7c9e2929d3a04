#ifndef TESSEL_QUERY_AGGREGATORS_FOLDING_STATES_H
#define TESSEL_QUERY_AGGREGATORS_FOLDING_STATES_H

// How the set aggregators fold one value per element into one result. Each
// state starts empty; the aggregator feeds it every element's value and
// asks for the result once.

#include <memory>

#include "query/eval_task.h"

// "u": the one non-empty value all elements share, else a fixed marker.
std::unique_ptr<Value_Aggregator> make_union_state();
// "min" and "max": as integers while every value is one, else as numbers,
// else the extreme non-empty text in byte order.
std::unique_ptr<Value_Aggregator> make_minimum_state();
std::unique_ptr<Value_Aggregator> make_maximum_state();
// "sum": an integer sum, a number sum, or "NaN" once a value is neither.
std::unique_ptr<Value_Aggregator> make_sum_state();
// "set": the distinct non-empty values, sorted, joined by ";".
std::unique_ptr<Value_Aggregator> make_value_set_state();
// "gcat": every geometry as one component of a compound geometry.
std::unique_ptr<Geometry_Aggregator> make_concatenation_state();

#endif
