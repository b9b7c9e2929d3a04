#ifndef TESSEL_QUERY_EVALUATORS_FUNCTION_BASES_H
#define TESSEL_QUERY_EVALUATORS_FUNCTION_BASES_H

// Functions whose value depends only on their arguments' values: they hold
// the argument evaluators, forward the context request, and make a task that
// evaluates the arguments and hands the results to `process`.

#include <memory>
#include <string>

#include "query/evaluator.h"
#include "query/evaluators/operator_maker.h"
#include "query/statement_factory.h"
#include "query/token_tree.h"
#include "query/value_watch.h"

class Evaluator_Unary_Function : public Evaluator {
 public:
  explicit Evaluator_Unary_Function(int line_number) : Evaluator(line_number) {}

  void add_statement(Statement* statement, std::string text) override;
  Requested_Context request_context() const override;
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context& context,
                                             const std::string* key) override;
  Eval_Return_Type return_type() const override { return string; }

  // The argument's value, the empty text without argument.
  virtual std::string process(const std::string& argument) const = 0;
  // The value as a task computes it: `process`, or for a function that walks
  // a long argument item by item, that walk under the request's limits.
  virtual std::string apply(const std::string& argument, const Value_Watch&) const {
    return process(argument);
  }

  Evaluator* argument() const { return argument_; }

 private:
  Evaluator* argument_ = nullptr;
};

class Evaluator_Binary_Function : public Evaluator {
 public:
  explicit Evaluator_Binary_Function(int line_number) : Evaluator(line_number) {}

  void add_statement(Statement* statement, std::string text) override;
  Requested_Context request_context() const override;
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context& context,
                                             const std::string* key) override;
  Eval_Return_Type return_type() const override { return string; }

  virtual std::string process(const std::string& first, const std::string& second) const = 0;
  // The value as a task computes it: `process`, or for a function whose
  // value or working memory grows with its arguments (a join, a split into
  // items), that value computed under the request's limits.
  virtual std::string combine(const std::string& first, const std::string& second,
                              const Value_Watch&) const {
    return process(first, second);
  }

  Evaluator* first() const { return first_; }
  Evaluator* second() const { return second_; }

 private:
  Evaluator* first_ = nullptr;
  Evaluator* second_ = nullptr;
};

class Evaluator_Geometry_Unary_Function : public Evaluator {
 public:
  explicit Evaluator_Geometry_Unary_Function(int line_number) : Evaluator(line_number) {}

  void add_statement(Statement* statement, std::string text) override;
  Requested_Context request_context() const override;
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override {
    return nullptr;
  }
  std::unique_ptr<Eval_Geometry_Task> get_geometry_task(Prepare_Task_Context& context) override;
  Eval_Return_Type return_type() const override { return geometry; }

  // Takes over the argument's geometry (null when there is none) and returns
  // a new one for the caller, or null; a function that walks every point of
  // a long argument does so under the request's limits.
  virtual Opaque_Geometry* process(Opaque_Geometry* argument, const Value_Watch& watch) const = 0;

  Evaluator* argument() const { return argument_; }

 private:
  Evaluator* argument_ = nullptr;
};

// Printing of functions: "name(a,b)" and the XML element around the
// arguments' own elements.
std::string function_ql(const std::string& function_name, const Evaluator* first,
                        const Evaluator* second = nullptr, bool two_arguments = false);
std::string function_xml(const std::string& indent, const std::string& element_name,
                         const Evaluator* first, const Evaluator* second = nullptr);

// Names and printing of a one-argument function class T, which declares
// `element_name` and `function_name` and adds only `process`. The element
// takes no attributes.
template <typename T, typename Base = Evaluator_Unary_Function>
class Unary_Function_Syntax : public Base {
 public:
  Unary_Function_Syntax(int line_number, const Statement::Attributes& attributes, Parsed_Query&)
      : Base(line_number) {
    Statement::Attributes allowed;
    this->eval_attributes_array(T::element_name, allowed, attributes);
  }
  std::string get_name() const override { return T::element_name; }
  std::string dump_xml(const std::string& indent) const override {
    return function_xml(indent, T::element_name, this->argument());
  }
  std::string dump_compact_ql(const std::string&) const override {
    return function_ql(T::function_name, this->argument());
  }
};

template <typename T>
class Binary_Function_Syntax : public Evaluator_Binary_Function {
 public:
  Binary_Function_Syntax(int line_number, const Statement::Attributes& attributes, Parsed_Query&)
      : Evaluator_Binary_Function(line_number) {
    Statement::Attributes allowed;
    eval_attributes_array(T::element_name, allowed, attributes);
  }
  std::string get_name() const override { return T::element_name; }
  std::string dump_xml(const std::string& indent) const override {
    return function_xml(indent, T::element_name, first(), second());
  }
  std::string dump_compact_ql(const std::string&) const override {
    return function_ql(T::function_name, first(), second(), true);
  }
};

// The call checks every function maker starts with: a call, without input
// set, with arguments. They report their own messages.
bool is_plain_call_with_arguments(const Token_Node_Ptr& tree_it, Error_Output* error_output);

// Builds the argument of a one-argument call in the caller's context; null
// when the factory made none, after the message "name(...) needs an
// argument".
Statement* build_single_argument(const Token_Node_Ptr& tree_it, Statement::QL_Context context,
                                 Statement::Factory& factory, Error_Output* error_output,
                                 Statement::Eval_Return_Type kind);

// Builds both arguments of a two-argument call "name(a,b)" into `function`.
void build_two_arguments(Statement& function, const Token_Node_Ptr& tree_it,
                         Statement::QL_Context context, Statement::Factory& factory,
                         Error_Output* error_output);

// The compact-language maker of a one-argument function class T.
template <typename T, Statement::Eval_Return_Type argument_kind = Statement::string>
class Unary_Function_Maker : public Statement::Evaluator_Maker {
 public:
  Unary_Function_Maker() { Statement::maker_by_func_name()[T::function_name].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context context,
                              Statement::Factory& factory, Parsed_Query& global_settings,
                              Error_Output* error_output) override {
    if (!is_plain_call_with_arguments(tree_it, error_output))
      return nullptr;
    T* result = new T(tree_it.line(), Statement::Attributes(), global_settings);
    if (Statement* argument =
            build_single_argument(tree_it, context, factory, error_output, argument_kind))
      result->add_statement(argument, "");
    return result;
  }
};

template <typename T>
class Binary_Function_Maker : public Statement::Evaluator_Maker {
 public:
  Binary_Function_Maker() { Statement::maker_by_func_name()[T::function_name].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context context,
                              Statement::Factory& factory, Parsed_Query& global_settings,
                              Error_Output* error_output) override {
    if (!is_plain_call_with_arguments(tree_it, error_output))
      return nullptr;
    T* result = new T(tree_it.line(), Statement::Attributes(), global_settings);
    build_two_arguments(*result, tree_it, context, factory, error_output);
    return result;
  }
};

template <typename T>
using Unary_Function_Registration = Evaluator_Registration<T, Unary_Function_Maker<T>>;
template <typename T>
using Binary_Function_Registration = Evaluator_Registration<T, Binary_Function_Maker<T>>;

#endif
