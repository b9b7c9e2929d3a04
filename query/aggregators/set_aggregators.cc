/*
 * Registers each of the six aggregators under its XML element name and its compact function name
 * as these namespace-scope objects are constructed.
 */
#include "query/aggregators/set_aggregators.h"

namespace {

const Aggregator_Registration<Evaluator_Union_Value> union_fn;
const Aggregator_Registration<Evaluator_Min_Value> min_fn;
const Aggregator_Registration<Evaluator_Max_Value> max_fn;
const Aggregator_Registration<Evaluator_Sum_Value> sum_fn;
const Aggregator_Registration<Evaluator_Set_Value> set_fn;
const Aggregator_Registration<Evaluator_Geom_Concat_Value> gcat_fn;

}  // namespace
