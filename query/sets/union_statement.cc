/*
 * Registers the union statement and takes only substatements that have a result name. On execution
 * it runs them in order inside a new stack frame of the resource manager, adding each one's result
 * into its own result set. The XML and QL dumps wrap the body in union tags or parentheses,
 * followed by the result name.
 */
#include "query/sets/union_statement.h"

#include "query/resource_manager.h"
#include "query/statement_factory.h"

namespace {

Generic_Statement_Maker<Union_Statement> union_maker("union");

}  // namespace

Union_Statement::Union_Statement(int line_number, const Attributes& attributes, Parsed_Query&)
    : Output_Statement(line_number) {
  Attributes allowed = {{"into", "_"}};
  eval_attributes_array(get_name(), allowed, attributes);
  set_output(allowed["into"]);
}

void Union_Statement::add_statement(Statement* statement, std::string text) {
  assure_no_text(text, get_name());
  if (!accept_in_block(*this, statement)) return;
  // A substatement without a result name delivers nothing to gather, so it is reported instead of
  // added.
  if (statement->get_result_name().empty())
    substatement_error(get_name(), statement);
  else
    body.push_back(statement);
}

void Union_Statement::execute(Resource_Manager& rman) {
  const std::string result = get_result_name();
  rman.push_stack_frame();
  // Substatements that read the result name see it as it was before; the
  // result itself gathers only what the substatements deliver.
  rman.move_outward(result, result);
  for (Statement* statement : body) {
    statement->execute(rman);
    // Gathered right after each substatement runs, so its result is taken before a later
    // substatement can write the same name again.
    rman.union_inward(statement->get_result_name(), result);
  }
  // Every other set written inside the frame is moved before the frame is popped, so only the
  // result is left as gathered.
  rman.move_all_inward_except(result);
  rman.pop_stack_frame();
  rman.health_check(*this, 0, 0);
}

std::string Union_Statement::dump_xml(const std::string& indent) const {
  return indent + "<union" + dump_xml_result_name() + ">\n" + dump_body_xml(body, indent) +
         indent + "</union>\n";
}

std::string Union_Statement::dump_compact_ql(const std::string& indent) const {
  return indent + "(" + dump_body_compact(body, indent) + ")" + dump_ql_result_name() + ";";
}

std::string Union_Statement::dump_pretty_ql(const std::string& indent) const {
  return indent + "(" + dump_body_pretty(body, indent, ")") + dump_ql_result_name() + ";";
}
