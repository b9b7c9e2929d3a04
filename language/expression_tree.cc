#include "language/expression_tree.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "query/error_output.h"

namespace {

// Compared by characters: every token of an expression passes these tests.
bool is_opening(const std::string& token) {
  return token.size() == 1 && (token[0] == '(' || token[0] == '[' || token[0] == '{');
}
bool is_closing(const std::string& token) {
  return token.size() == 1 && (token[0] == ')' || token[0] == ']' || token[0] == '}');
}
bool ends_expression(const std::string& token) {
  return (token.size() == 1 && token[0] == ';') ||
         (token.size() == 2 && token[0] == '-' && token[1] == '>');
}

bool is_list(const Token_Node& node) {
  return node.token.size() == 1 && node.token[0] == ',';
}

void report(Error_Output* error_output, const std::string& message, int line) {
  if (error_output)
    error_output->add_parse_error(message, line);
}

// Builds one tree; the stack holds the indexes of the open operators and
// brackets, the root at the bottom. A node's subtree is final once it leaves
// the stack, so its height is known from then on; a tree found too deep is
// given up at once and the rest of the expression only skipped.
class Tree_Builder {
 public:
  Tree_Builder(Tokenizer_Wrapper& token, Error_Output* error_output)
      : token_(token), error_output_(error_output), stack_{0}, heights_{0} {}

  Token_Tree build(bool stop_at_unmatched) {
    while (token_.good() && !too_deep_) {
      const std::string& t = *token_;
      if (ends_expression(t))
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
    if (too_deep_)
      return skip_rest(stop_at_unmatched);

    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (is_opening(tree_.tree[*it].token)) {
        report(error_output_, "Left " + tree_.tree[*it].token + " not closed.", token_.line());
        break;
      }
    }
    pop_to(1);
    if (too_deep_ || height(tree_.tree[0].rhs) > max_expression_depth + 1) {
      report_too_deep();
      return Token_Tree();
    }
    return std::move(tree_);
  }

 private:
  uint32_t append(const std::string& t) {
    tree_.tree.push_back(Token_Node{t, token_.line_col(), 0, 0});
    heights_.push_back(1);
    return static_cast<uint32_t>(tree_.tree.size() - 1);
  }
  Token_Node& top() { return tree_.tree[stack_.back()]; }
  uint32_t height(uint32_t index) const { return index ? heights_[index] : 0; }

  // The new node takes the top's right operand as its left one.
  void push_operator(uint32_t index) {
    tree_.tree[index].lhs = top().rhs;
    top().rhs = index;
    stack_.push_back(index);
    if (stack_.size() > max_expression_depth + 2)
      too_deep_ = true;
  }

  // Pops down to `size` entries; each popped subtree is final.
  void pop_to(std::size_t size) {
    while (stack_.size() > size) {
      const uint32_t index = stack_.back();
      stack_.pop_back();
      const Token_Node& node = tree_.tree[index];
      heights_[index] = 1 + std::max(height(node.lhs), height(node.rhs));
      // Items of a list and operands of a chain of one operator stand side
      // by side: "a, b, c" and "a + b + c" fold to the left, but every reader
      // walks such a chain in a loop, so only its items nest.
      const bool side_by_side =
          node.lhs && ((is_list(node) && is_list(tree_.tree[node.lhs])) ||
                       continues_chain(node, tree_.tree[node.lhs]));
      if (side_by_side)
        heights_[index] = std::max(height(node.lhs), 1 + height(node.rhs));
      if (heights_[index] > max_expression_depth + 1)
        too_deep_ = true;
    }
  }

  bool close_bracket() {
    for (std::size_t i = stack_.size(); i-- > 1;) {
      if (is_opening(tree_.tree[stack_[i]].token)) {
        pop_to(i);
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
    std::size_t keep = stack_.size();
    while (keep > 1 && operator_priority(tree_.tree[stack_[keep - 1]].token, false) >= priority)
      --keep;
    pop_to(keep);
    const uint32_t op = append(split ? "-" : t);
    push_operator(op);
    if (split)
      tree_.tree[op].rhs = append(t.substr(1));
  }

  void report_too_deep() {
    report(error_output_,
           "Expressions are limited to " + std::to_string(max_expression_depth) +
               " levels of nesting.",
           token_.line());
  }

  // Finds the end of an expression already refused, following its brackets
  // only.
  Token_Tree skip_rest(bool stop_at_unmatched) {
    std::vector<char> open;
    for (uint32_t index : stack_)
      if (is_opening(tree_.tree[index].token))
        open.push_back(tree_.tree[index].token[0]);
    while (token_.good()) {
      const std::string& t = *token_;
      if (ends_expression(t))
        break;
      if (is_opening(t)) {
        open.push_back(t[0]);
      } else if (is_closing(t)) {
        if (!open.empty())
          open.pop_back();
        else if (stop_at_unmatched)
          break;
        else
          report(error_output_, "Unmatched " + t, token_.line());
      }
      ++token_;
    }
    if (!open.empty())
      report(error_output_, std::string("Left ") + open.back() + " not closed.", token_.line());
    report_too_deep();
    return Token_Tree();
  }

  Tokenizer_Wrapper& token_;
  Error_Output* error_output_;
  Token_Tree tree_;
  std::vector<uint32_t> stack_;
  std::vector<uint32_t> heights_;
  bool too_deep_ = false;
};

}  // namespace

Token_Tree build_token_tree(Tokenizer_Wrapper& token, Error_Output* error_output,
                            bool stop_at_unmatched) {
  return Tree_Builder(token, error_output).build(stop_at_unmatched);
}
