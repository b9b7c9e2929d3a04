#include "language/expression_tree.h"

#include <map>
#include <utility>
#include <vector>

#include "query/error_output.h"

namespace {

bool is_opening(const std::string& token) { return token == "(" || token == "[" || token == "{"; }
bool is_closing(const std::string& token) { return token == ")" || token == "]" || token == "}"; }

void report(Error_Output* error_output, const std::string& message, int line) {
  if (error_output)
    error_output->add_parse_error(message, line);
}

// Longest path from the root, walked without recursion.
unsigned int tree_depth(const Token_Tree& tree) {
  unsigned int deepest = 0;
  std::vector<std::pair<uint32_t, unsigned int>> pending{{0, 0}};
  while (!pending.empty()) {
    auto [index, depth] = pending.back();
    pending.pop_back();
    if (depth > deepest)
      deepest = depth;
    const Token_Node& node = tree.tree[index];
    if (node.lhs)
      pending.emplace_back(node.lhs, depth + 1);
    if (node.rhs)
      pending.emplace_back(node.rhs, depth + 1);
  }
  return deepest;
}

// Builds one tree; the stack holds the indexes of the open operators and
// brackets, the root at the bottom.
class Tree_Builder {
 public:
  Tree_Builder(Tokenizer_Wrapper& token, Error_Output* error_output)
      : token_(token), error_output_(error_output), stack_{0} {}

  Token_Tree build(bool stop_at_unmatched) {
    while (token_.good()) {
      const std::string& t = *token_;
      if (t == "->" || t == ";")
        break;
      if (is_opening(t)) {
        push_operator(append(t));
      } else if (is_closing(t)) {
        if (!close_bracket()) {
          if (stop_at_unmatched)
            break;
          report(error_output_, "Unmatched " + t, token_.line());
        }
      } else {
        add_token(t);
      }
      ++token_;
    }
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (is_opening(tree_.tree[*it].token)) {
        report(error_output_, "Left " + tree_.tree[*it].token + " not closed.", token_.line());
        break;
      }
    }
    if (tree_depth(tree_) > max_expression_depth + 1) {
      report(error_output_,
             "Expressions are limited to " + std::to_string(max_expression_depth) +
                 " levels of nesting.",
             token_.line());
      tree_ = Token_Tree();
    }
    return std::move(tree_);
  }

 private:
  uint32_t append(const std::string& t) {
    tree_.tree.push_back(Token_Node{t, token_.line_col(), 0, 0});
    return static_cast<uint32_t>(tree_.tree.size() - 1);
  }
  Token_Node& top() { return tree_.tree[stack_.back()]; }

  // The new node takes the top's right operand as its left one.
  void push_operator(uint32_t index) {
    tree_.tree[index].lhs = top().rhs;
    top().rhs = index;
    stack_.push_back(index);
  }

  bool close_bracket() {
    for (std::size_t i = stack_.size(); i-- > 1;) {
      if (is_opening(tree_.tree[stack_[i]].token)) {
        stack_.resize(i);
        return true;
      }
    }
    return false;
  }

  void add_token(const std::string& t) {
    // A negative number where an operator is due is a minus and a number.
    const bool split = t.size() > 1 && t[0] == '-' && top().rhs != 0;
    const int priority = split ? 10 : operator_priority(t, false);
    if (priority == 0) {
      if (top().rhs) {
        report(error_output_, "Operator expected, but \"" + t + "\"found.", token_.line());
        return;
      }
      top().rhs = append(t);
      return;
    }
    while (stack_.size() > 1 && operator_priority(top().token, false) >= priority)
      stack_.pop_back();
    const uint32_t op = append(split ? "-" : t);
    push_operator(op);
    if (split)
      tree_.tree[op].rhs = append(t.substr(1));
  }

  Tokenizer_Wrapper& token_;
  Error_Output* error_output_;
  Token_Tree tree_;
  std::vector<uint32_t> stack_;
};

}  // namespace

int operator_priority(const std::string& token, bool unary) {
  static const std::map<std::string, int> priorities = {
      {"::", 15}, {"!", 13}, {".", 12}, {"->", 12}, {"*", 11}, {"/", 11}, {"%", 11},
      {"+", 10},  {"-", 10}, {"<", 8},  {"<=", 8},  {">", 8},  {">=", 8}, {"==", 7},
      {"!=", 7},  {"&&", 6}, {"||", 5}, {":", 4},   {"?", 3},  {"=", 2},  {",", 1}};
  if (unary)
    return 13;
  auto it = priorities.find(token);
  return it == priorities.end() ? 0 : it->second;
}

Token_Tree build_token_tree(Tokenizer_Wrapper& token, Error_Output* error_output,
                            bool stop_at_unmatched) {
  return Tree_Builder(token, error_output).build(stop_at_unmatched);
}
