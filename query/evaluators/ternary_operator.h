#ifndef TESSEL_QUERY_EVALUATORS_TERNARY_OPERATOR_H
#define TESSEL_QUERY_EVALUATORS_TERNARY_OPERATOR_H

// The conditional "c?a:b": per element the condition picks one branch, and
// only that branch is evaluated. The expression yields what its first branch
// yields: a text, a list of texts or a geometry.

#include <memory>
#include <string>

#include "query/evaluator.h"
#include "query/statement_factory.h"
#include "query/token_tree.h"

// Accepts an evaluator of any kind: the first branch decides the kind.
class Any_Return_Type_Checker : public Statement::Return_Type_Checker {
 public:
  bool eval_required() const override { return true; }
  bool matches(Statement::Eval_Return_Type) const override { return true; }
  std::string expectation() const override { return "any nonempty type"; }
};

class Ternary_Evaluator : public Evaluator {
 public:
  static constexpr const char* element_name = "eval-ternary";
  static constexpr const char* token_text = "?";

  Ternary_Evaluator(int line_number, const Attributes& attributes, Parsed_Query&);

  void add_statement(Statement* statement, std::string text) override;
  std::string get_name() const override { return element_name; }
  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;

  Requested_Context request_context() const override;
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context& context,
                                             const std::string* key) override;
  std::unique_ptr<Eval_Container_Task> get_container_task(Prepare_Task_Context& context,
                                                          const std::string* key) override;
  std::unique_ptr<Eval_Geometry_Task> get_geometry_task(Prepare_Task_Context& context) override;
  Eval_Return_Type return_type() const override { return result_kind_; }
  int get_operator_priority() const override { return operator_priority(token_text, false); }

  // The node shape of a conditional: a condition and a ":" node.
  static bool fits(const Token_Node_Ptr& tree_it) { return tree_it->lhs && tree_it->rhs; }
  // Builds condition and branches from the "?" node; reports each part that
  // is not made.
  static void add_substatements(Ternary_Evaluator* result, const std::string& token,
                                const Token_Node_Ptr& tree_it,
                                QL_Context context, Statement::Factory& factory,
                                Error_Output* error_output);

 private:
  Evaluator* condition_ = nullptr;
  Evaluator* first_ = nullptr;
  Evaluator* second_ = nullptr;
  Eval_Return_Type result_kind_ = string;
};

#endif
