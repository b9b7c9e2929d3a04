/*
 * Keeps format names and their generators in a function-local map, which exists as soon as a
 * static generator first registers; unknown names give null.
 */
#include "output/output_handler.h"

std::map<std::string, Output_Handler_Parser*>& Output_Handler_Parser::registry() {
  static std::map<std::string, Output_Handler_Parser*> parsers;
  return parsers;
}

Output_Handler_Parser* Output_Handler_Parser::get_format_parser(const std::string& format_name) {
  auto it = registry().find(format_name);
  return it == registry().end() ? nullptr : it->second;
}

Output_Handler_Parser::Output_Handler_Parser(const std::string& format_name) {
  registry()[format_name] = this;
}
