#include "language/map_ql_entry.h"

#include "query/error_output.h"

// The compact syntax has no parser yet: every entry refuses the request
// with a parse error, so it is never executed half-understood.
namespace {

void refuse(Error_Output* error_output) {
  if (error_output)
    error_output->add_parse_error("The compact query form is not available in this build.", 1);
}

}  // namespace

void parse_and_validate_map_ql(Statement::Factory&, const std::string&,
                               Error_Output* error_output, Parsed_Query&) {
  refuse(error_output);
}

void parse_and_dump_xml_from_map_ql(Statement::Factory&, const std::string&,
                                    Error_Output* error_output, Parsed_Query&) {
  refuse(error_output);
}

void parse_and_dump_pretty_from_map_ql(Statement::Factory&, const std::string&,
                                       Error_Output* error_output, Parsed_Query&) {
  refuse(error_output);
}

void parse_and_dump_compact_from_map_ql(Statement::Factory&, const std::string&,
                                        Error_Output* error_output, Parsed_Query&) {
  refuse(error_output);
}

void parse_and_dump_bbox_from_map_ql(Statement::Factory&, const std::string&,
                                     Error_Output* error_output, Parsed_Query&) {
  refuse(error_output);
}
