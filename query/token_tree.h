#ifndef TESSEL_QUERY_TOKEN_TREE_H
#define TESSEL_QUERY_TOKEN_TREE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Error_Output;
class Token_Node_Ptr;

// One node of an expression tree of the compact syntax. Operand indexes of 0
// mean "none": node 0 is the tree's empty root.
struct Token_Node {
  std::string token;
  std::pair<uint32_t, uint32_t> line_col;
  uint32_t lhs = 0;
  uint32_t rhs = 0;
};

struct Token_Tree {
  Token_Tree() : tree(1) {}
  // A tree holding the subtree at `start`, except that the node `skip` is
  // replaced by its own right operand (its left one is dropped). Makers use
  // it to rebuild an expression without a leading "keyword:" prefix.
  Token_Tree(const Token_Node_Ptr& start, const Token_Node_Ptr& skip);

  // Appends that copy and returns the index of its top node, or 0 when
  // nothing remains. Children come before their parent, left before right.
  uint32_t add_tree_node(const Token_Node_Ptr& start, const Token_Node_Ptr& skip);

  std::vector<Token_Node> tree;
};

// Designates one node of a token tree; without a tree it designates
// nothing and is not valid.
class Token_Node_Ptr {
 public:
  Token_Node_Ptr() = default;
  Token_Node_Ptr(const Token_Tree& tree, uint32_t pos) : tree_(&tree), pos_(pos) {}

  const Token_Node& operator*() const { return tree_->tree[pos_]; }
  const Token_Node* operator->() const { return &tree_->tree[pos_]; }
  Token_Node_Ptr lhs() const { return Token_Node_Ptr(*tree_, (*this)->lhs); }
  Token_Node_Ptr rhs() const { return Token_Node_Ptr(*tree_, (*this)->rhs); }
  uint32_t pos() const { return pos_; }
  const Token_Tree* tree() const { return tree_; }
  bool valid() const { return tree_ && pos_ < tree_->tree.size(); }
  int line() const { return valid() ? static_cast<int>((*this)->line_col.first) : 0; }

  // The name node of a call: the left operand of "(", or for "." the name
  // in front of the "(" after it. Not valid when this handle is not.
  Token_Node_Ptr function_name() const;

  // Shape checks for the evaluator makers: true when the shape is right,
  // else one parse error (when an error output is given) and false.
  bool assert_is_function(Error_Output* error_output) const;
  bool assert_has_input_set(Error_Output* error_output, bool required) const;
  bool assert_has_arguments(Error_Output* error_output, bool required) const;

 private:
  const Token_Tree* tree_ = nullptr;
  uint32_t pos_ = 0;
};

// How tightly a token binds; 0 for operands and brackets. Prefix operators
// ask with `unary` true and always get 13.
int operator_priority(const std::string& token, bool unary);

// A run of one pair operator, "a+b+c", is one chain of operands for every
// reader (built, evaluated and printed in a loop), so its length is not
// nesting. True when `operand`, the left operand of `node`, is a link of the
// same chain: the same pair operator with both its operands.
bool continues_chain(const Token_Node& node, const Token_Node& operand);

// Follows left operands down from the node as far as they go.
inline Token_Node_Ptr find_leftmost_token(Token_Node_Ptr node) {
  while (node->lhs)
    node = node.lhs();
  return node;
}

// The node whose left operand is the leftmost node; the node itself when it
// has no left operand.
inline Token_Node_Ptr find_leftmost_but_one_token(Token_Node_Ptr node) {
  if (!node->lhs)
    return node;
  while (node.lhs()->lhs)
    node = node.lhs();
  return node;
}

#endif
