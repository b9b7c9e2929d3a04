#ifndef TESSEL_QUERY_EVALUATOR_H
#define TESSEL_QUERY_EVALUATOR_H

#include <limits>
#include <memory>
#include <string>

#include "query/eval_task.h"
#include "query/evaluation_context.h"
#include "query/statement.h"

// A statement that is a node of an expression and yields a value. It is never
// executed: it receives its operands as substatements while the request is
// parsed and at run time hands out tasks that compute the value per element.
// Operands belong to the factory; tasks belong to whoever asked for them.
class Evaluator : public Statement {
 public:
  explicit Evaluator(int line_number) : Statement(line_number) {}

  std::string get_result_name() const override { return ""; }
  void execute(Resource_Manager&) override {}
  std::string dump_pretty_ql(const std::string& indent) const override {
    return dump_compact_ql(indent);
  }

  // What the tasks will read, so that the statement prefetches it once.
  virtual Requested_Context request_context() const = 0;
  // Null means that there is no value.
  virtual std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context& context,
                                                     const std::string* key) = 0;
  virtual std::unique_ptr<Eval_Container_Task> get_container_task(Prepare_Task_Context&,
                                                                  const std::string*) {
    return nullptr;
  }
  virtual std::unique_ptr<Eval_Geometry_Task> get_geometry_task(Prepare_Task_Context&) {
    return nullptr;
  }
  virtual Eval_Return_Type return_type() const = 0;
  // Operators print their operands in parentheses by this; everything that is
  // no operator binds tighter than any of them.
  virtual int get_operator_priority() const { return std::numeric_limits<int>::max(); }
};

#endif
