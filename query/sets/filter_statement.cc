/*
 * The filter statement keeps one text evaluator as its criterion and hands each query a
 * Filter_Constraint that reads the criterion back. Run on its own, execute writes an empty set to
 * its output. The dumps print the criterion as XML or as an "(if:...)" clause.
 */
#include "query/sets/filter_statement.h"

#include "elements/set.h"
#include "query/evaluator.h"
#include "query/resource_manager.h"
#include "query/sets/expression_child.h"
#include "query/sets/filter_constraint.h"
#include "query/statement_factory.h"

namespace {

Generic_Statement_Maker<Filter_Statement> filter_maker("filter");

}  // namespace

Filter_Statement::Filter_Statement(int line_number, const Attributes& attributes, Parsed_Query&)
    : Output_Statement(line_number) {
  Attributes allowed;
  eval_attributes_array(get_name(), allowed, attributes);
}

void Filter_Statement::add_statement(Statement* statement, std::string) {
  Evaluator* evaluator =
      expression_child(*this, statement, Single_Return_Type_Checker(Statement::string));
  // A non-evaluator gets substatement_error. A second evaluator is refused and the first one
  // stays.
  if (!evaluator)
    substatement_error(get_name(), statement);
  else if (criterion)
    add_static_error("A filter statement can have at most one evaluator statement.");
  else
    criterion = evaluator;
}

void Filter_Statement::execute(Resource_Manager& rman) {
  Set empty;
  transfer_output(rman, empty);
  rman.health_check(*this, 0, 0);
}

Query_Constraint* Filter_Statement::get_query_constraint() {
  // Each call makes a new constraint owned by this statement, so the returned pointer stays valid
  // as long as the statement does.
  constraints.push_back(std::make_unique<Filter_Constraint>(*this));
  return constraints.back().get();
}

std::string Filter_Statement::dump_xml(const std::string& indent) const {
  return indent + "<filter>\n" + (criterion ? criterion->dump_xml(indent + "  ") : "") + indent +
         "</filter>\n";
}

std::string Filter_Statement::dump_compact_ql(const std::string&) const {
  // As a clause inside a query it ignores indent, and the pretty form reuses it unchanged.
  return "(if:" + (criterion ? criterion->dump_compact_ql("") : "") + ")";
}

std::string Filter_Statement::dump_pretty_ql(const std::string& indent) const {
  return dump_compact_ql(indent);
}
