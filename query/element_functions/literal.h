/*
 * Declares Evaluator_Fixed, the evaluator of a constant. It holds one text, gives that text
 * unchanged as the result of every string task, and requests no context from the element.
 */
#ifndef TESSEL_QUERY_ELEMENT_FUNCTIONS_LITERAL_H
#define TESSEL_QUERY_ELEMENT_FUNCTIONS_LITERAL_H

// Constants of expressions: quoted texts and numbers as written.

#include <string>

#include "query/evaluator.h"

class Evaluator_Fixed : public Evaluator {
 public:
  static constexpr const char* element_name = "eval-fixed";

  Evaluator_Fixed(int line_number, const Statement::Attributes& attributes, Parsed_Query&);

  std::string get_name() const override { return element_name; }
  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string&) const override;
  Requested_Context request_context() const override { return {}; }
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override;
  Eval_Return_Type return_type() const override { return string; }

  const std::string& value() const { return value_; }

 private:
  // Taken from the attribute "v", and empty when that attribute is absent.
  std::string value_;
};

#endif
