/*
 * Declares the five entry points that request_parser.cc calls when a request does not begin with
 * '<'. The execute level goes to parse_and_validate_map_ql, and each dump level goes to one of the
 * four printers. All five take the same arguments: the raw request text, the statement factory, an
 * error output that may be null, and the Parsed_Query that carries global settings.
 */
#ifndef TESSEL_LANGUAGE_MAP_QL_ENTRY_H
#define TESSEL_LANGUAGE_MAP_QL_ENTRY_H

#include <string>

#include "query/statement.h"

class Error_Output;
class Parsed_Query;

// Entries of the compact syntax: parse for execution, or parse and print
// back in one of the four notations.
void parse_and_validate_map_ql(Statement::Factory& stmt_factory, const std::string& xml_raw,
                               Error_Output* error_output, Parsed_Query& global_settings);
void parse_and_dump_xml_from_map_ql(Statement::Factory& stmt_factory, const std::string& xml_raw,
                                    Error_Output* error_output, Parsed_Query& global_settings);
void parse_and_dump_pretty_from_map_ql(Statement::Factory& stmt_factory,
                                       const std::string& xml_raw, Error_Output* error_output,
                                       Parsed_Query& global_settings);
void parse_and_dump_compact_from_map_ql(Statement::Factory& stmt_factory,
                                        const std::string& xml_raw, Error_Output* error_output,
                                        Parsed_Query& global_settings);
void parse_and_dump_bbox_from_map_ql(Statement::Factory& stmt_factory, const std::string& xml_raw,
                                     Error_Output* error_output, Parsed_Query& global_settings);

#endif
