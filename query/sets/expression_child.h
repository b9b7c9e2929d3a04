#ifndef TESSEL_QUERY_SETS_EXPRESSION_CHILD_H
#define TESSEL_QUERY_SETS_EXPRESSION_CHILD_H

// The expression of a for, if, retro or filter statement is its evaluator
// child.
// The compact front end checks the expression's kind while parsing; an XML
// request reaches the statement unchecked, so the statement checks again.

#include <string>

#include "query/statement.h"

class Evaluator;
class Resource_Manager;

// The child as an evaluator, or null when it is none. An evaluator of a
// kind the checker refuses is reported as a static error of `parent` and
// still returned: it takes the expression's place, so that the children
// after it are not blamed for its absence.
Evaluator* expression_child(Statement& parent, Statement* child,
                            const Statement::Return_Type_Checker& checker);

// The expression's text, evaluated once without an element, into `text`.
// False when the evaluator gives no text task (an aggregator over a set
// that does not exist, a geometry, a list).
bool text_without_element(Evaluator& expression, const Statement& asking, Resource_Manager& rman,
                          std::string& text);

#endif
