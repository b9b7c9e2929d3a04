#ifndef TESSEL_QUERY_ELEMENT_FUNCTIONS_ELEMENT_FUNCTION_H
#define TESSEL_QUERY_ELEMENT_FUNCTIONS_ELEMENT_FUNCTION_H

// The shared shape of the functions that take no argument and read the
// element (or member) under evaluation: "name()" in the compact form, an
// empty element "<eval-name/>" in XML, and a maker that refuses arguments,
// an input set and a place where no element is evaluated.

#include <cstdint>
#include <memory>
#include <string>

#include "query/error_output.h"
#include "query/evaluator.h"
#include "query/evaluators/operator_maker.h"
#include "query/statement_factory.h"
#include "query/token_tree.h"

// T declares `element_name` and `function_name`.
template <typename T>
class Element_Function_Syntax : public Evaluator {
 public:
  Element_Function_Syntax(int line_number, const Statement::Attributes& attributes, Parsed_Query&)
      : Evaluator(line_number) {
    Statement::Attributes allowed;
    eval_attributes_array(T::element_name, allowed, attributes);
  }
  std::string get_name() const override { return T::element_name; }
  std::string dump_xml(const std::string& indent) const override {
    return indent + "<" + T::element_name + "/>\n";
  }
  std::string dump_compact_ql(const std::string&) const override {
    return std::string(T::function_name) + "()";
  }
};

// A text-valued function whose needs are the usage bits `usage` of the
// element at hand; T makes its task.
template <typename T, uint32_t usage>
class Simple_Element_Function : public Element_Function_Syntax<T> {
 public:
  using Element_Function_Syntax<T>::Element_Function_Syntax;
  Requested_Context request_context() const override {
    Requested_Context result;
    result.add_usage(usage);
    return result;
  }
  Statement::Eval_Return_Type return_type() const override { return Statement::string; }
};

// Declares a text-valued function class whose source file defines its
// `get_string_task`.
#define TESSEL_ELEMENT_FUNCTION(Class, usage, element, function)                          \
  class Class : public Simple_Element_Function<Class, usage> {                            \
   public:                                                                                 \
    static constexpr const char* element_name = element;                                  \
    static constexpr const char* function_name = function;                                \
    using Simple_Element_Function::Simple_Element_Function;                               \
    std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&,                     \
                                               const std::string*) override;              \
  };

// Defines that `get_string_task`: a new stateless Task.
#define TESSEL_STATELESS_TASK(Class, Task)                                                 \
  std::unique_ptr<Eval_Task> Class::get_string_task(Prepare_Task_Context&,                \
                                                    const std::string*) {                 \
    return std::make_unique<Task>();                                                       \
  }

// Takes `statement` into `slot`: a statement that is no evaluator is
// refused, and so is a second evaluator, with the parent's name followed by
// `too_many`.
inline void take_single_operand(Statement& parent, Statement* statement, Evaluator*& slot,
                                const char* too_many) {
  auto* evaluator = dynamic_cast<Evaluator*>(statement);
  if (!evaluator)
    parent.substatement_error(parent.get_name(), statement);
  else if (slot)
    parent.add_static_error(parent.get_name() + too_many);
  else
    slot = evaluator;
}

// Checks shared by the makers of argument-less functions; `in_context` is
// the element or the member check.
inline bool is_plain_call_without_arguments(const Token_Node_Ptr& tree_it,
                                            Error_Output* error_output) {
  return tree_it.assert_is_function(error_output) &&
         tree_it.assert_has_input_set(error_output, false) &&
         tree_it.assert_has_arguments(error_output, false);
}

template <typename T>
class Element_Function_Maker : public Statement::Evaluator_Maker {
 public:
  Element_Function_Maker() { Statement::maker_by_func_name()[T::function_name].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context context,
                              Statement::Factory&, Parsed_Query& settings,
                              Error_Output* error_output) override {
    if (!is_plain_call_without_arguments(tree_it, error_output) ||
        !assert_element_in_context(error_output, tree_it, context))
      return nullptr;
    return new T(tree_it.line(), Statement::Attributes(), settings);
  }
};

// Member functions stand only inside the argument of per_member or
// per_vertex.
template <typename T>
class Member_Function_Maker : public Statement::Evaluator_Maker {
 public:
  Member_Function_Maker() { Statement::maker_by_func_name()[T::function_name].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context context,
                              Statement::Factory&, Parsed_Query& settings,
                              Error_Output* error_output) override {
    if (!is_plain_call_without_arguments(tree_it, error_output) ||
        !assert_member_in_context(error_output, tree_it, context))
      return nullptr;
    return new T(tree_it.line(), Statement::Attributes(), settings);
  }
};

template <typename T>
using Element_Function_Registration = Evaluator_Registration<T, Element_Function_Maker<T>>;
template <typename T>
using Member_Function_Registration = Evaluator_Registration<T, Member_Function_Maker<T>>;

#endif
