// Requests come from users: any bytes must end in statements or reported
// errors, never in a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "output/console_output.h"
#include "query/parsed_query.h"
#include "language/request_parser.h"
#include "query/statement_factory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Console_Output quiet(1);
  const std::string request(reinterpret_cast<const char*>(data), size);
  {
    Request_Scope scope(&quiet);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    parse_and_validate(factory, settings, request, &quiet, parser_execute);
  }
  {
    Request_Scope scope(&quiet);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    // Dump mode prints to standard output, which the bounded run closes.
    parse_and_validate(factory, settings, request, &quiet, parser_dump_xml);
  }
  return 0;
}
