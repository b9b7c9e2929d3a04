#ifndef TESSEL_QUERY_SETS_FILTER_STATEMENT_H
#define TESSEL_QUERY_SETS_FILTER_STATEMENT_H

// Holds an expression that a query uses as a clause: the query keeps only
// the elements for which the expression is true. On its own the statement
// only empties "_".

#include <memory>
#include <string>
#include <vector>

#include "query/statement.h"

class Evaluator;

class Filter_Statement : public Output_Statement {
 public:
  Filter_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);

  void add_statement(Statement* statement, std::string text) override;
  std::string get_name() const override { return "filter"; }
  void execute(Resource_Manager& rman) override;
  Query_Constraint* get_query_constraint() override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;

  // Null until an evaluator was added.
  Evaluator* get_criterion() const { return criterion; }

 private:
  std::vector<std::unique_ptr<Query_Constraint>> constraints;
  Evaluator* criterion = nullptr;
};

#endif
