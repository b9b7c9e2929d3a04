#ifndef TESSEL_QUERY_EVALUATOR_H
#define TESSEL_QUERY_EVALUATOR_H

#include "query/statement.h"

// A statement that is a node of an expression and yields a value.
class Evaluator : public Statement {
 public:
  explicit Evaluator(int line_number) : Statement(line_number) {}
  virtual Eval_Return_Type return_type() const = 0;
};

#endif
