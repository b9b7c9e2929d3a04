/*
 * Declares the evaluators of the element's id, type and metadata, each with its element and
 * function name. The Set_Usage argument says how much of the element each one reads: the skeleton
 * for id and type, the metadata for the others.
 */
#ifndef TESSEL_QUERY_ELEMENT_FUNCTIONS_ELEMENT_VALUES_H
#define TESSEL_QUERY_ELEMENT_FUNCTIONS_ELEMENT_VALUES_H

// The id, type and metadata of the element under evaluation.

#include "elements/set_usage.h"
#include "query/element_functions/element_function.h"

TESSEL_ELEMENT_FUNCTION(Evaluator_Id, Set_Usage::SKELETON, "eval-id", "id")
TESSEL_ELEMENT_FUNCTION(Evaluator_Type, Set_Usage::SKELETON, "eval-type", "type")
TESSEL_ELEMENT_FUNCTION(Evaluator_Version, Set_Usage::META, "eval-version", "version")
TESSEL_ELEMENT_FUNCTION(Evaluator_Timestamp, Set_Usage::META, "eval-timestamp", "timestamp")
TESSEL_ELEMENT_FUNCTION(Evaluator_Changeset, Set_Usage::META, "eval-changeset", "changeset")
TESSEL_ELEMENT_FUNCTION(Evaluator_Uid, Set_Usage::META, "eval-uid", "uid")

// The user name needs the names as well as the metadata.
class Evaluator_User : public Simple_Element_Function<Evaluator_User, Set_Usage::META> {
 public:
  static constexpr const char* element_name = "eval-user";
  static constexpr const char* function_name = "user";
  using Simple_Element_Function::Simple_Element_Function;
  // Adds user names to what the base class requests, so that the user task finds a name in its
  // context.
  Requested_Context request_context() const override {
    Requested_Context result = Simple_Element_Function::request_context();
    result.add_user_names();
    return result;
  }
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override;
};

#endif
