#ifndef TESSEL_TESTS_LANGUAGE_MAP_QL_PARSE_HELPER_H
#define TESSEL_TESTS_LANGUAGE_MAP_QL_PARSE_HELPER_H

// Parses request text in a dump mode and returns what was printed, with
// the errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/map_ql_entry.h"
#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"
#include "tests/query/recording_error_output.h"

struct Dumped {
  std::string text;
  std::vector<std::string> errors;  // parse errors
  std::vector<std::string> static_errors;
};

using Dump_Entry = void (*)(Statement::Factory&, const std::string&, Error_Output*, Parsed_Query&);

// Runs `parse` (given the factory, the error output and the settings) in a
// fresh request and collects what it printed.
template <typename Parse>
Dumped captured_dump(Parse parse) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  testing::internal::CaptureStdout();
  parse(factory, &errors, settings);
  return {testing::internal::GetCapturedStdout(), errors.parse_errors, errors.static_errors};
}

inline Dumped dump_with(Dump_Entry entry, const std::string& request) {
  return captured_dump([&](Statement::Factory& factory, Error_Output* errors,
                           Parsed_Query& settings) { entry(factory, request, errors, settings); });
}

// Request text in either notation, as the query program's dump modes print it.
inline Dumped dump_request(const std::string& request, Debug_Level notation) {
  return captured_dump([&](Statement::Factory& factory, Error_Output* errors,
                           Parsed_Query& settings) {
    parse_and_validate(factory, settings, request, errors, notation);
  });
}

// The children of the root in XML notation, unindented.
inline Dumped statements_of(const std::string& request) {
  Dumped dumped = dump_with(&parse_and_dump_xml_from_map_ql, request);
  std::string body;
  std::string::size_type start = dumped.text.find('\n');
  while (start != std::string::npos && start + 1 < dumped.text.size()) {
    const std::string::size_type end = dumped.text.find('\n', start + 1);
    const std::string line = dumped.text.substr(start + 1, end - start - 1);
    if (line.rfind("  ", 0) == 0)
      body += line.substr(2) + "\n";
    start = end;
  }
  return {body, dumped.errors, dumped.static_errors};
}

#endif
