#ifndef TESSEL_QUERY_EVALUATORS_EXPRESSION_DUMP_H
#define TESSEL_QUERY_EVALUATORS_EXPRESSION_DUMP_H

// Operators print their operands so that the printed text parses back to the
// same tree: an operand goes in parentheses where the front end would
// otherwise group it differently.

#include <string>

class Evaluator;

// The priority with which an operand's printed form groups when it is read
// again. Prefix operators print as "-x" but "-" groups like the binary minus
// when read, so they count with the binary priority of their token.
int reparse_priority(const Evaluator& operand);

// The operand's compact form, in parentheses when `enclose` holds; the empty
// text without operand.
std::string operand_ql(const Evaluator* operand, bool enclose);

// Left and right operands of a binary operator of the given priority: the
// front end groups equal priorities to the left.
std::string left_operand_ql(const Evaluator* operand, int priority);
std::string right_operand_ql(const Evaluator* operand, int priority);

#endif
