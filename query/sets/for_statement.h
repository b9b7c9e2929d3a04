#ifndef TESSEL_QUERY_SETS_FOR_STATEMENT_H
#define TESSEL_QUERY_SETS_FOR_STATEMENT_H

// Groups the elements of a set by a value computed per element and runs
// its body once per group, in byte order of the values, with the output
// name bound to the group's elements and the key value "val" to the value.

#include <string>

#include "query/sets/block_body.h"
#include "query/statement.h"

class Evaluator;

class For_Statement : public Statement {
 public:
  For_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);

  void add_statement(Statement* statement, std::string text) override;
  std::string get_name() const override { return "for"; }
  std::string get_result_name() const override { return output; }
  void execute(Resource_Manager& rman) override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;

 private:
  std::string head_ql(const std::string& indent) const;

  std::string input;
  std::string output;
  Evaluator* evaluator = nullptr;
  Block_Body body;
};

#endif
