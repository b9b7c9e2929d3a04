/*
 * Dispatches compact-syntax statements on their leading token, for both the executing factory and
 * the dump factory. parse_statement picks a block or keyword parser, or else falls back to a
 * query, and passes the depth on. The collectors read a bracketed list by calling parse_statement
 * one level deeper for each child, so nesting is counted per block. Past the depth limit, the
 * refused statement skips to the end of its enclosing block so the collectors above can stop.
 */
#include <set>

#include "language/map_ql_grammar.h"
#include "language/statement_dump.h"
#include "language/token_helpers.h"
#include "query/error_output.h"
#include "query/statement_factory.h"

namespace {

bool is_opening(const std::string& t) { return t == "(" || t == "{"; }
bool is_closing(const std::string& t) { return t == ")" || t == "}"; }

// After a statement refused for its depth: skip to the closing token of the
// enclosing block (left current), so the error is reported once and every
// collector above ends.
// The refused token itself is never the enclosing block's closing token
// (the collectors test for that first), so it is always stepped over.
void skip_to_end_of_block(Tokenizer_Wrapper& token) {
  // open counts brackets opened after the refused token, so only a closing token at level zero
  // ends the skip; ")" and "}" are not told apart. Example: "a ( b ) }" stops at "}". The end of
  // input also ends it.
  long open = 0;
  bool first = true;
  while (token.good()) {
    if (is_opening(*token)) {
      ++open;
    } else if (is_closing(*token) && !first) {
      if (open == 0)
        return;
      --open;
    }
    first = false;
    ++token;
  }
}

bool is_query_type(const std::string& t) {
  static const std::set<std::string> types = {"node", "way",     "rel", "relation",
                                              "area", "derived", "nwr", "nw",
                                              "wr",   "nr"};
  return types.count(t) > 0;
}

template <typename Factory>
Made_By<Factory>* parse_keyword_with_prefix(Factory& factory, Parsed_Query& parsed_query,
                                            Tokenizer_Wrapper& token, Error_Output* error_output,
                                            const std::string& from, int depth, bool& matched) {
  // matched tells a keyword whose parser returned null apart from a token that is no keyword, so
  // the caller falls back to a query only in the second case.
  matched = true;
  const std::string& t = *token;
  if (t == "<" || t == ">" || t == "<<" || t == ">>")
    return parse_full_recurse(factory, token, from, error_output);
  if (t == "out")
    return parse_output(factory, from, token, error_output);
  if (t == "make" || t == "convert") {
    // t refers to the current token; the copy keeps the keyword fixed while parse_make advances
    // the stream.
    const std::string keyword = t;
    return parse_make(factory, from, token, error_output, keyword);
  }
  if (t == "is_in")
    return parse_coord_query(factory, token, from, error_output);
  if (t == "local")
    return parse_localize(factory, token, from, error_output);
  if (t == "map_to_area")
    return parse_map_to_area(factory, token, from, error_output);
  if (t == "make_area")
    return parse_make_area(factory, token, from, error_output);
  if (t == "compare")
    return parse_compare(factory, parsed_query, token, from, error_output, depth);
  matched = false;
  return nullptr;
}

}  // namespace

template <typename Factory>
Made_By<Factory>* parse_statement(Factory& factory, Parsed_Query& parsed_query,
                                  Tokenizer_Wrapper& token, Error_Output* error_output,
                                  int depth) {
  if (!token.good())
    return nullptr;
  // Checked before any token is consumed, so the refused statement's first token is still current
  // for skip_to_end_of_block.
  if (depth >= max_statement_depth) {
    if (error_output)
      error_output->add_parse_error("Nesting of statements is limited to 1023 levels",
                                    token.line());
    skip_to_end_of_block(token);
    return nullptr;
  }

  const std::string& t = *token;
  if (t == "(")
    return parse_union(factory, parsed_query, token, error_output, depth);
  if (t == "if")
    return parse_if(factory, parsed_query, token, error_output, depth);
  if (t == "for")
    return parse_for(factory, parsed_query, token, error_output, depth);
  if (t == "retro")
    return parse_retro(factory, parsed_query, token, error_output, depth);
  if (t == "foreach")
    return parse_foreach(factory, parsed_query, token, error_output, depth);
  if (t == "complete")
    return parse_complete(factory, parsed_query, token, error_output, depth);
  if (t == "timeline")
    return parse_timeline(factory, token, error_output);

  // A leading ".name" sets the input set for the keyword statements below, e.g. ".a out" reads
  // from "a".
  std::string from;
  if (*token == ".") {
    ++token;
    if (token.good()) {
      from = *token;
      ++token;
    }
  }
  if (token.good()) {
    bool matched = false;
    auto* result = parse_keyword_with_prefix(factory, parsed_query, token, error_output, from,
                                             depth, matched);
    if (matched)
      return result;
  }

  // Without a prefix the token is the element type: "node.a" gives type "node" and from "a". An
  // unknown type is reported but still parsed, and "rel" becomes "relation". With a prefix and no
  // keyword, the type stays empty.
  std::string type;
  if (from.empty()) {
    type = *token;
    if (!is_query_type(type) && error_output)
      error_output->add_parse_error("Unknown type \"" + type + "\"", token.line());
    if (type == "rel")
      type = "relation";
    ++token;
  }
  if (token.good() && *token == ".") {
    ++token;
    if (token.good()) {
      from = *token;
      ++token;
    }
  }
  return parse_query(factory, parsed_query, type, from, token, error_output);
}

