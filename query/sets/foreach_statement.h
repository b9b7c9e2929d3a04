#ifndef TESSEL_QUERY_SETS_FOREACH_STATEMENT_H
#define TESSEL_QUERY_SETS_FOREACH_STATEMENT_H

// Runs its body once per element of a set, with the output name bound to
// a set that holds just that element, in a frame of the loop's own.

#include <string>

#include "query/sets/block_body.h"
#include "query/statement.h"

class Foreach_Statement : public Statement {
 public:
  Foreach_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);

  void add_statement(Statement* statement, std::string text) override;
  std::string get_name() const override { return "foreach"; }
  std::string get_result_name() const override { return output; }
  void execute(Resource_Manager& rman) override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;

 private:
  std::string head_ql(const std::string& indent) const;

  std::string input;
  std::string output;
  Block_Body body;
};

#endif
