// Make, convert and local: statements that derive elements.

#include <algorithm>

#include "language/expression_tree.h"
#include "language/map_ql_grammar.h"
#include "language/statement_dump.h"
#include "language/token_helpers.h"
#include "query/statement_factory.h"

// Keyword is the statement name passed in; only "convert" selects the convert context, and any
// other keyword selects make items. The class name is optional and is left empty when ";" follows
// the keyword directly. The statement's line is read when it is created, after the items have been
// parsed.
template <typename Factory>
Made_By<Factory>* parse_make(Factory& factory, const std::string& from, Tokenizer_Wrapper& token,
                             Error_Output* error_output, const std::string& keyword) {
  ++token;
  std::string type;
  if (token.good() && *token != ";")
    type = get_identifier_token(token, error_output, "Element class name");

  Token_Tree tree = build_token_tree(token, error_output, false);
  std::vector<Made_By<Factory>*> items;
  // tree.tree[0] is the root slot whose rhs points at the top node, so a size of 1 means no items.
  if (tree.tree.size() > 1) {
    const Statement::QL_Context context =
        keyword == "convert" ? Statement::convert_item : Statement::make_item;
    const No_Return_Type_Checker checker;
    auto add_item = [&](uint32_t index) {
      if (auto* item = factory.create_evaluator(Token_Node_Ptr(tree, index), context, checker))
        items.push_back(item);
    };
    // Items are separated by "," at the outer level; the walk meets them
    // from the last to the first.
    uint32_t index = tree.tree[0].rhs;
    // The "," list folds to the left, so "a, b, c" walks c, then b, then reaches a as the last
    // left operand. A "," with no right operand (a trailing comma) adds nothing. The reverse
    // restores the order a, b, c. Items the factory refuses come back null and are dropped.
    while (tree.tree[index].token == ",") {
      if (tree.tree[index].rhs)
        add_item(tree.tree[index].rhs);
      index = tree.tree[index].lhs;
    }
    add_item(index);
    std::reverse(items.begin(), items.end());
  }
  const std::string into = probe_into(token, error_output);
  Statement::Attributes attributes = {{"into", into}, {"type", type}};
  // The "from" attribute is set only when the caller named a set; it is left out otherwise.
  if (!from.empty())
    attributes["from"] = from;
  auto* result = factory.create_statement(keyword, token.line(), attributes);
  attach_all(result, items);
  clear_until_after(token, error_output, ";");
  return result;
}

// The type defaults to "l". Any token other than "->", ";" or "(" right after the keyword replaces
// it.
template <typename Factory>
Made_By<Factory>* parse_localize(Factory& factory, Tokenizer_Wrapper& token,
                                 const std::string& from, Error_Output* error_output) {
  const int line = token.line();
  ++token;
  std::string type = "l";
  if (token.good() && *token != "->" && *token != ";" && *token != "(") {
    type = *token;
    ++token;
  }
  std::string values[4];
  // Up to four values in parentheses fill s, w, n and e in that order, and missing ones stay
  // empty. For example "(1,2,3,4)" gives s 1, w 2, n 3, e 4, and "(1,2)" gives s 1, w 2, with n
  // and e empty. The final ++token steps over the closing bracket.
  if (token.good() && *token == "(") {
    ++token;
    values[0] = get_text_token(token, error_output, "Value");
    clear_until_after(token, error_output, ",", ")", false);
    for (int i = 1; i < 4 && *token == ","; ++i) {
      ++token;
      values[i] = get_text_token(token, error_output, "Value");
      clear_until_after(token, error_output, ",", ")", false);
    }
    ++token;
  }
  const std::string into = probe_into(token, error_output);
  clear_until_after(token, error_output, ";");
  return factory.create_statement("localize", line,
                                  {{"from", or_default_set(from)},
                                   {"into", into},
                                   {"type", type},
                                   {"s", values[0]},
                                   {"w", values[1]},
                                   {"n", values[2]},
                                   {"e", values[3]}});
}

#define TESSEL_INSTANTIATE_DERIVED(F)                                                         \
  template Made_By<F>* parse_make<F>(F&, const std::string&, Tokenizer_Wrapper&, Error_Output*, \
                                     const std::string&);                                     \
  template Made_By<F>* parse_localize<F>(F&, Tokenizer_Wrapper&, const std::string&,          \
                                         Error_Output*);

TESSEL_INSTANTIATE_DERIVED(Statement::Factory)
TESSEL_INSTANTIATE_DERIVED(Statement_Dump::Factory)
