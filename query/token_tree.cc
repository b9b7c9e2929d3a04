/*
 * Builds and checks the expression trees of the compact query syntax. A Token_Tree keeps its nodes
 * in one vector, with node 0 as the empty root and operands addressed by index. Copying a subtree
 * appends nodes so that each child comes before its parent. Token_Node_Ptr follows these indexes,
 * and its assert methods check the shape of a call, "name(...)" or "input.name(...)", reporting at
 * most one parse error. The priority table and the chain test give binding strength and mark runs
 * of one pair operator.
 */
#include "query/token_tree.h"

#include "query/error_output.h"

namespace {

// Always returns false, so a check can report and fail in one statement; without an error output
// the failure is silent.
bool report(Error_Output* error_output, const std::string& message, int line) {
  if (error_output)
    error_output->add_parse_error(message, line);
  return false;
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
  // The name must be a leaf; any operand below it means an expression stands where the name
  // belongs.
  if (call.lhs()->lhs || call.lhs()->rhs)
    return report(error_output, "Function name expected, compound expression found", line);
  return true;
}

}  // namespace

// Slot 0 is the empty root; the copy hangs under its right operand.
Token_Tree::Token_Tree(const Token_Node_Ptr& start, const Token_Node_Ptr& skip) : tree(1) {
  tree[0].rhs = add_tree_node(start, skip);
}

uint32_t Token_Tree::add_tree_node(const Token_Node_Ptr& start, const Token_Node_Ptr& skip) {
  if (!start.valid() || start.pos() == 0)
    return 0;
  // Walked with a stack of its own: a chain of one operator is as deep on its
  // left side as it is long. A node is copied once both its operands are.
  struct Visit {
    uint32_t pos;
    bool operands_copied;
  };
  const std::vector<Token_Node>& source = start.tree()->tree;
  // Positions are compared only when skip designates a node of the same tree.
  const bool skip_here = skip.tree() == start.tree();
  std::vector<Visit> visits{{start.pos(), false}};
  std::vector<uint32_t> copies;
  while (!visits.empty()) {
    const Visit visit = visits.back();
    visits.pop_back();
    // A missing operand still pushes a 0 result, which keeps the copies stack aligned, because
    // each parent pops exactly two entries.
    if (visit.pos == 0) {
      copies.push_back(0);
      continue;
    }
    const Token_Node& node = source[visit.pos];
    // The skipped node contributes only its right subtree, pushed in its place; its left subtree
    // is never visited.
    if (skip_here && visit.pos == skip.pos()) {
      visits.push_back({node.rhs, false});
      continue;
    }
    // On the first visit, the node is requeued as done and rhs is pushed before lhs, so the left
    // subtree is popped and copied first.
    if (!visit.operands_copied) {
      visits.push_back({visit.pos, true});
      visits.push_back({node.rhs, false});
      visits.push_back({node.lhs, false});
      continue;
    }
    // The right copy was pushed last, so it pops first. Example: for "a+b", a gets index n, b gets
    // n+1, and "+" gets n+2 with lhs n and rhs n+1.
    const uint32_t rhs = copies.back();
    copies.pop_back();
    const uint32_t lhs = copies.back();
    copies.pop_back();
    tree.push_back(Token_Node{node.token, node.line_col, lhs, rhs});
    copies.push_back(static_cast<uint32_t>(tree.size() - 1));
  }
  return copies.back();
}

Token_Node_Ptr Token_Node_Ptr::function_name() const {
  if (!valid())
    return Token_Node_Ptr();
  if ((*this)->token == "(" && (*this)->lhs)
    return lhs();
  // Any other node, including "(" without a name, is read as "." whose right operand is the call.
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
    // The call's errors carry the line of the "." node.
    return check_call(rhs(), error_output, line());
  }
  return report(error_output, "Function expected, but \"" + token + "\" found.", line());
}

bool Token_Node_Ptr::assert_has_input_set(Error_Output* error_output, bool required) const {
  const std::string& token = (*this)->token;
  // Tokens longer than one character, and at the end any other one, return false without a
  // message.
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
    // A plain call has no input set, which is right exactly when none is required.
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
  // For "." the arguments sit right of its "(" node.
  const bool has_arguments = (*this)->token == "." ? rhs()->rhs != 0 : (*this)->rhs != 0;
  if (has_arguments == required)
    return true;
  return report(error_output,
                call_text(*this) + (required ? " must have one or more arguments"
                                             : " does not accept any arguments"),
                line());
}

bool continues_chain(const Token_Node& node, const Token_Node& operand) {
  static const char* const pair_operators[] = {"&&", "||", "==", "!=", "<", "<=",
                                               ">",  ">=", "+",  "-",  "*", "/"};
  if (!node.lhs || !operand.lhs || !operand.rhs || node.token != operand.token)
    return false;
  // Assignment, ".", "," and the conditional are not listed, so their runs count as nesting.
  for (const char* pair_operator : pair_operators)
    if (node.token == pair_operator)
      return true;
  return false;
}

int operator_priority(const std::string& token, bool unary) {
  if (unary)
    return 13;
  // A switch on the characters: every token of a request is looked up.
  if (token.size() == 1) {
    // Relational operators at 8 bind tighter than equality at 7.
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
    // "::" is highest, above the prefix level 13.
    if (a == ':' && b == ':') return 15;
    if (a == '-' && b == '>') return 12;
    if ((a == '<' || a == '>') && b == '=') return 8;
    if ((a == '=' || a == '!') && b == '=') return 7;
    if (a == '&' && b == '&') return 6;
    if (a == '|' && b == '|') return 5;
  }
  // Any other token, including longer ones, gets 0 like an operand.
  return 0;
}
