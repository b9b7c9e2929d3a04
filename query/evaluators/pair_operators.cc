#include "query/evaluators/pair_operators.h"

#include <cstdint>

#include "query/error_output.h"
#include "query/evaluators/expression_dump.h"
#include "query/evaluators/operator_maker.h"
#include "query/number_to_text.h"
#include "query/value_rules.h"

namespace {

// The two operands read by the first rule that fits both: integers, else
// numbers, else texts.
struct Operands {
  enum Kind { integers, numbers, texts };

  Operands(const std::string& lhs, const std::string& rhs) {
    if (read_integer(lhs, lhs_integer) && read_integer(rhs, rhs_integer))
      kind = integers;
    else if (read_number(lhs, lhs_number) && read_number(rhs, rhs_number))
      kind = numbers;
    else
      kind = texts;
  }

  Kind kind;
  int64_t lhs_integer = 0;
  int64_t rhs_integer = 0;
  double lhs_number = 0;
  double rhs_number = 0;
};

// Integer arithmetic wraps around in two's complement; unsigned arithmetic
// does so without signed overflow.
int64_t wrapped(uint64_t value) { return static_cast<int64_t>(value); }

std::string integer_text(int64_t value) { return to_string(static_cast<long long>(value)); }

template <typename Compare>
std::string compared(const std::string& lhs, const std::string& rhs, Compare compare) {
  const Operands operands(lhs, rhs);
  switch (operands.kind) {
    case Operands::integers: return truth_text(compare(operands.lhs_integer, operands.rhs_integer));
    case Operands::numbers: return truth_text(compare(operands.lhs_number, operands.rhs_number));
    default: return truth_text(compare(lhs.compare(rhs), 0));
  }
}

const Operator_Registration<Evaluator_And> and_registration;
const Operator_Registration<Evaluator_Or> or_registration;
const Operator_Registration<Evaluator_Equal> equal_registration;
const Operator_Registration<Evaluator_Not_Equal> not_equal_registration;
const Operator_Registration<Evaluator_Less> less_registration;
const Operator_Registration<Evaluator_Less_Equal> less_equal_registration;
const Operator_Registration<Evaluator_Greater> greater_registration;
const Operator_Registration<Evaluator_Greater_Equal> greater_equal_registration;
const Operator_Registration<Evaluator_Plus> plus_registration;
const Operator_Registration<Evaluator_Minus> minus_registration;
const Operator_Registration<Evaluator_Times> times_registration;
const Operator_Registration<Evaluator_Divided> divided_registration;

}  // namespace

void Evaluator_Pair_Operator::add_substatements(Statement* result, const std::string& token,
                                                const Token_Node_Ptr& tree_it,
                                                QL_Context context, Statement::Factory& factory,
                                                Error_Output* error_output) {
  if (!result)
    return;
  const Single_Return_Type_Checker text(string);
  const Token_Node_Ptr operands[] = {tree_it.lhs(), tree_it.rhs()};
  const char* const sides[] = {"left", "right"};
  for (int i = 0; i < 2; ++i) {
    if (Statement* operand = factory.create_evaluator(operands[i], context, text))
      result->add_statement(operand, "");
    else if (error_output)
      error_output->add_parse_error("Operator \"" + token + "\" needs a " + sides[i] +
                                        "-hand-side argument",
                                    tree_it.line());
  }
}

template <typename T>
std::string Evaluator_Pair_Operator_Syntax<T>::dump_xml(const std::string& indent) const {
  return function_xml(indent, T::element_name, first(), second());
}

template <typename T>
std::string Evaluator_Pair_Operator_Syntax<T>::dump_compact_ql(const std::string&) const {
  const int priority = get_operator_priority();
  return left_operand_ql(first(), priority) + T::token_text + right_operand_ql(second(), priority);
}

std::string Evaluator_And::process(const std::string& lhs, const std::string& rhs) const {
  return truth_text(is_true(lhs) && is_true(rhs));
}

std::string Evaluator_Or::process(const std::string& lhs, const std::string& rhs) const {
  return truth_text(is_true(lhs) || is_true(rhs));
}

std::string Evaluator_Equal::process(const std::string& lhs, const std::string& rhs) const {
  return compared(lhs, rhs, [](auto a, auto b) { return a == b; });
}

std::string Evaluator_Not_Equal::process(const std::string& lhs, const std::string& rhs) const {
  return compared(lhs, rhs, [](auto a, auto b) { return a != b; });
}

std::string Evaluator_Less::process(const std::string& lhs, const std::string& rhs) const {
  return compared(lhs, rhs, [](auto a, auto b) { return a < b; });
}

std::string Evaluator_Less_Equal::process(const std::string& lhs, const std::string& rhs) const {
  return compared(lhs, rhs, [](auto a, auto b) { return a <= b; });
}

std::string Evaluator_Greater::process(const std::string& lhs, const std::string& rhs) const {
  return compared(lhs, rhs, [](auto a, auto b) { return a > b; });
}

std::string Evaluator_Greater_Equal::process(const std::string& lhs,
                                             const std::string& rhs) const {
  return compared(lhs, rhs, [](auto a, auto b) { return a >= b; });
}

std::string Evaluator_Plus::process(const std::string& lhs, const std::string& rhs) const {
  const Operands operands(lhs, rhs);
  switch (operands.kind) {
    case Operands::integers:
      return integer_text(wrapped(static_cast<uint64_t>(operands.lhs_integer) +
                                  static_cast<uint64_t>(operands.rhs_integer)));
    case Operands::numbers: return to_string(operands.lhs_number + operands.rhs_number);
    default: return lhs + rhs;
  }
}

std::string Evaluator_Minus::process(const std::string& lhs, const std::string& rhs) const {
  const Operands operands(lhs, rhs);
  switch (operands.kind) {
    case Operands::integers:
      return integer_text(wrapped(static_cast<uint64_t>(operands.lhs_integer) -
                                  static_cast<uint64_t>(operands.rhs_integer)));
    case Operands::numbers: return to_string(operands.lhs_number - operands.rhs_number);
    default: return "NaN";
  }
}

std::string Evaluator_Times::process(const std::string& lhs, const std::string& rhs) const {
  const Operands operands(lhs, rhs);
  switch (operands.kind) {
    case Operands::integers:
      return integer_text(wrapped(static_cast<uint64_t>(operands.lhs_integer) *
                                  static_cast<uint64_t>(operands.rhs_integer)));
    case Operands::numbers: return to_string(operands.lhs_number * operands.rhs_number);
    default: return "NaN";
  }
}

std::string Evaluator_Divided::process(const std::string& lhs, const std::string& rhs) const {
  double a = 0;
  double b = 0;
  if (read_number(lhs, a) && read_number(rhs, b))
    return to_string(a / b);
  return "NaN";
}

template class Evaluator_Pair_Operator_Syntax<Evaluator_And>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Or>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Equal>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Not_Equal>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Less>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Less_Equal>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Greater>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Greater_Equal>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Plus>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Minus>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Times>;
template class Evaluator_Pair_Operator_Syntax<Evaluator_Divided>;
