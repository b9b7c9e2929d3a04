#ifndef TESSEL_QUERY_RECURSE_RECURSE_CONSTRAINT_H
#define TESSEL_QUERY_RECURSE_RECURSE_CONSTRAINT_H

#include <memory>

#include "query/statement.h"

class Recurse_Statement;

// The answers of a recurse statement standing as a clause of a query:
// where the related elements can lie, the elements themselves, and which
// of the query's candidates are related to the input.
std::unique_ptr<Query_Constraint> make_recurse_constraint(const Recurse_Statement& stmt);

#endif
