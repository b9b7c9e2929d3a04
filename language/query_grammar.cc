// The query statement: type, input sets, tag filters, criteria, target.

#include "language/expression_tree.h"
#include "language/map_ql_grammar.h"
#include "language/statement_dump.h"
#include "language/token_helpers.h"
#include "query/error_output.h"
#include "query/parsed_query.h"
#include "query/statement_factory.h"

namespace {

// The kind of a key or value match. The key kinds in the table below use only plain and regex.
enum Haskv_Type { haskv_plain = 0, haskv_regex = 1, haskv_icase = 2 };

// One recorded filter, as the XML form would write it.
struct Statement_Text {
  // Either "item" or one of the has-kv kinds. The attributes are positional: a single set name for
  // item, or key, value and negation mark ("!" or empty) for the has-kv kinds.
  std::string name;
  int line;
  std::vector<std::string> attributes;
};

const char* key_regex_message =
    "A regular expression for a key can only be combined with a regular expression as value "
    "criterion";

// A null error output drops the message; parsing goes on either way.
void report(Error_Output* error_output, const std::string& message, int line) {
  if (error_output)
    error_output->add_parse_error(message, line);
}

template <typename Factory>
Made_By<Factory>* create_query_statement(Factory& factory, const std::string& type,
                                         const std::string& into, int line) {
  return factory.create_statement("query", line, {{"type", type}, {"into", into}});
}

template <typename Factory>
Made_By<Factory>* create_item_statement(Factory& factory, const std::string& from,
                                        const std::string& into, int line) {
  return factory.create_statement("item", line, {{"from", from}, {"into", into}});
}

template <typename Factory>
Made_By<Factory>* create_has_kv_statement(Factory& factory, const std::string& key,
                                          const std::string& value, Haskv_Type value_kind,
                                          Haskv_Type key_kind, bool positive, int line) {
  // For example, a negated keyregex_icase filter gives regk, regv, case=ignore and modv=not.
  Statement::Attributes attributes;
  attributes[key_kind == haskv_plain ? "k" : "regk"] = key;
  if (value_kind == haskv_plain) {
    attributes["v"] = value;
  } else {
    attributes["regv"] = value;
    if (value_kind == haskv_icase)
      attributes["case"] = "ignore";
  }
  attributes["modv"] = positive ? "" : "not";
  return factory.create_statement("has-kv", line, attributes);
}

template <typename Factory>
Made_By<Factory>* create_query_substatement(Factory& factory, const Statement_Text& filter) {
  // An item filter becomes a copy of the named set into the default set "_".
  if (filter.name == "item")
    return create_item_statement(factory, filter.attributes[0], "_", filter.line);
  static const std::map<std::string, std::pair<Haskv_Type, Haskv_Type>> kinds = {
      {"has-kv", {haskv_plain, haskv_plain}},
      {"has-kv_regex", {haskv_regex, haskv_plain}},
      {"has-kv_icase", {haskv_icase, haskv_plain}},
      {"has-kv_keyregex", {haskv_regex, haskv_regex}},
      {"has-kv_keyregex_icase", {haskv_icase, haskv_regex}}};
  auto it = kinds.find(filter.name);
  // An unknown name yields null, which attach_all skips.
  if (it == kinds.end())
    return nullptr;
  return create_has_kv_statement(factory, filter.attributes[0], filter.attributes[1],
                                 it->second.first, it->second.second,
                                 filter.attributes[2].empty(), filter.line);
}

// Reads one "[...]" filter; the current token is "[".
void parse_tag_filter(Tokenizer_Wrapper& token, Error_Output* error_output,
                      std::vector<Statement_Text>& filters) {
  // Shapes read here: [!k] tests that k is absent by matching it against ".*" with the negation
  // mark; [k] is a key test; [k=v] and [k!=v] are exact matches; [k~v] is a value regex; [~k~v] is
  // a key regex. A trailing ",i" ignores case.
  ++token;
  bool key_regex = false;
  if (token.good() && *token == "~") {
    key_regex = true;
    ++token;
  }
  if (token.good() && *token == "!") {
    ++token;
    const std::string key = get_text_token(token, error_output, "Key");
    clear_until_after(token, error_output, "]");
    filters.push_back({"has-kv_regex", token.line(), {key, ".*", "!"}});
    return;
  }
  const std::string key = get_text_token(token, error_output, "Key");
  // The wrapper stops on the first of these marks, so the branches below can inspect it.
  clear_until_after(token, error_output, {"!", "~", "=", "!=", "]"}, false);
  std::string negation;
  // A "!" token followed by "=" ends up negated, like "!=": the negation set here makes the "="
  // branch mark the filter negated.
  if (*token == "!") {
    ++token;
    clear_until_after(token, error_output, "~", "=", "]", false);
    negation = "!";
  }
  if (*token == "=" || *token == "!=") {
    // A key regex cannot pair with an exact value. The error is reported, and the filter is still
    // recorded with a plain key.
    if (key_regex)
      report(error_output, key_regex_message, token.line());
    const bool negated = *token == "!=" || negation == "!";
    const std::string mark = negated ? "!" : "";
    ++token;
    const int line = token.line();
    // An empty value means "the value is empty", never "no filter".
    std::string value;
    if (!(token.good() && *token == "]"))
      value = get_text_token(token, error_output, "Value");
    // For example, "[a=]" records a regex match of a against "^$", so only an empty value matches.
    if (value.empty())
      filters.push_back({"has-kv_regex", line, {key, "^$", mark}});
    else
      filters.push_back({"has-kv", line, {key, value, mark}});
    clear_until_after(token, error_output, "]");
  } else if (*token == "]") {
    if (key_regex)
      report(error_output, key_regex_message, token.line());
    // A bare key test, such as "[a]" or "[a!]", keeps any negation read above.
    filters.push_back({"has-kv", token.line(), {key, "", negation}});
    ++token;
  } else {
    // Reached on "~". The value that follows is taken as a regular expression.
    ++token;
    const int line = token.line();
    Statement_Text filter{key_regex ? "has-kv_keyregex" : "has-kv_regex", line, {}};
    const std::string value = get_text_token(token, error_output, "Value");
    filter.attributes = {key, value, negation};
    clear_until_after(token, error_output, ",", "]", false);
    // A comma after the value switches to the case-ignoring kind. An "i" is then required before
    // "]".
    if (*token == ",") {
      filter.name = key_regex ? "has-kv_keyregex_icase" : "has-kv_icase";
      ++token;
      clear_until_after(token, error_output, "i");
      clear_until_after(token, error_output, "]", false);
    }
    ++token;
    filters.push_back(filter);
  }
}

}  // namespace

