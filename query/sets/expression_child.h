#ifndef TESSEL_QUERY_SETS_EXPRESSION_CHILD_H
#define TESSEL_QUERY_SETS_EXPRESSION_CHILD_H

// The expression of a for, if or filter statement is its evaluator child.
// The compact front end checks the expression's kind while parsing; an XML
// request reaches the statement unchecked, so the statement checks again.

#include "query/statement.h"

class Evaluator;

// The child as an evaluator, or null when it is none. An evaluator of a
// kind the checker refuses is reported as a static error of `parent` and
// still returned: it takes the expression's place, so that the children
// after it are not blamed for its absence.
Evaluator* expression_child(Statement& parent, Statement* child,
                            const Statement::Return_Type_Checker& checker);

#endif
