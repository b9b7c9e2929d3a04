#ifndef TESSEL_QUERY_SETS_ITEM_STATEMENT_H
#define TESSEL_QUERY_SETS_ITEM_STATEMENT_H

// Names an existing set: on its own it copies the set to its result name;
// as a query clause it hands the query the set's elements and keeps only
// elements that are in the set.

#include <memory>
#include <string>
#include <vector>

#include "query/statement.h"

class Item_Statement : public Output_Statement {
 public:
  Item_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);

  std::string get_name() const override { return "item"; }
  void execute(Resource_Manager& rman) override;
  Query_Constraint* get_query_constraint() override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;
  std::string dump_ql_in_query(const std::string& indent) const override;

  const std::string& get_input_name() const { return input; }

 private:
  std::string input;
  std::vector<std::unique_ptr<Query_Constraint>> constraints;
};

#endif
