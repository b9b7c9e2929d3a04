/*
 * Declares the two prefix operators as unary evaluators built through one template. The base class
 * fixes the token-tree shape and builds the single operand. The template takes name, token,
 * priority and XML dump from the concrete class's static element_name and token_text. Each
 * concrete class then only has to map the operand's text to the result text in process.
 */
#ifndef TESSEL_QUERY_EVALUATORS_PREFIX_OPERATORS_H
#define TESSEL_QUERY_EVALUATORS_PREFIX_OPERATORS_H

// The prefix operators "!" (truth negation) and "-" (sign change): functions
// of one text written in front of their operand.

#include <string>

#include "query/evaluators/function_bases.h"

class Evaluator_Prefix_Operator : public Evaluator_Unary_Function {
 public:
  explicit Evaluator_Prefix_Operator(int line_number) : Evaluator_Unary_Function(line_number) {}
  // The operator's text as written in a query; the template returns the concrete class's
  // token_text here.
  virtual std::string token() const = 0;

  // The node shape of a prefix operator: a right operand only.
  static bool fits(const Token_Node_Ptr& tree_it) { return !tree_it->lhs && tree_it->rhs; }
  // Builds the operand from the node's right subtree; reports when none is
  // made.
  static void add_substatements(Statement* result, const std::string& token,
                                const Token_Node_Ptr& tree_it, QL_Context context,
                                Statement::Factory& factory, Error_Output* error_output);
};

// T names the concrete class itself, whose two static constants feed every override below, so a
// further prefix operator needs only those constants and process.
template <typename T>
class Evaluator_Prefix_Operator_Syntax : public Evaluator_Prefix_Operator {
 public:
  Evaluator_Prefix_Operator_Syntax(int line_number, const Attributes& attributes, Parsed_Query&)
      : Evaluator_Prefix_Operator(line_number) {
    // No attribute is listed as allowed for either operator.
    Attributes allowed;
    eval_attributes_array(T::element_name, allowed, attributes);
  }
  std::string get_name() const override { return T::element_name; }
  std::string token() const override { return T::token_text; }
  // Priority is looked up by the token text, with the flag set here and unset for the conditional
  // "?".
  int get_operator_priority() const override { return operator_priority(T::token_text, true); }
  std::string dump_xml(const std::string& indent) const override {
    // The XML form is the element name wrapped around the single argument's own dump.
    return function_xml(indent, T::element_name, argument());
  }
  std::string dump_compact_ql(const std::string&) const override;
};

class Evaluator_Not : public Evaluator_Prefix_Operator_Syntax<Evaluator_Not> {
 public:
  static constexpr const char* element_name = "eval-not";
  static constexpr const char* token_text = "!";
  using Evaluator_Prefix_Operator_Syntax::Evaluator_Prefix_Operator_Syntax;
  std::string process(const std::string& operand) const override;
};

class Evaluator_Negate : public Evaluator_Prefix_Operator_Syntax<Evaluator_Negate> {
 public:
  static constexpr const char* element_name = "eval-negate";
  static constexpr const char* token_text = "-";
  using Evaluator_Prefix_Operator_Syntax::Evaluator_Prefix_Operator_Syntax;
  std::string process(const std::string& operand) const override;
};

#endif
