// Union, difference, for, foreach, complete, if, retro, timeline, compare.

#include "language/expression_tree.h"
#include "language/map_ql_grammar.h"
#include "language/statement_dump.h"
#include "language/token_helpers.h"
#include "query/statement_factory.h"

namespace {

// Every node is made through the factory's create_statement, so the same parse code builds either
// real statements or dump nodes, depending on which of the two factories instantiated at the end
// of the file it runs with.
template <typename Factory>
Made_By<Factory>* make(Factory& factory, const std::string& name, int line,
                       const Statement::Attributes& attributes) {
  return factory.create_statement(name, line, attributes);
}

// An expression between "(" and ")".
template <typename Factory>
Made_By<Factory>* parenthesised_value(Factory& factory, Tokenizer_Wrapper& token,
                                      Error_Output* error_output, Statement::QL_Context context,
                                      const Statement::Return_Type_Checker& checker) {
  // The value is parsed with stop_at_unmatched set, so the tree ends just before the ")" that
  // matches nothing inside it; the second clear_until_after then consumes that ")".
  clear_until_after(token, error_output, "(");
  auto* value = parse_value_tree(factory, token, error_output, true, context, checker);
  clear_until_after(token, error_output, ")");
  return value;
}

// A block may end with or without ";". It is consumed only when present, and nothing happens at
// the end of the input.
void skip_semicolon(Tokenizer_Wrapper& token) {
  if (token.good() && *token == ";")
    ++token;
}

// The head becomes the first child, under an empty name, ahead of the block's statements. When the
// head is null it is left out, and the rest is still handed to attach_all.
template <typename Node>
void attach_first(Node* parent, Node* first, const std::vector<Node*>& rest) {
  if (parent && first)
    parent->add_statement(first, "");
  attach_all(parent, rest);
}

// A condition or date between "(" and ")", after the keyword.
template <typename Factory>
Made_By<Factory>* text_in_parentheses(Factory& factory, Tokenizer_Wrapper& token,
                                      Error_Output* error_output) {
  // Steps past the keyword (if or retro). The value between the parentheses must return a string
  // and is evaluated once, not per element.
  ++token;
  return parenthesised_value(factory, token, error_output, Statement::once,
                             Statement::Single_Return_Type_Checker(Statement::string));
}

// The block that ends a loop or a condition, and the statement made for it
// (after its children, as the parse goes), with the head as first child.
template <typename Factory>
Made_By<Factory>* with_block(Factory& factory, Parsed_Query& parsed_query,
                             Tokenizer_Wrapper& token, Error_Output* error_output, int depth,
                             const std::string& name, int line,
                             const Statement::Attributes& attributes,
                             Made_By<Factory>* head = nullptr) {
  // The children are parsed before the statement exists. The statement's line therefore comes from
  // the caller, which reads it while the token still stands on the keyword.
  auto children = collect_substatements(factory, parsed_query, token, error_output, depth);
  skip_semicolon(token);
  auto* result = make(factory, name, line, attributes);
  attach_first(result, head, children);
  return result;
}

}  // namespace

// Reads the line before any token is consumed, so the statement carries the line where the block
// starts. The collector reports through is_difference which block form it met, and that picks
// "difference" over "union". Unlike for and foreach, there is no ++token here: the block parse
// starts at the current token.
template <typename Factory>
Made_By<Factory>* parse_union(Factory& factory, Parsed_Query& parsed_query,
                              Tokenizer_Wrapper& token, Error_Output* error_output, int depth) {
  const int line = token.line();
  bool is_difference = false;
  auto children = collect_substatements_and_probe(factory, parsed_query, token, error_output,
                                                  is_difference, depth + 1);
  // The target set is read after the block. Anything left up to and including ";" is then
  // discarded, with errors going to error_output.
  const std::string into = probe_into(token, error_output);
  clear_until_after(token, error_output, ";");
  auto* result = make(factory, is_difference ? "difference" : "union", line, {{"into", into}});
  attach_all(result, children);
  return result;
}

