/*
 * Declares the recursive parsers of the compact syntax. Each parser reads from a shared
 * Tokenizer_Wrapper, starting at its own statement, and moves the wrapper past that statement. It
 * returns a node made by its factory; parse_query returns null when nothing could be made. Block
 * parsers take the Parsed_Query and a nesting depth, which they hand on to their substatements.
 * Leaf parsers take `from`, the input set named before the keyword, which is empty when none was
 * given.
 */
#ifndef TESSEL_LANGUAGE_MAP_QL_GRAMMAR_H
#define TESSEL_LANGUAGE_MAP_QL_GRAMMAR_H

// The statement parsers of the compact syntax. Each is written once over the
// factory kind and instantiated for `Statement::Factory` (real statements)
// and `Statement_Dump::Factory` (nodes for the dump modes).

#include <string>
#include <utility>
#include <vector>

#include "language/tokenizer.h"
#include "query/statement.h"

class Error_Output;
class Parsed_Query;

// What the factory makes: `Statement` or `Statement_Dump`.
template <typename Factory>
using Made_By = std::remove_pointer_t<decltype(std::declval<Factory&>().create_statement(
    std::string(), 0, Statement::Attributes()))>;

// Statements nested this deep are refused.
constexpr int max_statement_depth = 1024;

// Reads one statement at nesting level `depth`, the value checked against max_statement_depth.
// Made_By names the result type: for example Statement when the factory's create_statement returns
// Statement*.
template <typename Factory>
Made_By<Factory>* parse_statement(Factory& factory, Parsed_Query& parsed_query,
                                  Tokenizer_Wrapper& token, Error_Output* error_output,
                                  int depth);

// Returns the nodes of a block body in source order. An entry may be null, and attach_all skips
// such entries when it wires the children to a parent.
template <typename Factory>
std::vector<Made_By<Factory>*> collect_substatements(Factory& factory, Parsed_Query& parsed_query,
                                                     Tokenizer_Wrapper& token,
                                                     Error_Output* error_output, int depth);

// Also yields is_difference, an output flag written through the reference for the caller to read
// after the call.
template <typename Factory>
std::vector<Made_By<Factory>*> collect_substatements_and_probe(
    Factory& factory, Parsed_Query& parsed_query, Tokenizer_Wrapper& token,
    Error_Output* error_output, bool& is_difference, int depth);

// Block statements.
template <typename Factory>
Made_By<Factory>* parse_union(Factory& factory, Parsed_Query& parsed_query,
                              Tokenizer_Wrapper& token, Error_Output* error_output, int depth);
template <typename Factory>
Made_By<Factory>* parse_for(Factory& factory, Parsed_Query& parsed_query,
                            Tokenizer_Wrapper& token, Error_Output* error_output, int depth);
template <typename Factory>
Made_By<Factory>* parse_foreach(Factory& factory, Parsed_Query& parsed_query,
                                Tokenizer_Wrapper& token, Error_Output* error_output, int depth);
template <typename Factory>
Made_By<Factory>* parse_complete(Factory& factory, Parsed_Query& parsed_query,
                                 Tokenizer_Wrapper& token, Error_Output* error_output, int depth);
template <typename Factory>
Made_By<Factory>* parse_if(Factory& factory, Parsed_Query& parsed_query,
                           Tokenizer_Wrapper& token, Error_Output* error_output, int depth);
template <typename Factory>
Made_By<Factory>* parse_retro(Factory& factory, Parsed_Query& parsed_query,
                              Tokenizer_Wrapper& token, Error_Output* error_output, int depth);
// Unlike the other block parsers, it takes neither the Parsed_Query nor a depth.
template <typename Factory>
Made_By<Factory>* parse_timeline(Factory& factory, Tokenizer_Wrapper& token,
                                 Error_Output* error_output);
// Takes `from` like the leaf parsers and a depth like the block parsers.
template <typename Factory>
Made_By<Factory>* parse_compare(Factory& factory, Parsed_Query& parsed_query,
                                Tokenizer_Wrapper& token, const std::string& from,
                                Error_Output* error_output, int depth);

// Query statement.
template <typename Factory>
Made_By<Factory>* parse_query(Factory& factory, Parsed_Query& parsed_query,
                              const std::string& type, const std::string& from,
                              Tokenizer_Wrapper& token, Error_Output* error_output);

// Out statement.
template <typename Factory>
Made_By<Factory>* parse_output(Factory& factory, const std::string& from,
                               Tokenizer_Wrapper& token, Error_Output* error_output);

// Make, convert and local.
template <typename Factory>
Made_By<Factory>* parse_make(Factory& factory, const std::string& from, Tokenizer_Wrapper& token,
                             Error_Output* error_output, const std::string& keyword);
template <typename Factory>
Made_By<Factory>* parse_localize(Factory& factory, Tokenizer_Wrapper& token,
                                 const std::string& from, Error_Output* error_output);

// Recurse, is_in, map_to_area and make_area.
template <typename Factory>
Made_By<Factory>* parse_full_recurse(Factory& factory, Tokenizer_Wrapper& token,
                                     const std::string& from, Error_Output* error_output);
// Parses the is_in form into a coord-query statement, whose lat and lon stay empty when no
// parentheses follow.
template <typename Factory>
Made_By<Factory>* parse_coord_query(Factory& factory, Tokenizer_Wrapper& token,
                                    const std::string& from, Error_Output* error_output);
template <typename Factory>
Made_By<Factory>* parse_map_to_area(Factory& factory, Tokenizer_Wrapper& token,
                                    const std::string& from, Error_Output* error_output);
template <typename Factory>
Made_By<Factory>* parse_make_area(Factory& factory, Tokenizer_Wrapper& token,
                                  const std::string& from, Error_Output* error_output);

// Attaches the children in order, with an empty text.
template <typename Node>
void attach_all(Node* parent, const std::vector<Node*>& children) {
  // A null parent attaches nothing, and null children are skipped. So a child that failed to build
  // does not stop its siblings from being attached in order. The empty text takes the place of the
  // character data that the XML form passes before each child.
  if (!parent)
    return;
  for (Node* child : children)
    if (child)
      parent->add_statement(child, "");
}

// An empty set name stands for the default set.
inline std::string or_default_set(const std::string& name) { return name.empty() ? "_" : name; }

#endif
