/*
 * Declares the complete statement. Its constructor fixes the input name and the repeat limit,
 * add_statement fills the body, and execute reruns the body; head_ql is shared by both compact
 * dump forms.
 */
#ifndef TESSEL_QUERY_SETS_COMPLETE_STATEMENT_H
#define TESSEL_QUERY_SETS_COMPLETE_STATEMENT_H

// Repeats its block until what the block delivers adds nothing to the
// input set, or until a maximum number of repetitions.

#include <cstdint>
#include <string>

#include "query/sets/block_body.h"
#include "query/statement.h"

class Complete_Statement : public Output_Statement {
 public:
  // The limit used when "maxnum" is absent; the dumps omit a limit equal to it.
  static constexpr int64_t DEFAULT_MAX_LOOPS = 4096;
  // The highest accepted "maxnum", the same number the constructor's error text gives.
  static constexpr int64_t MAX_MAX_LOOPS = 1048576;

  Complete_Statement(int line_number, const Attributes& attributes,
                     Parsed_Query& global_settings);

  void add_statement(Statement* statement, std::string text) override;
  std::string get_name() const override { return "complete"; }
  void execute(Resource_Manager& rman) override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override;

  int64_t get_max_loops() const { return max_loops; }

 private:
  std::string head_ql(const std::string& indent) const;

  // The set that each pass reads and grows; "_" by default.
  std::string input;
  int64_t max_loops = DEFAULT_MAX_LOOPS;
  Block_Body body;
};

#endif
