/*
 * Builds an if block from its sub-statements. The first accepted evaluator becomes the condition,
 * and a statement named "else" switches later statements from the then branch to the else branch.
 * execute runs just one branch. The dumps rebuild the XML and query-language forms from those
 * three parts.
 */
#include "query/sets/if_statement.h"

#include "query/evaluator.h"
#include "query/resource_manager.h"
#include "query/sets/expression_child.h"
#include "query/statement_factory.h"
#include "query/value_rules.h"

namespace {

Generic_Statement_Maker<If_Statement> if_maker("if");

}  // namespace

If_Statement::If_Statement(int line_number, const Attributes& attributes, Parsed_Query&)
    : Statement(line_number) {
  Attributes allowed;
  eval_attributes_array(get_name(), allowed, attributes);
}

void If_Statement::add_statement(Statement* statement, std::string text) {
  assure_no_text(text, get_name());
  // Until a condition is accepted, each offered statement is tried as the condition, so a rejected
  // one adds an error and joins no branch.
  if (!evaluator) {
    evaluator = expression_child(*this, statement, Single_Return_Type_Checker(Statement::string));
    if (!evaluator)
      add_static_error("An If statement must have an Evaluator as first sub-statement.");
    return;
  }
  // The marker itself is kept nowhere; a second one changes nothing.
  if (statement && statement->get_name() == "else") {
    else_seen = true;
    return;
  }
  if (accept_in_block(*this, statement))
    (else_seen ? else_branch : then_branch).push_back(statement);
}

bool evals_to_true(Evaluator& condition, const Statement& asking, Resource_Manager& rman) {
  std::string text;
  // A failed evaluation counts as false before any text is looked at.
  return text_without_element(condition, asking, rman, text) && is_true(text);
}

void If_Statement::execute(Resource_Manager& rman) {
  // Without a condition the else branch runs.
  execute_all(evaluator && evals_to_true(*evaluator, *this, rman) ? then_branch : else_branch,
              rman);
  rman.health_check(*this, 0, 0);
}

std::string If_Statement::dump_xml(const std::string& indent) const {
  std::string result = indent + "<if>\n";
  if (evaluator) result += evaluator->dump_xml(indent + "  ");
  result += dump_body_xml(then_branch, indent);
  // An else marker followed by no statements is not printed.
  if (!else_branch.empty()) result += indent + "  <else/>\n" + dump_body_xml(else_branch, indent);
  return result + indent + "</if>\n";
}

// Each statement of the compact language ends itself (";" or a closing
// brace), so the statements of both branches are simply run together.
std::string If_Statement::dump_compact_ql(const std::string& indent) const {
  std::string result = indent + "if(" + (evaluator ? evaluator->dump_compact_ql("") : "") + "){" +
                       dump_body_compact(then_branch, indent);
  if (!else_branch.empty()) result += "}else{" + dump_body_compact(else_branch, indent);
  return result + "}";
}

std::string If_Statement::dump_pretty_ql(const std::string& indent) const {
  // The condition is always printed in its compact form.
  std::string result = indent + "if (" + (evaluator ? evaluator->dump_compact_ql("") : "") + ")\n" +
                       indent + "{" + dump_body_pretty(then_branch, indent, indent + "}");
  if (!else_branch.empty())
    result += "\n" + indent + "else\n" + indent + "{" +
              dump_body_pretty(else_branch, indent, indent + "}");
  return result;
}
