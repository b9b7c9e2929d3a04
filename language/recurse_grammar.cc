// Recursion shorthands, is_in, map_to_area and make_area.

#include "language/map_ql_grammar.h"
#include "language/statement_dump.h"
#include "language/token_helpers.h"
#include "query/statement_factory.h"

template <typename Factory>
Made_By<Factory>* parse_full_recurse(Factory& factory, Tokenizer_Wrapper& token,
                                     const std::string& from, Error_Output* error_output) {
  const std::string op = *token;
  // The statement takes the line of the operator, not the line of the ";".
  const int line = token.line();
  ++token;
  const std::string into = probe_into(token, error_output);
  clear_until_after(token, error_output, ";");
  // ">" maps to down, ">>" to down-rel and "<" to up; any other operator token maps to up-rel.
  const std::string type = op == ">" ? "down" : op == ">>" ? "down-rel" : op == "<" ? "up" : "up-rel";
  return factory.create_statement("recurse", line,
                                  {{"type", type}, {"from", or_default_set(from)}, {"into", into}});
}

template <typename Factory>
Made_By<Factory>* parse_coord_query(Factory& factory, Tokenizer_Wrapper& token,
                                    const std::string& from, Error_Output* error_output) {
  // The line of the keyword. The optional "(lat,lon)" fills lat and lon as unchecked text:
  // "(50.5,7.1)" gives "50.5" and "7.1", "(50.5)" leaves lon empty, and no parentheses leaves both
  // empty.
  const int line = token.line();
  ++token;
  std::string lat;
  std::string lon;
  if (token.good() && *token == "(") {
    ++token;
    lat = get_text_token(token, error_output, "Number");
    clear_until_after(token, error_output, ",", ")", false);
    if (*token == ",") {
      ++token;
      lon = get_text_token(token, error_output, "Number");
      clear_until_after(token, error_output, ")", false);
    }
    // Skips the ")" that the searches above leave as the current token.
    ++token;
  }
  const std::string into = probe_into(token, error_output);
  clear_until_after(token, error_output, ";");
  return factory.create_statement(
      "coord-query", line,
      {{"from", or_default_set(from)}, {"into", into}, {"lat", lat}, {"lon", lon}});
}

template <typename Factory>
Made_By<Factory>* parse_map_to_area(Factory& factory, Tokenizer_Wrapper& token,
                                    const std::string& from, Error_Output* error_output) {
  const int line = token.line();
  ++token;
  // Reads only the target. An omitted input set becomes "_" through or_default_set.
  const std::string into = probe_into(token, error_output);
  clear_until_after(token, error_output, ";");
  return factory.create_statement("map-to-area", line,
                                  {{"from", or_default_set(from)}, {"into", into}});
}

// ".outline make_area(.pivot)->.result;" with ",no" after the pivot for an
// area that is made but not returned.
template <typename Factory>
Made_By<Factory>* parse_make_area(Factory& factory, Tokenizer_Wrapper& token,
                                  const std::string& from, Error_Output* error_output) {
  const int line = token.line();
  ++token;
  std::string pivot;
  // Stays "yes" unless a comma after the pivot supplies another word, which is passed on
  // unchecked, for example ",no".
  std::string return_area = "yes";
  // These searches move forward to the "(" and then to the "." that must come before the pivot
  // name.
  clear_until_after(token, error_output, "(");
  clear_until_after(token, error_output, ".");
  pivot = get_identifier_token(token, error_output, "Variable");
  clear_until_after(token, error_output, ",", ")", false);
  if (token.good() && *token == ",") {
    ++token;
    return_area = get_text_token(token, error_output, "yes or no");
    clear_until_after(token, error_output, ")", false);
  }
  ++token;
  const std::string into = probe_into(token, error_output);
  clear_until_after(token, error_output, ";");
  return factory.create_statement("make-area", line,
                                  {{"from", or_default_set(from)},
                                   {"into", into},
                                   {"pivot", pivot},
                                   {"return-area", return_area}});
}

// Instantiates all four parsers for one factory. A parser added to this file must also be added
// here, or calls from other files will not link.
#define TESSEL_INSTANTIATE_RECURSE(F)                                                        \
  template Made_By<F>* parse_full_recurse<F>(F&, Tokenizer_Wrapper&, const std::string&,     \
                                             Error_Output*);                                 \
  template Made_By<F>* parse_coord_query<F>(F&, Tokenizer_Wrapper&, const std::string&,      \
                                            Error_Output*);                                  \
  template Made_By<F>* parse_map_to_area<F>(F&, Tokenizer_Wrapper&, const std::string&,      \
                                            Error_Output*);                                  \
  template Made_By<F>* parse_make_area<F>(F&, Tokenizer_Wrapper&, const std::string&,        \
                                          Error_Output*);

TESSEL_INSTANTIATE_RECURSE(Statement::Factory)
TESSEL_INSTANTIATE_RECURSE(Statement_Dump::Factory)
