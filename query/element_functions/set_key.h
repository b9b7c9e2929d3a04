#ifndef TESSEL_QUERY_ELEMENT_FUNCTIONS_SET_KEY_H
#define TESSEL_QUERY_ELEMENT_FUNCTIONS_SET_KEY_H

// A value a statement attached to a set, such as the group value "val" a
// for loop puts on its result: written set.key.

#include <string>

#include "query/evaluator.h"

class Evaluator_Set_Key : public Evaluator {
 public:
  static constexpr const char* element_name = "eval-set-key";

  Evaluator_Set_Key(int line_number, const Statement::Attributes& attributes, Parsed_Query&);

  std::string get_name() const override { return element_name; }
  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string&) const override {
    return input_ + "." + key_;
  }
  Requested_Context request_context() const override;
  // Reads the value once, when the task is made.
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context& context,
                                             const std::string*) override;
  Eval_Return_Type return_type() const override { return string; }

 private:
  std::string input_;
  std::string key_;
};

#endif
