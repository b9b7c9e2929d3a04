// The compact form of the filter statement: the clause "(if:" expression
// ")" among the clauses of a query.

#include <string>

#include "query/error_output.h"
#include "query/sets/filter_statement.h"
#include "query/statement_factory.h"
#include "query/token_tree.h"

namespace {

class Filter_Criterion_Maker : public Statement::Criterion_Maker {
 public:
  Filter_Criterion_Maker() {
    Statement::maker_by_ql_criterion().add("if", this, "Filter_Criterion_Maker");
  }

  // A filter delivers no elements, so it never stands for a whole query.
  bool can_standalone(const std::string&) override { return false; }

  Statement* create_criterion(const Token_Node_Ptr& tree_it, const std::string&, const std::string&,
                              Statement::Factory& factory, Parsed_Query& global_settings,
                              Error_Output* error_output) override {
    const Statement::Single_Return_Type_Checker text(Statement::string);
    Statement* criterion = nullptr;
    const bool plain = tree_it->token == ":" && tree_it->lhs && tree_it.lhs()->token == "if";
    if (plain && !tree_it->rhs) {
      // Reported here, at the clause's line: the empty expression has none.
      if (error_output)
        error_output->add_parse_error("Evaluator expected, but empty token found.", tree_it.line());
    } else if (plain) {
      criterion = factory.create_evaluator(tree_it.rhs(), Statement::elem_eval, text);
    } else {
      // An operator that binds more loosely than ":" (such as the
      // conditional) stands above the "if:" node: the expression is the
      // clause without that node's left part.
      const Token_Tree expression(tree_it, find_leftmost_but_one_token(tree_it));
      criterion = factory.create_evaluator(Token_Node_Ptr(expression, expression.tree[0].rhs),
                                           Statement::elem_eval, text);
    }
    if (!criterion) return nullptr;
    // Made here, not through the factory: the factory adopts what a
    // criterion maker returns.
    auto* result = new Filter_Statement(tree_it.line(), {}, global_settings);
    result->add_statement(criterion, "");
    return result;
  }
};

Filter_Criterion_Maker filter_criterion_maker;

}  // namespace
