#ifndef TESSEL_BENCH_PARSED_BENCH_REQUEST_H
#define TESSEL_BENCH_PARSED_BENCH_REQUEST_H

// A request parsed once for a benchmark loop. The request state (error
// output, statement stack, settings) lives exactly as long as this object, so
// the statement can be run as often as the loop asks.

#include <string>

#include "testing/counting_error_output.h"
#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"

struct Parsed_Bench_Request {
  Counting_Error_Output errors;
  Request_Scope scope{&errors};
  Parsed_Query settings;
  Statement::Factory factory{settings};
  Statement* statement = nullptr;  // null when the request is refused

  explicit Parsed_Bench_Request(const std::string& request) {
    if (parse_and_validate(factory, settings, request, &errors, parser_execute) &&
        get_statement_stack().size() == 1)
      statement = get_statement_stack().front();
  }
};

#endif
