/*
 * Declares the union block. The parser feeds substatements through add_statement into body, and
 * execute then runs them in the order they were stored.
 */
#ifndef TESSEL_QUERY_SETS_UNION_STATEMENT_H
#define TESSEL_QUERY_SETS_UNION_STATEMENT_H

// Runs its substatements in turn and gathers all their results.

#include <string>

#include "query/sets/block_body.h"
#include "query/statement.h"

class Union_Statement : public Output_Statement {
 public:
  Union_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);

  void add_statement(Statement* statement, std::string text) override;
  std::string get_name() const override { return "union"; }
  void execute(Resource_Manager& rman) override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;

 private:
  // Substatements in the order they were added; execute and the dumps walk them in that order.
  Block_Body body;
};

#endif