// The key in parentheses is evaluated per element (elem_eval) and checked by the for checker. It
// becomes the first child of "for", and the loop body follows it. For and foreach pass depth + 1
// to their block, while complete, if, retro and compare pass depth unchanged.
template <typename Factory>
Made_By<Factory>* parse_for(Factory& factory, Parsed_Query& parsed_query,
                            Tokenizer_Wrapper& token, Error_Output* error_output, int depth) {
  const int line = token.line();
  ++token;
  const std::string from = probe_from(token, error_output);
  const std::string into = probe_into(token, error_output);
  auto* key = parenthesised_value(factory, token, error_output, Statement::elem_eval,
                                  Statement::For_Stmt_Return_Type_Checker());
  return with_block(factory, parsed_query, token, error_output, depth + 1, "for", line,
                    {{"from", from}, {"into", into}}, key);
}

// Like for, but with no key, so the body statements are the only children.
template <typename Factory>
Made_By<Factory>* parse_foreach(Factory& factory, Parsed_Query& parsed_query,
                                Tokenizer_Wrapper& token, Error_Output* error_output, int depth) {
  const int line = token.line();
  ++token;
  const std::string from = probe_from(token, error_output);
  const std::string into = probe_into(token, error_output);
  return with_block(factory, parsed_query, token, error_output, depth + 1, "foreach", line,
                    {{"from", from}, {"into", into}});
}

// An optional "(n)" right after the keyword gives maxnum. Without it the attribute is still
// present but empty, for example "complete(5)" gives maxnum "5" and "complete" gives "".
template <typename Factory>
Made_By<Factory>* parse_complete(Factory& factory, Parsed_Query& parsed_query,
                                 Tokenizer_Wrapper& token, Error_Output* error_output, int depth) {
  const int line = token.line();
  ++token;
  std::string maxnum;
  if (token.good() && *token == "(") {
    ++token;
    maxnum = get_text_token(token, error_output, "maximum loop number");
    clear_until_after(token, error_output, ")");
  }
  const std::string from = probe_from(token, error_output);
  const std::string into = probe_into(token, error_output);
  return with_block(factory, parsed_query, token, error_output, depth, "complete", line,
                    {{"maxnum", maxnum}, {"from", from}, {"into", into}});
}

// The children of "if" are, in order: the condition, the statements of the first block, then, only
// when an else block was parsed and is not empty, a marker statement "else" followed by the else
// statements. The marker and the "if" share the keyword's line. For "if (c) {a;} else {b;}" this
// gives c, a, else, b.
template <typename Factory>
Made_By<Factory>* parse_if(Factory& factory, Parsed_Query& parsed_query,
                           Tokenizer_Wrapper& token, Error_Output* error_output, int depth) {
  const int line = token.line();
  auto* condition = text_in_parentheses(factory, token, error_output);
  auto children = collect_substatements(factory, parsed_query, token, error_output, depth);
  decltype(children) else_children;
  if (token.good() && *token == "else") {
    ++token;
    else_children = collect_substatements(factory, parsed_query, token, error_output, depth);
  }
  skip_semicolon(token);
  auto* result = make(factory, "if", line, {});
  attach_first(result, condition, children);
  if (!else_children.empty()) {
    attach_all(result, decltype(children){make(factory, "else", line, {})});
    attach_all(result, else_children);
  }
  return result;
}

// The date in parentheses is the first child, and the block's statements follow it.
template <typename Factory>
Made_By<Factory>* parse_retro(Factory& factory, Parsed_Query& parsed_query,
                              Tokenizer_Wrapper& token, Error_Output* error_output, int depth) {
  const int line = token.line();
  auto* date = text_in_parentheses(factory, token, error_output);
  return with_block(factory, parsed_query, token, error_output, depth, "retro", line, {}, date);
}

