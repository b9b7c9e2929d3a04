#ifndef TESSEL_QUERY_ELEMENT_FUNCTIONS_MEMBER_FUNCTIONS_H
#define TESSEL_QUERY_ELEMENT_FUNCTIONS_MEMBER_FUNCTIONS_H

// What per_member and per_vertex evaluate for the member at hand: its
// position, reference, type, role and, at a way's vertex, the angle there.

#include "elements/set_usage.h"
#include "query/element_functions/element_function.h"

TESSEL_ELEMENT_FUNCTION(Evaluator_Pos, Set_Usage::SKELETON, "eval-pos", "pos")
TESSEL_ELEMENT_FUNCTION(Evaluator_Ref, Set_Usage::SKELETON, "eval-ref", "ref")
TESSEL_ELEMENT_FUNCTION(Evaluator_Membertype, Set_Usage::SKELETON, "eval-membertype", "mtype")
TESSEL_ELEMENT_FUNCTION(Evaluator_Angle, Set_Usage::GEOMETRY, "eval-angle", "angle")

class Evaluator_Role : public Simple_Element_Function<Evaluator_Role, Set_Usage::SKELETON> {
 public:
  static constexpr const char* element_name = "eval-role";
  static constexpr const char* function_name = "role";
  using Simple_Element_Function::Simple_Element_Function;
  Requested_Context request_context() const override {
    Requested_Context result = Simple_Element_Function::request_context();
    result.add_role_names();
    return result;
  }
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context& context,
                                             const std::string*) override;
};

#endif
