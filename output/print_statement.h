#ifndef TESSEL_OUTPUT_PRINT_STATEMENT_H
#define TESSEL_OUTPUT_PRINT_STATEMENT_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "query/output_handler.h"
#include "query/statement.h"

class Set_Comparison;
struct Set;

// Writes the elements of one named set, or their count, to the request's
// output format.
class Print_Statement : public Statement {
 public:
  static constexpr uint32_t NO_LIMIT = 0xffffffffu;
  static constexpr uint32_t COUNT_BIT = 0x400;

  Print_Statement(int line_number, const Attributes& attributes, Parsed_Query& global_settings);
  ~Print_Statement() override;

  std::string get_name() const override { return "print"; }
  std::string get_result_name() const override { return ""; }
  void execute(Resource_Manager& rman) override;

  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_pretty_ql(const std::string& indent) const override {
    return dump_compact_ql(indent);
  }

  Output_Mode get_mode() const { return mode; }
  uint32_t get_limit() const { return limit; }

 private:
  void print_set(Resource_Manager& rman, Output_Handler& handler, const Set& set);
  // The passes of a difference request: keep the old side, then print
  // what changed.
  void execute_comparison(Resource_Manager& rman);

  std::string input;
  Output_Mode mode = 0;
  uint32_t order = 0;
  uint32_t limit = NO_LIMIT;
  std::unique_ptr<Set_Comparison> comparison;
  // Cleared for good when the old side is collected twice (in a loop).
  bool comparison_enabled = true;
  // The box exists exactly when south <= north.
  double south = 1.0;
  double north = 0.0;
  double west = 0.0;
  double east = 0.0;
};

// The tags of the count element: nodes, ways, relations (historic versions
// included), areas when asked for, and their total.
std::vector<std::pair<std::string, std::string>> make_count_tags(const Set& set, bool with_areas);

#endif
