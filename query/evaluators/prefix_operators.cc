/*
 * Implements the prefix operators ! and unary -: each registers both of its notations at program
 * start and builds its single right-hand operand from the token tree. It prints itself back in
 * compact form, enclosing the operand only where the operand would otherwise not read back, and
 * maps the operand text to a result text.
 */
#include "query/evaluators/prefix_operators.h"

#include <cstdint>
#include <limits>

#include "query/error_output.h"
#include "query/evaluators/expression_dump.h"
#include "query/evaluators/operator_maker.h"
#include "query/number_to_text.h"
#include "query/value_rules.h"

namespace {

const Operator_Registration<Evaluator_Not> not_registration;
const Operator_Registration<Evaluator_Negate> negate_registration;

}  // namespace

void Evaluator_Prefix_Operator::add_substatements(Statement* result, const std::string& token,
                                                  const Token_Node_Ptr& tree_it,
                                                  QL_Context context, Statement::Factory& factory,
                                                  Error_Output* error_output) {
  if (!result)
    return;
  // A missing operand leaves the operator without a substatement and is reported at the operator's
  // line, but only when error_output is given.
  if (Statement* operand = factory.create_evaluator(tree_it.rhs(), context,
                                                    Single_Return_Type_Checker(string)))
    result->add_statement(operand, "");
  else if (error_output)
    error_output->add_parse_error("Operator \"" + token + "\" needs a right-hand-side argument",
                                  tree_it.line());
}

template <typename T>
std::string Evaluator_Prefix_Operator_Syntax<T>::dump_compact_ql(const std::string&) const {
  const Evaluator* operand = argument();
  if (!operand)
    return T::token_text;
  // A prefix operand reads back as such only when it groups tighter than
  // this operator's own token ("-!a", but "!(-a)" and "-(-a)").
  const bool enclose = dynamic_cast<const Evaluator_Prefix_Operator*>(operand)
                           ? reparse_priority(*operand) <= reparse_priority(*this)
                           : operand->get_operator_priority() < get_operator_priority();
  return T::token_text + operand_ql(operand, enclose);
}

std::string Evaluator_Not::process(const std::string& operand) const {
  return truth_text(!is_true(operand));
}

std::string Evaluator_Negate::process(const std::string& operand) const {
  int64_t integer = 0;
  if (read_integer(operand, integer)) {
    // The smallest integer has no positive counterpart in 64 bits.
    if (integer == std::numeric_limits<int64_t>::min())
      return to_string(-static_cast<double>(integer));
    return to_string(static_cast<long long>(-integer));
  }
  double number = 0;
  // Other numbers flip their sign as doubles; texts give "NaN".
  if (read_number(operand, number))
    return to_string(-number);
  return "NaN";
}

// The compact dump template is defined here, so its instantiations for both operators live in this
// file.
template class Evaluator_Prefix_Operator_Syntax<Evaluator_Not>;
template class Evaluator_Prefix_Operator_Syntax<Evaluator_Negate>;
