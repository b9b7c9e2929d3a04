#ifndef TESSEL_QUERY_SETS_ELSE_STATEMENT_H
#define TESSEL_QUERY_SETS_ELSE_STATEMENT_H

// Marks where the else-branch of an if statement begins; the if statement
// takes it while it is built. It has no children and does nothing.

#include <string>

#include "query/statement.h"

class Else_Statement : public Statement {
 public:
  // Attributes are accepted without a message.
  Else_Statement(int line_number, const Attributes&, Parsed_Query&) : Statement(line_number) {}

  std::string get_name() const override { return "else"; }
  std::string get_result_name() const override { return ""; }
  void execute(Resource_Manager&) override {}

  // Printed only when the marker stands outside an if statement.
  std::string dump_xml(const std::string& indent) const override { return indent + "<else/>\n"; }
  std::string dump_compact_ql(const std::string&) const override { return "else\n"; }
  std::string dump_pretty_ql(const std::string& indent) const override { return indent + "else\n"; }
};

#endif
