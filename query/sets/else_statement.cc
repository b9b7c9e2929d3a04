/*
 * Registers the "else" marker statement with the statement factory by name.
 */
#include "query/sets/else_statement.h"

#include "query/statement_factory.h"

namespace {

Generic_Statement_Maker<Else_Statement> else_maker("else");

}  // namespace
