#ifndef TESSEL_QUERY_TOKEN_TREE_H
#define TESSEL_QUERY_TOKEN_TREE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
  std::vector<Token_Node> tree;
};

// Designates one node of a token tree.
class Token_Node_Ptr {
 public:
  Token_Node_Ptr(const Token_Tree& tree, uint32_t pos) : tree_(&tree), pos_(pos) {}

  const Token_Node& operator*() const { return tree_->tree[pos_]; }
  const Token_Node* operator->() const { return &tree_->tree[pos_]; }
  Token_Node_Ptr lhs() const { return Token_Node_Ptr(*tree_, (*this)->lhs); }
  Token_Node_Ptr rhs() const { return Token_Node_Ptr(*tree_, (*this)->rhs); }
  uint32_t pos() const { return pos_; }
  int line() const { return static_cast<int>((*this)->line_col.first); }

 private:
  const Token_Tree* tree_;
  uint32_t pos_;
};

// Follows left operands down from the node as far as they go.
inline Token_Node_Ptr find_leftmost_token(Token_Node_Ptr node) {
  while (node->lhs)
    node = node.lhs();
  return node;
}

#endif
