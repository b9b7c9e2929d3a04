/*
 * Keeps one registry of output format parsers keyed by format name. Each parser's constructor
 * enters itself there, and lookups by name search the same registry.
 */
#include "query/output_handler.h"

Unique_Registry<Output_Handler_Parser>& Output_Handler_Parser::registry() {
  // A function-local static is built on first use, so it exists even when a parser registers
  // during static initialisation.
  static Unique_Registry<Output_Handler_Parser> parsers("output format");
  return parsers;
}

Output_Handler_Parser* Output_Handler_Parser::get_format_parser(const std::string& format_name) {
  return registry().find(format_name);
}

Output_Handler_Parser::Output_Handler_Parser(const std::string& format_name,
                                             const std::string& generator_name) {
  registry().add(format_name, this, generator_name);
}
