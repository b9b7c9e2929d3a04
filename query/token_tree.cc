#include "query/token_tree.h"

#include "query/error_output.h"

namespace {

bool report(Error_Output* error_output, const std::string& message, int line) {
  if (error_output)
    error_output->add_parse_error(message, line);
  return false;
}

bool same_node(const Token_Node_Ptr& a, const Token_Node_Ptr& b) {
  return a.tree() == b.tree() && a.pos() == b.pos();
}

// "name(...)", or "Void function" for a handle that designates nothing.
std::string call_text(const Token_Node_Ptr& node) {
  const Token_Node_Ptr name = node.function_name();
  return name.valid() ? name->token + "(...)" : "Void function";
}

// The checks of a "(" node; messages carry `line`.
bool check_call(const Token_Node_Ptr& call, Error_Output* error_output, int line) {
  if (!call->lhs)
    return report(error_output, "Function expected, but no function name found", line);
  if (call.lhs()->lhs || call.lhs()->rhs)
    return report(error_output, "Function name expected, compound expression found", line);
  return true;
}

}  // namespace

Token_Tree::Token_Tree(const Token_Node_Ptr& start, const Token_Node_Ptr& skip) : tree(1) {
  tree[0].rhs = add_tree_node(start, skip);
}

uint32_t Token_Tree::add_tree_node(const Token_Node_Ptr& start, const Token_Node_Ptr& skip) {
  if (!start.valid() || start.pos() == 0)
    return 0;
  if (same_node(start, skip))
    return start->rhs ? add_tree_node(start.rhs(), skip) : 0;
  const uint32_t lhs = start->lhs ? add_tree_node(start.lhs(), skip) : 0;
  const uint32_t rhs = start->rhs ? add_tree_node(start.rhs(), skip) : 0;
  tree.push_back(Token_Node{start->token, start->line_col, lhs, rhs});
  return static_cast<uint32_t>(tree.size() - 1);
}

Token_Node_Ptr Token_Node_Ptr::function_name() const {
  if (!valid())
    return Token_Node_Ptr();
  if ((*this)->token == "(" && (*this)->lhs)
    return lhs();
  return rhs().lhs();
}

bool Token_Node_Ptr::assert_is_function(Error_Output* error_output) const {
  if (!valid())
    return report(error_output, "Function expected, but void token found.", 0);
  const std::string& token = (*this)->token;
  if (token == "(")
    return check_call(*this, error_output, line());
  if (token == ".") {
    if (!(*this)->rhs)
      return report(error_output, "Function expected, but token right of \".\" is void", line());
    if (rhs()->token != "(")
      return report(error_output,
                    "Function left parenthesis expected, but \"" + rhs()->token + "\" found.",
                    rhs().line());
    return check_call(rhs(), error_output, line());
  }
  return report(error_output, "Function expected, but \"" + token + "\" found.", line());
}

bool Token_Node_Ptr::assert_has_input_set(Error_Output* error_output, bool required) const {
  const std::string& token = (*this)->token;
  if (token.size() != 1)
    return false;
  if (token == ".") {
    if (!(*this)->lhs)
      return report(error_output, "Input set expected, but token left of \".\" is void", line());
    if (!required)
      return report(error_output, call_text(*this) + " cannot have an input set", line());
    if (!lhs()->lhs && !lhs()->rhs)
      return true;
    return report(error_output, "Input set expected, compound expression found", line());
  }
  if (token == "(") {
    if (required)
      return report(error_output, "Input set expected, but only function name found", line());
    return true;
  }
  return false;
}

bool Token_Node_Ptr::assert_has_arguments(Error_Output* error_output, bool required) const {
  if (!valid())
    return report(error_output,
                  std::string("Void function") +
                      (required ? " must have one or more arguments"
                                : " does not accept any arguments"),
                  0);
  const bool has_arguments = (*this)->token == "." ? rhs()->rhs != 0 : (*this)->rhs != 0;
  if (has_arguments == required)
    return true;
  return report(error_output,
                call_text(*this) + (required ? " must have one or more arguments"
                                             : " does not accept any arguments"),
                line());
}

int operator_priority(const std::string& token, bool unary) {
  if (unary)
    return 13;
  // A switch on the characters: every token of a request is looked up.
  if (token.size() == 1) {
    switch (token[0]) {
      case '!': return 13;
      case '.': return 12;
      case '*': case '/': case '%': return 11;
      case '+': case '-': return 10;
      case '<': case '>': return 8;
      case ':': return 4;
      case '?': return 3;
      case '=': return 2;
      case ',': return 1;
      default: return 0;
    }
  }
  if (token.size() == 2) {
    const char a = token[0];
    const char b = token[1];
    if (a == ':' && b == ':') return 15;
    if (a == '-' && b == '>') return 12;
    if ((a == '<' || a == '>') && b == '=') return 8;
    if ((a == '=' || a == '!') && b == '=') return 7;
    if (a == '&' && b == '&') return 6;
    if (a == '|' && b == '|') return 5;
  }
  return 0;
}
