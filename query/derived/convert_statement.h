#ifndef TESSEL_QUERY_DERIVED_CONVERT_STATEMENT_H
#define TESSEL_QUERY_DERIVED_CONVERT_STATEMENT_H

// "convert type props": one new derived element per element of the input
// set, its properties computed with that element as context.

#include <string>

#include "query/derived/property_list.h"

class Parsed_Query;

class Convert_Statement : public Output_Statement {
 public:
  Convert_Statement(int line_number, const Statement::Attributes& attributes, Parsed_Query&);

  void add_statement(Statement* statement, std::string text) override;
  std::string get_name() const override { return "convert"; }
  void execute(Resource_Manager& rman) override;
  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;

 private:
  std::string head_ql(const std::string& indent) const;

  std::string input_;
  std::string type_;
  Property_List properties_{"convert"};
};

#endif