template <typename Factory>
std::vector<Made_By<Factory>*> collect_substatements(Factory& factory, Parsed_Query& parsed_query,
                                                     Tokenizer_Wrapper& token,
                                                     Error_Output* error_output, int depth) {
  std::vector<Made_By<Factory>*> result;
  clear_until_after(token, error_output, "(", "{", false);
  if (!token.good())
    return result;
  // The closer matches the opener: "(" needs ")" and "{" needs "}". Reaching the end of input
  // without it ends the list with no report here.
  const std::string closing = *token == "(" ? ")" : "}";
  ++token;
  while (token.good()) {
    if (*token == closing) {
      ++token;
      break;
    }
    // Each child is one level deeper; a child refused for depth leaves a closing token current for
    // the test above.
    if (auto* statement = parse_statement(factory, parsed_query, token, error_output, depth + 1))
      result.push_back(statement);
  }
  return result;
}

template <typename Factory>
std::vector<Made_By<Factory>*> collect_substatements_and_probe(
    Factory& factory, Parsed_Query& parsed_query, Tokenizer_Wrapper& token,
    Error_Output* error_output, bool& is_difference, int depth) {
  std::vector<Made_By<Factory>*> result;
  auto parse_one = [&]() {
    if (auto* statement = parse_statement(factory, parsed_query, token, error_output, depth + 1))
      result.push_back(statement);
  };
  // A first operand followed by "-" marks a difference, so "( A - B )" yields two statements with
  // is_difference set.
  is_difference = false;
  clear_until_after(token, error_output, "(");
  if (!token.good())
    return result;
  if (*token != ")") {
    parse_one();
    if (token.good() && *token == "-") {
      is_difference = true;
      ++token;
    }
    if (!token.good())
      return result;
  }
  if (*token != ")") {
    parse_one();
    // A difference takes exactly two operands; anything else before ")" is reported and skipped,
    // and ")" is left for the loop below to consume.
    if (is_difference && token.good() && *token != ")") {
      if (error_output)
        error_output->add_parse_error("difference always requires two operands", token.line());
      clear_until_after(token, error_output, ")", false);
    }
    if (!token.good())
      return result;
  }
  // A union reads every further statement up to ")"; "()" yields an empty list.
  while (token.good()) {
    if (*token == ")") {
      ++token;
      break;
    }
    parse_one();
  }
  return result;
}

#define TESSEL_INSTANTIATE_DISPATCH(F)                                                         \
  template Made_By<F>* parse_statement<F>(F&, Parsed_Query&, Tokenizer_Wrapper&, Error_Output*, \
                                          int);                                                \
  template std::vector<Made_By<F>*> collect_substatements<F>(F&, Parsed_Query&,                \
                                                             Tokenizer_Wrapper&, Error_Output*, \
                                                             int);                             \
  template std::vector<Made_By<F>*> collect_substatements_and_probe<F>(                        \
      F&, Parsed_Query&, Tokenizer_Wrapper&, Error_Output*, bool&, int);

// The templates are defined only in this file; these explicit instantiations let callers link them
// for both factories.
TESSEL_INSTANTIATE_DISPATCH(Statement::Factory)
TESSEL_INSTANTIATE_DISPATCH(Statement_Dump::Factory)
