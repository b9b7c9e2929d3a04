#ifndef TESSEL_QUERY_DERIVED_MAKE_STATEMENT_H
#define TESSEL_QUERY_DERIVED_MAKE_STATEMENT_H

// "make type props": one new derived element out of nothing, its tags, id
// and geometry computed without an element.

#include <string>

#include "query/derived/property_list.h"

class Parsed_Query;

class Make_Statement : public Output_Statement {
 public:
  Make_Statement(int line_number, const Statement::Attributes& attributes, Parsed_Query&);

  void add_statement(Statement* statement, std::string text) override;
  std::string get_name() const override { return "make"; }
  void execute(Resource_Manager& rman) override;
  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;

 private:
  std::string type_;
  Property_List properties_{"make"};
};

// The type must be given, and it must be able to stand as an XML element
// name, which is how elements are printed.
std::string checked_type(Statement& statement, const std::string& type);

#endif
