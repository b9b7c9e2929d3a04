/*
 * Parses a Map QL request in four steps. Leading "[...]" settings are merged into one attribute
 * map. A root "osm-script" statement is made from that map. Statements are then parsed until the
 * input ends and hung under the root. An unterminated comment is reported at its line. One
 * templated routine serves both factories: in the real mode the root lands on the global statement
 * stack for the caller, while the dump entry points build dump nodes, print each root as XML,
 * pretty, compact or bbox text on standard output, and free them.
 */
#include "language/map_ql_entry.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>

#include "language/map_ql_grammar.h"
#include "language/settings_block.h"
#include "language/statement_dump.h"
#include "language/token_helpers.h"
#include "query/compile_limits.h"
#include "query/error_output.h"
#include "query/osm_script_statement.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"

namespace {

// The real root installs the global box from its attribute; a dump tree has
// no real root while it is parsed, so the box is installed here, making a
// bare type after a box setting parse alike in both modes.
void install_global_bbox(Statement::Factory&, const std::map<std::string, std::string>&,
                         Parsed_Query&) {}

// The bbox must be exactly four comma-separated numbers. The first three parts need a following
// comma and the fourth must have none, and any empty or non-numeric part leaves the box unset. For
// example "50.1,7.0,50.2,7.2" installs all four values, while "1,2,3" stops at the third part and
// "1,2,3,4,5" stops at the fourth.
void install_global_bbox(Statement_Dump::Factory&,
                         const std::map<std::string, std::string>& attributes,
                         Parsed_Query& parsed_query) {
  auto it = attributes.find("bbox");
  if (it == attributes.end())
    return;
  double values[4];
  std::string::size_type start = 0;
  for (int i = 0; i < 4; ++i) {
    const std::string::size_type comma = it->second.find(',', start);
    if ((comma == std::string::npos) != (i == 3))
      return;
    const std::string part = it->second.substr(start, comma - start);
    char* end = nullptr;
    values[i] = std::strtod(part.c_str(), &end);
    if (part.empty() || *end != '\0')
      return;
    start = comma + 1;
  }
  parsed_query.set_global_bbox(Bbox_Double{values[0], values[1], values[2], values[3]});
}

// Settings, then statements until the input ends; the root goes to `roots`.
template <typename Factory>
void generic_parse_and_validate_map_ql(Factory& factory, const std::string& text,
                                       Error_Output* error_output,
                                       std::vector<Made_By<Factory>*>& roots,
                                       Parsed_Query& parsed_query) {
  std::istringstream in(text);
  Tokenizer_Wrapper token(in);
  std::map<std::string, std::string> attributes;
  // Each "[" opens one setting, and its attributes are merged into the shared map.
  while (token.good() && *token == "[") {
    merge_setting(parse_setup(token, error_output, parsed_query), attributes);
    // The patterns of the settings that follow (an output format's) are
    // held to the limits named so far.
    compile_limits().set_limits(request_limits(attributes), "osm-script", token.line());
  }

  install_global_bbox(factory, attributes, parsed_query);
  auto* root = factory.create_statement("osm-script", token.line(), attributes);
  // Settings end with a ";", which is consumed only when some setting was given. A request without
  // settings starts straight with its first statement.
  if (!attributes.empty())
    clear_until_after(token, error_output, ";");
  while (token.good()) {
    auto* statement = parse_statement(factory, parsed_query, token, error_output, 0);
    // A statement or root that the factory refused comes back null and is then not attached.
    if (statement && root)
      root->add_statement(statement, "");
  }
  // A comment left open has swallowed the rest of the request.
  if (token.comment_unterminated() && error_output)
    error_output->add_parse_error("Comment not closed: \"/*\" without \"*/\".",
                                  static_cast<int>(token.unterminated_comment_line()));
  // The root is pushed even when the factory returned null.
  roots.push_back(root);
}

using Dump_Printer = std::string (Statement_Dump::*)(Statement::Factory&);

// The member pointer selects pretty, compact or bbox printing, and after is written behind each
// root ("" for pretty, "\n" for the others). The unique_ptr vector takes ownership of the dump
// roots, so they are deleted when the function returns.
void dump_map_ql(Statement::Factory& stmt_factory, const std::string& text,
                 Error_Output* error_output, Parsed_Query& parsed_query, Dump_Printer printer,
                 const char* after) {
  Statement_Dump::Factory dump_factory(stmt_factory);
  std::vector<Statement_Dump*> roots;
  generic_parse_and_validate_map_ql(dump_factory, text, error_output, roots, parsed_query);
  std::vector<std::unique_ptr<Statement_Dump>> owned(roots.begin(), roots.end());
  for (const auto& root : owned)
    std::cout << (root.get()->*printer)(stmt_factory) << after;
}

}  // namespace

// The roots vector is the global statement stack here, so the parsed root stays there for later
// execution.
void parse_and_validate_map_ql(Statement::Factory& stmt_factory, const std::string& text,
                               Error_Output* error_output, Parsed_Query& parsed_query) {
  generic_parse_and_validate_map_ql(stmt_factory, text, error_output, get_statement_stack(),
                                    parsed_query);
}

// Matches dump_map_ql, but prints dump_xml, which takes no factory, and adds nothing after each
// root.
void parse_and_dump_xml_from_map_ql(Statement::Factory& stmt_factory, const std::string& text,
                                    Error_Output* error_output, Parsed_Query& parsed_query) {
  Statement_Dump::Factory dump_factory(stmt_factory);
  std::vector<Statement_Dump*> roots;
  generic_parse_and_validate_map_ql(dump_factory, text, error_output, roots, parsed_query);
  std::vector<std::unique_ptr<Statement_Dump>> owned(roots.begin(), roots.end());
  for (const auto& root : owned)
    std::cout << root->dump_xml();
}

void parse_and_dump_pretty_from_map_ql(Statement::Factory& stmt_factory, const std::string& text,
                                       Error_Output* error_output, Parsed_Query& parsed_query) {
  dump_map_ql(stmt_factory, text, error_output, parsed_query,
              &Statement_Dump::dump_pretty_map_ql, "");
}

void parse_and_dump_compact_from_map_ql(Statement::Factory& stmt_factory,
                                        const std::string& text, Error_Output* error_output,
                                        Parsed_Query& parsed_query) {
  dump_map_ql(stmt_factory, text, error_output, parsed_query,
              &Statement_Dump::dump_compact_map_ql, "\n");
}

void parse_and_dump_bbox_from_map_ql(Statement::Factory& stmt_factory, const std::string& text,
                                     Error_Output* error_output, Parsed_Query& parsed_query) {
  dump_map_ql(stmt_factory, text, error_output, parsed_query, &Statement_Dump::dump_bbox_map_ql,
              "\n");
}
