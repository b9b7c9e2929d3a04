/*
 * Runs the difference statement. The first substatement runs and its result is copied into this
 * statement's result; then the second runs and its result is subtracted. All of this happens in a
 * pushed stack frame, and the sets other than the result are moved outward before the pop. Only
 * substatements that name a result set are accepted.
 */
#include "query/sets/difference_statement.h"

#include "query/resource_manager.h"
#include "query/statement_factory.h"

namespace {

Generic_Statement_Maker<Difference_Statement> difference_maker("difference");

}  // namespace

Difference_Statement::Difference_Statement(int line_number, const Attributes& attributes,
                                           Parsed_Query&)
    : Output_Statement(line_number) {
  Attributes allowed = {{"into", "_"}};
  eval_attributes_array(get_name(), allowed, attributes);
  set_output(allowed["into"]);
}

void Difference_Statement::add_statement(Statement* statement, std::string text) {
  assure_no_text(text, get_name());
  if (!statement) return;
  // The error does not stop the append below; execute reads only body[0] and body[1].
  if (body.size() >= 2)
    add_static_error(
        "A set difference always requires exactly two substatements: the set of elements to "
        "copy to the result minus the set of elements to leave out in the result.");
  // A substatement without a result name has nothing to copy or subtract, so it is refused.
  if (statement->get_result_name().empty())
    substatement_error(get_name(), statement);
  else
    body.push_back(statement);
}

void Difference_Statement::execute(Resource_Manager& rman) {
  // Fewer than two operands: one is copied, none leaves the result alone.
  if (body.empty()) return;
  const std::string result = get_result_name();
  rman.push_stack_frame();
  body[0]->execute(rman);
  // The first operand's set is copied into the result before the second operand runs.
  rman.copy_inward(body[0]->get_result_name(), result);
  if (body.size() > 1) {
    body[1]->execute(rman);
    rman.substract_from_inward(body[1]->get_result_name(), result);
  }
  // The sets made by the operands, other than the result, pass to the enclosing frame before the
  // frame is popped.
  rman.move_all_inward_except(result);
  rman.pop_stack_frame();
  rman.health_check(*this, 0, 0);
}

std::string Difference_Statement::dump_xml(const std::string& indent) const {
  return indent + "<difference" + dump_xml_result_name() + ">\n" + dump_body_xml(body, indent) +
         indent + "</difference>\n";
}

std::string Difference_Statement::dump_compact_ql(const std::string& indent) const {
  std::string result = indent + "(";
  for (size_t i = 0; i < body.size(); ++i) {
    const std::string operand = body[i]->dump_compact_ql(indent);
    // "-." would read back as the start of a number.
    if (i > 0) result += operand.compare(0, 1, ".") == 0 ? "- " : "-";
    result += operand;
  }
  return result + ")" + dump_ql_result_name() + ";";
}

std::string Difference_Statement::dump_pretty_ql(const std::string& indent) const {
  std::string result = indent + "(";
  for (size_t i = 0; i < body.size(); ++i) {
    // Each operand goes on its own line two spaces deeper, with a "-" line between operands.
    if (i > 0) result += "\n" + indent + "  -";
    result += "\n" + body[i]->dump_pretty_ql(indent + "  ");
  }
  return result + "\n)" + dump_ql_result_name() + ";";
}
