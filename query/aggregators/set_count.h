#ifndef TESSEL_QUERY_AGGREGATORS_SET_COUNT_H
#define TESSEL_QUERY_AGGREGATORS_SET_COUNT_H

// "count(kind)": the number of elements of chosen kinds in a named set.
// Historic versions count with the current ones; only "deriveds" counts
// areas and derived elements.

#include <memory>
#include <string>

#include "query/evaluator.h"

class Parsed_Query;

class Evaluator_Set_Count : public Evaluator {
 public:
  enum Objects { nothing, nodes, ways, relations, deriveds, nwr, nw, wr, nr };

  Evaluator_Set_Count(int line_number, const Statement::Attributes& attributes, Parsed_Query&);

  std::string get_name() const override { return "eval-set-count"; }
  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string& indent) const override;
  std::string dump_ql_in_query(const std::string& indent) const override {
    return dump_compact_ql(indent);
  }
  Requested_Context request_context() const override;
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context& context,
                                             const std::string* key) override;
  Eval_Return_Type return_type() const override { return string; }

  // Exactly one of the keywords; false leaves `objects` untouched.
  static bool try_parse_object_type(const std::string& text, Objects& objects);
  static std::string to_string(Objects objects);

 private:
  std::string input_;
  Objects objects_ = nothing;
};

#endif