template <typename Factory>
Made_By<Factory>* parse_query(Factory& factory, Parsed_Query& parsed_query,
                              const std::string& type, const std::string& from,
                              Tokenizer_Wrapper& token, Error_Output* error_output) {
  // Read before the filters, so the statement carries the line where the query began.
  const int query_line = token.line();
  std::vector<Statement_Text> filters;
  std::vector<Token_Tree> criteria;

  // The loop ends at any token that is not one character long, such as "->", and at single
  // characters other than "[", "(" and ".".
  while (token.good() && (*token).size() == 1) {
    if (*token == "[") {
      parse_tag_filter(token, error_output, filters);
    } else if (*token == "(") {
      ++token;
      if (!token.good()) {
        report(error_output, "':' or '.' expected.", token.line());
        break;
      }
      // Criteria are kept as token trees and turned into nodes only after the target set is known.
      criteria.push_back(build_token_tree(token, error_output, true));
      clear_until_after(token, error_output, ")");
    } else if (*token == ".") {
      const int line = token.line();
      filters.push_back({"item", line, {probe_from(token, error_output)}});
    } else {
      break;
    }
  }

  const std::string into = probe_into(token, error_output);
  Made_By<Factory>* result = nullptr;
  // With neither filters nor criteria: without an input set, a bare type is accepted only when a
  // global bounding box is valid. With an input set and no type, the result is one item statement
  // from that set into the target. With both, it is a query over the input set.
  if (filters.empty() && criteria.empty()) {
    if (from.empty()) {
      if (parsed_query.get_global_bbox().valid())
        result = create_query_statement(factory, type, into, query_line);
      else
        report(error_output, "An empty query is not allowed", token.line());
    } else if (type.empty()) {
      result = create_item_statement(factory, from, into, query_line);
    } else {
      result = create_query_statement(factory, type, into, query_line);
      attach_all(result, {create_item_statement(factory, from, "_", query_line)});
    }
  } else if (filters.empty() && from.empty() && criteria.size() == 1) {
    bool can_standalone = false;
    Token_Node_Ptr expression(criteria[0], criteria[0].tree[0].rhs);
    auto* criterion = factory.create_criterion(expression, type, can_standalone, into);
    if (criterion && can_standalone) {
      result = criterion;
    } else if (criterion) {
      result = create_query_statement(factory, type, into, query_line);
      attach_all(result, {criterion});
    }
  } else {
    // In the general case, the children come in this order: input set, tag filters, criteria. Each
    // child writes to "_".
    result = create_query_statement(factory, type, into, query_line);
    std::vector<Made_By<Factory>*> children;
    if (!from.empty())
      children.push_back(create_item_statement(factory, from, "_", query_line));
    for (const Statement_Text& filter : filters)
      children.push_back(create_query_substatement(factory, filter));
    for (const Token_Tree& criterion : criteria) {
      bool can_standalone = false;
      children.push_back(factory.create_criterion(Token_Node_Ptr(criterion, criterion.tree[0].rhs),
                                                  type, can_standalone, "_"));
    }
    attach_all(result, children);
  }
  // Consumes through ";" even when no node was made.
  clear_until_after(token, error_output, ";");
  return result;
}

template Made_By<Statement::Factory>* parse_query<Statement::Factory>(
    Statement::Factory&, Parsed_Query&, const std::string&, const std::string&,
    Tokenizer_Wrapper&, Error_Output*);
template Made_By<Statement_Dump::Factory>* parse_query<Statement_Dump::Factory>(
    Statement_Dump::Factory&, Parsed_Query&, const std::string&, const std::string&,
    Tokenizer_Wrapper&, Error_Output*);
