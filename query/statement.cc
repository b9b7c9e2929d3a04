/*
 * Gives every statement its default handling of parse input, its error reporting and the
 * process-wide maker registries. Text and substatements are refused unless a subclass overrides
 * the adders. Every message goes through the one shared error output, so nothing is reported while
 * that pointer is null. Output statements print their result set name only when it differs from
 * the default set "_".
 */
#include "query/statement.h"

#include "query/escaping.h"
#include "query/error_output.h"

Error_Output* Statement::error_output = nullptr;

void Statement::add_statement(Statement* statement, std::string text) {
  assure_no_text(text, get_name());
  substatement_error(get_name(), statement);
}

void Statement::add_final_text(std::string text) { assure_no_text(text, get_name()); }

std::string Statement::dump_ql_in_query(const std::string& indent) const {
  return dump_compact_ql(indent);
}

void Statement::eval_attributes_array(const std::string& element, Attributes& allowed,
                                      const Attributes& given) {
  // allowed arrives holding the defaults, and each given key overwrites its default. An unknown
  // key is reported without stopping, so every bad attribute of an element shows at once.
  for (const auto& [key, value] : given) {
    auto it = allowed.find(key);
    if (it != allowed.end())
      it->second = value;
    else
      add_static_error("Unknown attribute \"" + key + "\" in element \"" + element + "\".");
  }
}

void Statement::assure_no_text(const std::string& text, const std::string& element) {
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
      continue;
    add_static_error("Element \"" + element + "\" must not contain text.");
    // There is one error per text, however many of its characters are not whitespace.
    return;
  }
}

void Statement::substatement_error(const std::string& parent, Statement* child) {
  // A null child stands for an element the factory did not know; it has
  // been reported there already.
  if (!child)
    return;
  add_static_error("Element \"" + child->get_name() + "\" cannot be subelement of element \"" +
                   parent + "\".");
}

void Statement::add_static_error(const std::string& error) {
  if (error_output)
    error_output->add_static_error(error, line_number_);
}

void Statement::add_static_remark(const std::string& remark) {
  if (error_output)
    error_output->add_static_remark(remark, line_number_);
}

void Statement::runtime_error(const std::string& error) const {
  if (error_output)
    error_output->runtime_error(error);
}

void Statement::runtime_remark(const std::string& remark) const {
  if (error_output)
    error_output->runtime_remark(remark);
}

std::string Statement::eval_to_string(Eval_Return_Type type) {
  switch (type) {
    case string:
      return "string";
    case container:
      return "container";
    case geometry:
      return "geometry";
    // non_evaluator and any value outside the enum end up here.
    default:
      return "non-evaluator";
  }
}

Unique_Registry<Statement::Statement_Maker>& Statement::maker_by_name() {
  // Function-local statics are built on first use. Makers that register from static initialisers
  // in other files therefore never meet an unconstructed registry.
  static Unique_Registry<Statement_Maker> makers("statement");
  return makers;
}

Unique_Registry<Statement::Criterion_Maker>& Statement::maker_by_ql_criterion() {
  static Unique_Registry<Criterion_Maker> makers("query clause");
  return makers;
}

std::map<std::string, std::vector<Statement::Evaluator_Maker*>>& Statement::maker_by_token() {
  static std::map<std::string, std::vector<Evaluator_Maker*>> makers;
  return makers;
}

std::map<std::string, std::vector<Statement::Evaluator_Maker*>>& Statement::maker_by_func_name() {
  static std::map<std::string, std::vector<Evaluator_Maker*>> makers;
  return makers;
}

std::string Output_Statement::dump_xml_result_name() const {
  if (output_ == "_")
    return "";
  // The name is request text: escaped so that the dump stays well-formed.
  return " into=\"" + xml_escaper(output_) + "\"";
}

std::string Output_Statement::dump_ql_result_name() const {
  if (output_ == "_")
    return "";
  // A set named a prints as "->.a", and the default set prints nothing.
  return "->." + output_;
}
