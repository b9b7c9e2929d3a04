#ifndef TESSEL_LANGUAGE_EXPRESSION_TREE_H
#define TESSEL_LANGUAGE_EXPRESSION_TREE_H

#include <string>

#include "language/tokenizer.h"
#include "query/statement.h"
#include "query/token_tree.h"

class Error_Output;

// Deeper trees are refused: evaluator makers, dumps and destruction of
// evaluators all recurse along the tree. The items of a "," list and the
// operands of a chain of one pair operator do not nest: such a run is as deep
// as its deepest item, whatever its length.
constexpr unsigned int max_expression_depth = 1023;

// Folds the next expression of the stream into a tree by priorities. It ends
// before "->", ";" or the end of the input, and with `stop_at_unmatched`
// before a closing bracket that matches nothing.
Token_Tree build_token_tree(Tokenizer_Wrapper& token, Error_Output* error_output,
                            bool stop_at_unmatched);

// Items of make and convert: any statement the makers build.
class No_Return_Type_Checker : public Statement::Return_Type_Checker {
 public:
  bool eval_required() const override { return false; }
  bool matches(Statement::Eval_Return_Type) const override { return false; }
  std::string expectation() const override {
    return Statement::eval_to_string(Statement::non_evaluator);
  }
};

// The next expression as an evaluator of the factory, or null when the
// factory refused it (it has reported why).
template <typename Factory>
auto parse_value_tree(Factory& factory, Tokenizer_Wrapper& token, Error_Output* error_output,
                      bool stop_at_unmatched, Statement::QL_Context context,
                      const Statement::Return_Type_Checker& checker) {
  Token_Tree tree = build_token_tree(token, error_output, stop_at_unmatched);
  return factory.create_evaluator(Token_Node_Ptr(tree, tree.tree[0].rhs), context, checker);
}

#endif
