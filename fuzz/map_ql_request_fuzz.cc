// Compact requests come from users: any bytes must end in statements or
// reported errors, in every mode, never in a crash, a hang or a deep
// recursion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "language/map_ql_entry.h"
#include "output/console_output.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"

namespace {

using Entry = void (*)(Statement::Factory&, const std::string&, Error_Output*, Parsed_Query&);

void run(Entry entry, const std::string& request, Error_Output* errors) {
  Request_Scope scope(errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  entry(factory, request, errors, settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Console_Output quiet(1);
  const std::string request(reinterpret_cast<const char*>(data), size);
  // The dump modes print to standard output, which the bounded run closes.
  for (Entry entry : {&parse_and_validate_map_ql, &parse_and_dump_xml_from_map_ql,
                      &parse_and_dump_compact_from_map_ql, &parse_and_dump_pretty_from_map_ql,
                      &parse_and_dump_bbox_from_map_ql})
    run(entry, request, &quiet);
  return 0;
}
