#ifndef TESSEL_TOOLS_TESSEL_QUERY_OPTIONS_H
#define TESSEL_TOOLS_TESSEL_QUERY_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "query/clone_database.h"
#include "language/request_parser.h"

// The command line of tessel_query, read from left to right; a later option
// overrides an earlier one of the same item.
struct Tessel_Query_Options {
  std::string db_dir;
  std::string clone_db_dir;
  std::string xml_raw;
  uint32_t log_level = 4;
  bool respect_timeout = true;
  int area_level = 0;
  Debug_Level debug_level = parser_execute;
  Clone_Settings clone_settings;
};

// What the option loop decided: run, or end at once with a status after it
// printed its message.
struct Option_Outcome {
  bool run = true;
  int exit_status = 0;
};

Option_Outcome read_options(const std::vector<std::string>& arguments,
                            Tessel_Query_Options& options);

#endif
