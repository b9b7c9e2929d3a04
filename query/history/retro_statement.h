#ifndef TESSEL_QUERY_HISTORY_RETRO_STATEMENT_H
#define TESSEL_QUERY_HISTORY_RETRO_STATEMENT_H

// Runs its block as of a date computed once by an expression: in a frame
// of its own whose date is that date, so that everything collected inside
// is the version valid then, and every set made inside is dropped at the
// end of the block.

#include <cstdint>
#include <string>

#include "query/sets/block_body.h"
#include "query/statement.h"

class Evaluator;

class Retro_Statement : public Statement {
 public:
  Retro_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);

  void add_statement(Statement* statement, std::string text) override;
  std::string get_name() const override { return "retro"; }
  std::string get_result_name() const override { return ""; }
  void execute(Resource_Manager& rman) override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;

 private:
  Evaluator* date_ = nullptr;
  Block_Body body_;
};

// The packed date that the evaluator's text gives, evaluated once without
// an element; 0 when the text is no date or the evaluator gives no text.
uint64_t evaluated_date(Evaluator& date, const Statement& asking, Resource_Manager& rman);

#endif
