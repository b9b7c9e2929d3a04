// The out statement: the print statement with its ten attributes.

#include <map>
#include <utility>

#include "language/map_ql_grammar.h"
#include "language/statement_dump.h"
#include "language/token_helpers.h"
#include "query/error_output.h"
#include "query/statement_factory.h"

namespace {

// Parameter word -> attribute and value it sets.
const std::map<std::string, std::pair<std::string, std::string>>& print_words() {
  // Built once, on first use. Words that set the same attribute overwrite each other in reading
  // order, so "out skel meta;" ends with mode "meta".
  static const std::map<std::string, std::pair<std::string, std::string>> words = {
      {"ids", {"mode", "ids_only"}},    {"skel", {"mode", "skeleton"}},
      {"body", {"mode", "body"}},       {"tags", {"mode", "tags"}},
      {"meta", {"mode", "meta"}},       {"count", {"mode", "count"}},
      {"quirks", {"mode", "quirks"}},   {"asc", {"order", "id"}},
      {"qt", {"order", "quadtile"}},    {"geom", {"geometry", "full"}},
      {"bb", {"geometry", "bounds"}},   {"center", {"geometry", "center"}},
      {"noids", {"ids", "no"}}};
  return words;
}

}  // namespace

// Called with the out keyword as the current token. Returns a "print" statement whose from is "_"
// when no input set was named, and leaves the wrapper past ";".
template <typename Factory>
Made_By<Factory>* parse_output(Factory& factory, const std::string& from,
                               Tokenizer_Wrapper& token, Error_Output* error_output) {
  ++token;
  // All ten attributes are always present. An empty limit or bounding-box value means that clause
  // was not given.
  Statement::Attributes attributes = {
      {"from", or_default_set(from)}, {"mode", "body"}, {"order", "id"}, {"limit", ""},
      {"geometry", "skeleton"},       {"ids", "yes"},   {"s", ""},       {"w", ""},
      {"n", ""},                      {"e", ""}};
  while (token.good()) {
    const std::string& t = *token;
    if (t == ";")
      break;
    auto word = print_words().find(t);
    if (word != print_words().end()) {
      attributes[word->second.first] = word->second.second;
    } else if (!t.empty() && t[0] >= '0' && t[0] <= '9') {
      attributes["limit"] = t;
    } else if (t == "(") {
      ++token;
      attributes["s"] = get_text_token(token, error_output, "Number");
      clear_until_after(token, error_output, ",");
      attributes["w"] = get_text_token(token, error_output, "Number");
      clear_until_after(token, error_output, ",");
      attributes["n"] = get_text_token(token, error_output, "Number");
      clear_until_after(token, error_output, ",");
      attributes["e"] = get_text_token(token, error_output, "Number");
      clear_until_after(token, error_output, ")", false);
    } else if (error_output) {
      // The unknown word is reported, then skipped, and reading goes on.
      error_output->add_parse_error("Invalid parameter for print: \"" + t + "\"", token.line());
    }
    ++token;
  }
  // The statement is made before ";" is consumed, so it takes the line of the terminating token.
  auto* result = factory.create_statement("print", token.line(), attributes);
  clear_until_after(token, error_output, ";");
  return result;
}

template Made_By<Statement::Factory>* parse_output<Statement::Factory>(
    Statement::Factory&, const std::string&, Tokenizer_Wrapper&, Error_Output*);
template Made_By<Statement_Dump::Factory>* parse_output<Statement_Dump::Factory>(
    Statement_Dump::Factory&, const std::string&, Tokenizer_Wrapper&, Error_Output*);
