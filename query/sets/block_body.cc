/*
 * Helpers that every block statement shares: a child is checked by accept_in_block before it joins
 * a body, execute_all runs the body, and the dump helpers print the body and the loop's set names
 * in the XML, compact and pretty forms.
 */
#include "query/sets/block_body.h"

#include "query/escaping.h"
#include "query/statement.h"

bool accept_in_block(Statement& parent, Statement* child) {
  // A null child is refused without a message of its own.
  if (!child) return false;
  if (child->get_name() == "newer") {
    parent.add_static_error("\"newer\" can appear only inside \"query\" statements.");
    return false;
  }
  return true;
}

void execute_all(const Block_Body& body, Resource_Manager& rman) {
  // Children run in body order against the same resource manager, so each one sees the sets
  // written by those before it.
  for (Statement* statement : body) statement->execute(rman);
}

std::string dump_body_xml(const Block_Body& body, const std::string& indent) {
  std::string result;
  for (const Statement* statement : body) result += statement->dump_xml(indent + "  ");
  return result;
}

std::string dump_body_compact(const Block_Body& body, const std::string& indent) {
  std::string result;
  for (const Statement* statement : body) result += statement->dump_compact_ql(indent);
  return result;
}

std::string dump_body_pretty(const Block_Body& body, const std::string& indent,
                             const std::string& closing) {
  std::string result;
  for (const Statement* statement : body) result += "\n" + statement->dump_pretty_ql(indent + "  ");
  // Example: two children and closing "}" give "\n" child one, "\n" child two, then "\n}".
  return result + "\n" + closing;
}

std::string loop_names_ql(const std::string& input, const std::string& output) {
  // Example: input "a" and output "_" give ".a"; input "_" and output "b" give "->.b"; both "_"
  // give "".
  return (input == "_" ? "" : "." + input) + (output == "_" ? "" : "->." + output);
}

std::string xml_name_attribute(const std::string& attribute, const std::string& value) {
  if (value == "_") return "";
  return " " + attribute + "=\"" + xml_escaper(value) + "\"";
}