// Reads "timeline(type, ref[, version])". "rel" is stored as "relation". Version is read only when
// a second comma follows the ref; otherwise it stays empty. For example "timeline(rel, 42, 3)"
// gives type relation, ref 42, version 3, and "timeline(node, 7)" gives version "".
template <typename Factory>
Made_By<Factory>* parse_timeline(Factory& factory, Tokenizer_Wrapper& token,
                                 Error_Output* error_output) {
  const int line = token.line();
  ++token;
  clear_until_after(token, error_output, "(");
  std::string type = get_text_token(token, error_output, "OSM base type");
  if (type == "rel")
    type = "relation";
  clear_until_after(token, error_output, ",");
  const std::string ref = get_text_token(token, error_output, "OSM element id");
  clear_until_after(token, error_output, ",", ")", false);
  std::string version;
  if (*token == ",") {
    ++token;
    version = get_text_token(token, error_output, "Number");
  }
  clear_until_after(token, error_output, ")");
  const std::string into = probe_into(token, error_output);
  clear_until_after(token, error_output, ";");
  return make(factory, "timeline", line,
              {{"type", type}, {"ref", ref}, {"version", version}, {"into", into}});
}

// The caller supplies the input set name; when it is empty, or_default_set substitutes the
// default. An optional "(delta: value)" gives a per-element string value that becomes the first
// child. A parenthesis without delta is only skipped. A block follows only when the next token is
// "(" or "{"; otherwise the statement ends at ";" with no children beyond the delta.
template <typename Factory>
Made_By<Factory>* parse_compare(Factory& factory, Parsed_Query& parsed_query,
                                Tokenizer_Wrapper& token, const std::string& from,
                                Error_Output* error_output, int depth) {
  const int line = token.line();
  ++token;
  Made_By<Factory>* delta = nullptr;
  if (token.good() && *token == "(") {
    ++token;
    if (token.good() && *token == "delta") {
      ++token;
      clear_until_after(token, error_output, ":");
      delta = parse_value_tree(factory, token, error_output, true, Statement::elem_eval,
                               Statement::Single_Return_Type_Checker(Statement::string));
    }
    clear_until_after(token, error_output, ")");
  }
  const std::string into = probe_into(token, error_output);
  std::vector<Made_By<Factory>*> children;
  if (token.good() && (*token == "(" || *token == "{")) {
    children = collect_substatements(factory, parsed_query, token, error_output, depth);
    skip_semicolon(token);
  } else {
    clear_until_after(token, error_output, ";");
  }
  auto* result = make(factory, "compare", line, {{"from", or_default_set(from)}, {"into", into}});
  attach_first(result, delta, children);
  return result;
}

// The templates are defined in this file, so each parser is instantiated explicitly for both
// factories that callers use, the real one and the dump one.
#define TESSEL_INSTANTIATE_BLOCKS(F)                                                           \
  template Made_By<F>* parse_union<F>(F&, Parsed_Query&, Tokenizer_Wrapper&, Error_Output*,   \
                                      int);                                                    \
  template Made_By<F>* parse_for<F>(F&, Parsed_Query&, Tokenizer_Wrapper&, Error_Output*, int); \
  template Made_By<F>* parse_foreach<F>(F&, Parsed_Query&, Tokenizer_Wrapper&, Error_Output*, \
                                        int);                                                  \
  template Made_By<F>* parse_complete<F>(F&, Parsed_Query&, Tokenizer_Wrapper&, Error_Output*, \
                                         int);                                                 \
  template Made_By<F>* parse_if<F>(F&, Parsed_Query&, Tokenizer_Wrapper&, Error_Output*, int); \
  template Made_By<F>* parse_retro<F>(F&, Parsed_Query&, Tokenizer_Wrapper&, Error_Output*,   \
                                      int);                                                    \
  template Made_By<F>* parse_timeline<F>(F&, Tokenizer_Wrapper&, Error_Output*);             \
  template Made_By<F>* parse_compare<F>(F&, Parsed_Query&, Tokenizer_Wrapper&,                 \
                                        const std::string&, Error_Output*, int);

TESSEL_INSTANTIATE_BLOCKS(Statement::Factory)
TESSEL_INSTANTIATE_BLOCKS(Statement_Dump::Factory)
