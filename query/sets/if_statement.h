#ifndef TESSEL_QUERY_SETS_IF_STATEMENT_H
#define TESSEL_QUERY_SETS_IF_STATEMENT_H

// Evaluates a condition once, without an element, and runs either the
// statements before the else marker or those after it, in the current
// frame.

#include <string>

#include "query/sets/block_body.h"
#include "query/statement.h"

class Evaluator;

class If_Statement : public Statement {
 public:
  If_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);

  void add_statement(Statement* statement, std::string text) override;
  std::string get_name() const override { return "if"; }
  std::string get_result_name() const override { return ""; }
  void execute(Resource_Manager& rman) override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;

 private:
  Evaluator* evaluator = nullptr;
  bool else_seen = false;
  Block_Body then_branch;
  Block_Body else_branch;
};

// The truth of the condition, evaluated once without an element. A
// condition that gives no text counts as false.
bool evals_to_true(Evaluator& condition, const Statement& asking, Resource_Manager& rman);

#endif
