#ifndef TESSEL_QUERY_COMPARE_COMPARE_STATEMENT_H
#define TESSEL_QUERY_COMPARE_COMPARE_STATEMENT_H

// Inside a difference request: keeps its input set in the old-side run and,
// in the new-side run, stores what changed under its result name. Its block
// then runs twice, once seeing the old and once the new forms of the
// changed elements.

#include <memory>
#include <string>

#include "query/sets/block_body.h"
#include "query/set_comparison.h"
#include "query/statement.h"

class Evaluator;

class Compare_Statement : public Output_Statement {
 public:
  Compare_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);
  ~Compare_Statement() override;

  void add_statement(Statement* statement, std::string text) override;
  std::string get_name() const override { return "compare"; }
  void execute(Resource_Manager& rman) override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;

 private:
  std::string head_ql(const std::string& indent) const;
  void store_empty_set(Resource_Manager& rman);

  Evaluator* delta = nullptr;  // owned by the factory
  Block_Body body;
  std::string input;
  std::unique_ptr<Set_Comparison> comparison;
};

#endif
