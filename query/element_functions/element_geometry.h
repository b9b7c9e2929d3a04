#ifndef TESSEL_QUERY_ELEMENT_FUNCTIONS_ELEMENT_GEOMETRY_H
#define TESSEL_QUERY_ELEMENT_FUNCTIONS_ELEMENT_GEOMETRY_H

// The shape of the element under evaluation: whether a way is closed, a
// copy of its geometry, its length and the centre of its bounding box.

#include "elements/set_usage.h"
#include "query/element_functions/element_function.h"

TESSEL_ELEMENT_FUNCTION(Evaluator_Is_Closed, Set_Usage::SKELETON, "eval-is-closed", "is_closed")
TESSEL_ELEMENT_FUNCTION(Evaluator_Length, Set_Usage::GEOMETRY, "eval-length", "length")
TESSEL_ELEMENT_FUNCTION(Evaluator_Latitude, Set_Usage::GEOMETRY, "eval-lat", "lat")
TESSEL_ELEMENT_FUNCTION(Evaluator_Longitude, Set_Usage::GEOMETRY, "eval-lon", "lon")

class Evaluator_Geometry : public Simple_Element_Function<Evaluator_Geometry, Set_Usage::GEOMETRY> {
 public:
  static constexpr const char* element_name = "eval-geometry";
  static constexpr const char* function_name = "geom";
  using Simple_Element_Function::Simple_Element_Function;
  // Where a text is wanted, the geometry shows as a placeholder.
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override;
  std::unique_ptr<Eval_Geometry_Task> get_geometry_task(Prepare_Task_Context&) override;
  Eval_Return_Type return_type() const override { return geometry; }
};

#endif
