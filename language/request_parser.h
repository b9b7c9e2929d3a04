#ifndef TESSEL_LANGUAGE_REQUEST_PARSER_H
#define TESSEL_LANGUAGE_REQUEST_PARSER_H

// The entry of request text in either notation: parsed into statements for
// execution, or printed back in one of the dump notations.

#include <string>

#include "query/request_state.h"
#include "query/statement.h"

class Error_Output;
class Parsed_Query;

// 0 execute, 1 XML, 2 pretty compact, 3 compact, 4 bounding-box notation.
enum Debug_Level { parser_execute = 0, parser_dump_xml, parser_dump_pretty_map_ql,
                   parser_dump_compact_map_ql, parser_dump_bbox_map_ql };

// Parses the request (and in a dump mode prints it back). True when no
// parse and no static error was reported. Throws Resource_Error when the
// patterns it compiles pass the limits that compile_limits() holds them to.
bool parse_and_validate(Statement::Factory& stmt_factory, Parsed_Query& global_settings,
                        const std::string& xml_raw, Error_Output* error_output,
                        Debug_Level debug_level);

#endif
