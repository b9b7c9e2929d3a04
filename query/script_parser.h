#ifndef TESSEL_QUERY_SCRIPT_PARSER_H
#define TESSEL_QUERY_SCRIPT_PARSER_H

#include <string>
#include <vector>

#include "query/statement.h"

class Error_Output;
class Parsed_Query;

// A syntax error of the request text.
class Parse_Error {
 public:
  explicit Parse_Error(std::string message) : message(std::move(message)) {}
  std::string message;
};

// Stops the request after an error that was already reported.
class Exit_Error {
 public:
  explicit Exit_Error(std::string message = "") : message(std::move(message)) {}
  std::string message;
};

// 0 execute, 1 XML, 2 pretty compact, 3 compact, 4 bounding-box notation.
enum Debug_Level { parser_execute = 0, parser_dump_xml, parser_dump_pretty_map_ql,
                   parser_dump_compact_map_ql, parser_dump_bbox_map_ql };

// 0 current data only, 1 with metadata, 2 with metadata and history.
enum meta_modes { only_data = 0, keep_meta = 1, keep_attic = 2 };

// Parses the request (and in a dump mode prints it back). True when no
// parse and no static error was reported.
bool parse_and_validate(Statement::Factory& stmt_factory, Parsed_Query& global_settings,
                        const std::string& xml_raw, Error_Output* error_output,
                        Debug_Level debug_level);

// 0 no area access, 1 read the area files, 2 read and write them.
int determine_area_level(Error_Output* error_output, int area_level);

// The top-level statements of the parsed request, in order.
std::vector<Statement*>& get_statement_stack();

meta_modes get_uses_meta_data();

#endif
