#ifndef TESSEL_QUERY_EVALUATORS_PAIR_OPERATORS_H
#define TESSEL_QUERY_EVALUATORS_PAIR_OPERATORS_H

// The binary operators: logic (&&, ||), comparisons and arithmetic. Each maps
// the texts of its two operands, evaluated for the same element, to a text;
// both operands are always evaluated, also where the left one decides.

#include <memory>
#include <string>
#include <vector>

#include "query/evaluators/function_bases.h"

// A function of two texts written between its operands. A run of the same
// operator, "a+b+c", is one evaluator: its first two operands, then the
// further ones, each combined with the value so far from left to right, as
// "(a+b)+c" would be. So a chain of any length is built, evaluated and
// printed in loops, without nesting.
class Evaluator_Pair_Operator : public Evaluator_Binary_Function {
 public:
  explicit Evaluator_Pair_Operator(int line_number) : Evaluator_Binary_Function(line_number) {}

  Requested_Context request_context() const override;
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context& context,
                                             const std::string* key) override;

  // The node shape of a pair operator: both operands.
  static bool fits(const Token_Node_Ptr& tree_it) { return tree_it->lhs && tree_it->rhs; }
  // Builds the operands of the chain that ends at the node; reports each one
  // that is not made.
  static void add_substatements(Statement* result, const std::string& token,
                                const Token_Node_Ptr& tree_it, QL_Context context,
                                Statement::Factory& factory, Error_Output* error_output);

  // The operands after the first two, in order.
  const std::vector<Evaluator*>& further() const { return further_; }

 protected:
  // The XML form nests one element per operator of the chain, as the XML
  // reader builds it.
  std::string chain_xml(const std::string& indent, const std::string& element_name) const;
  std::string chain_ql(const std::string& token_text, int priority) const;

 private:
  std::vector<Evaluator*> further_;
};

template <typename T>
class Evaluator_Pair_Operator_Syntax : public Evaluator_Pair_Operator {
 public:
  Evaluator_Pair_Operator_Syntax(int line_number, const Attributes& attributes, Parsed_Query&)
      : Evaluator_Pair_Operator(line_number) {
    Attributes allowed;
    eval_attributes_array(T::element_name, allowed, attributes);
  }
  std::string get_name() const override { return T::element_name; }
  int get_operator_priority() const override { return operator_priority(T::token_text, false); }
  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
};

#define TESSEL_PAIR_OPERATOR(Class, element, token)                                    \
  class Class : public Evaluator_Pair_Operator_Syntax<Class> {                         \
   public:                                                                             \
    static constexpr const char* element_name = element;                               \
    static constexpr const char* token_text = token;                                   \
    using Evaluator_Pair_Operator_Syntax::Evaluator_Pair_Operator_Syntax;              \
    std::string process(const std::string& lhs, const std::string& rhs) const override; \
  };

TESSEL_PAIR_OPERATOR(Evaluator_And, "eval-and", "&&")
TESSEL_PAIR_OPERATOR(Evaluator_Or, "eval-or", "||")
TESSEL_PAIR_OPERATOR(Evaluator_Equal, "eval-equal", "==")
TESSEL_PAIR_OPERATOR(Evaluator_Not_Equal, "eval-not-equal", "!=")
TESSEL_PAIR_OPERATOR(Evaluator_Less, "eval-less", "<")
TESSEL_PAIR_OPERATOR(Evaluator_Less_Equal, "eval-less-equal", "<=")
TESSEL_PAIR_OPERATOR(Evaluator_Greater, "eval-greater", ">")
TESSEL_PAIR_OPERATOR(Evaluator_Greater_Equal, "eval-greater-equal", ">=")

// Adds numbers, else joins the texts.
class Evaluator_Plus : public Evaluator_Pair_Operator_Syntax<Evaluator_Plus> {
 public:
  static constexpr const char* element_name = "eval-plus";
  static constexpr const char* token_text = "+";
  using Evaluator_Pair_Operator_Syntax::Evaluator_Pair_Operator_Syntax;
  std::string process(const std::string& lhs, const std::string& rhs) const override;
  std::string combine(const std::string& lhs, const std::string& rhs,
                      const Value_Watch& watch) const override;
};

TESSEL_PAIR_OPERATOR(Evaluator_Minus, "eval-minus", "-")
TESSEL_PAIR_OPERATOR(Evaluator_Times, "eval-times", "*")
TESSEL_PAIR_OPERATOR(Evaluator_Divided, "eval-divided-by", "/")

#undef TESSEL_PAIR_OPERATOR

#endif
