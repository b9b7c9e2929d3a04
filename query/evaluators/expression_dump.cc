/*
 * Prints operands in parentheses only where reading the text back would group them differently.
 */
#include "query/evaluators/expression_dump.h"

#include "query/evaluators/prefix_operators.h"

int reparse_priority(const Evaluator& operand) {
  if (const auto* prefix = dynamic_cast<const Evaluator_Prefix_Operator*>(&operand))
    return operator_priority(prefix->token(), false);
  return operand.get_operator_priority();
}

std::string operand_ql(const Evaluator* operand, bool enclose) {
  if (!operand)
    return "";
  const std::string text = operand->dump_compact_ql("");
  return enclose ? "(" + text + ")" : text;
}

// Left operands are enclosed only at strictly lower priority; right operands also at equal
// priority, since grouping is to the left, e.g. a-(b-c).
std::string left_operand_ql(const Evaluator* operand, int priority) {
  return operand_ql(operand, operand && reparse_priority(*operand) < priority);
}

std::string right_operand_ql(const Evaluator* operand, int priority) {
  return operand_ql(operand, operand && reparse_priority(*operand) <= priority);
}
