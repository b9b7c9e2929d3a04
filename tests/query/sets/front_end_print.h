#ifndef TESSEL_TESTS_QUERY_SETS_FRONT_END_PRINT_H
#define TESSEL_TESTS_QUERY_SETS_FRONT_END_PRINT_H

// What the request front end prints for a request in a dump notation.

#include <gtest/gtest.h>

#include <string>

#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"
#include "tests/query/recording_error_output.h"

inline std::string front_end_print(const std::string& request, Debug_Level notation,
                                   Recording_Error_Output& errors) {
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  testing::internal::CaptureStdout();
  parse_and_validate(factory, settings, request, &errors, notation);
  return testing::internal::GetCapturedStdout();
}

inline std::string front_end_print(const std::string& request, Debug_Level notation) {
  Recording_Error_Output errors;
  return front_end_print(request, notation, errors);
}

#endif
