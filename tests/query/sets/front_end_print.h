#ifndef TESSEL_TESTS_QUERY_SETS_FRONT_END_PRINT_H
#define TESSEL_TESTS_QUERY_SETS_FRONT_END_PRINT_H

// What the request front end prints for a request in a dump notation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// What one statement read from a request prints of itself in each
// notation.
inline std::vector<std::string> all_errors(const Recording_Error_Output& errors) {
  std::vector<std::string> result = errors.parse_errors;
  result.insert(result.end(), errors.static_errors.begin(), errors.static_errors.end());
  return result;
}

// One XML element read into a statement, printed by the statement itself.
struct Prints {
  std::string xml, compact, pretty;
  std::vector<std::string> errors;
};

inline Prints statement_prints(const std::string& xml) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  parse_and_validate(factory, settings, xml, &errors, parser_execute);
  Prints result;
  result.errors = all_errors(errors);
  if (get_statement_stack().size() != 1) return result;
  const Statement* statement = get_statement_stack().front();
  result.xml = statement->dump_xml("");
  result.compact = statement->dump_compact_ql("");
  result.pretty = statement->dump_pretty_ql("");
  return result;
}

// A compact request read by the front end and handed over as the XML of
// its one statement (without the script element around it).
inline std::string as_xml_element(const std::string& compact) {
  std::string xml = front_end_print(compact, parser_dump_xml);
  const size_t first = xml.find('\n') + 1;
  const size_t last = xml.rfind("</osm-script>");
  return last == std::string::npos ? "" : xml.substr(first, last - first);
}

// The XML print read as XML, and the compact and pretty prints read through
// the compact front end, give the same statement again.
inline void expect_prints_read_back(const Prints& original) {
  const Prints from_xml = statement_prints(original.xml);
  EXPECT_EQ(from_xml.errors, std::vector<std::string>{});
  EXPECT_EQ(from_xml.xml, original.xml);
  EXPECT_EQ(from_xml.compact, original.compact);
  for (const std::string& print : {original.compact, original.pretty}) {
    EXPECT_EQ(front_end_print(print, parser_dump_compact_map_ql), original.compact + "\n")
        << print;
    const Prints from_compact = statement_prints(as_xml_element(print));
    EXPECT_EQ(from_compact.errors, std::vector<std::string>{}) << print;
    EXPECT_EQ(from_compact.compact, original.compact) << print;
    EXPECT_EQ(from_compact.xml, original.xml) << print;
  }
}

#endif
