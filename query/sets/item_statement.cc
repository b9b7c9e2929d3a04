/*
 * Registers the item statement and builds it from either from/into or a lone set attribute that
 * names both input and result. Run on its own, it copies the input set under the result name; as a
 * query clause it hands out an Item_Constraint bound to the input name.
 */
#include "query/sets/item_statement.h"

#include "elements/set.h"
#include "query/escaping.h"
#include "query/resource_manager.h"
#include "query/sets/item_constraint.h"
#include "query/statement_factory.h"

namespace {

Generic_Statement_Maker<Item_Statement> item_maker("item");

}  // namespace

Item_Statement::Item_Statement(int line_number, const Attributes& attributes, Parsed_Query&)
    : Output_Statement(line_number) {
  Attributes allowed = {{"from", "_"}, {"into", "_"}, {"set", "_"}};
  eval_attributes_array(get_name(), allowed, attributes);
  if (allowed["set"] == "_") {
    input = allowed["from"];
    set_output(allowed["into"]);
  } else if (allowed["from"] == "_" && allowed["into"] == "_") {
    input = allowed["set"];
    set_output(allowed["set"]);
  } else {
    add_static_error(
        "The attribute \"set\" of the element \"item\" can only be set if the attributes "
        "\"from\" and \"into\" are both empty.");
  }
}

void Item_Statement::execute(Resource_Manager& rman) {
  // Input and result are one set, e.g. set="a", so a copy would change nothing.
  if (input == get_result_name()) return;
  Set copy;
  // A missing input set leaves the copy empty, so the result becomes an empty set.
  if (const Set* source = rman.get_set(input)) copy = *source;
  transfer_output(rman, copy);
}

Query_Constraint* Item_Statement::get_query_constraint() {
  // Each call adds a constraint owned by this statement; the constraint holds a reference to
  // input, which lives as long as the statement does.
  constraints.push_back(std::make_unique<Item_Constraint>(input));
  return constraints.back().get();
}

std::string Item_Statement::dump_xml(const std::string& indent) const {
  return indent + "<item from=\"" + xml_escaper(input) + "\"" + dump_xml_result_name() + "/>\n";
}

std::string Item_Statement::dump_compact_ql(const std::string&) const {
  return "." + input + dump_ql_result_name() + ";";
}

std::string Item_Statement::dump_pretty_ql(const std::string& indent) const {
  return indent + dump_compact_ql(indent);
}

std::string Item_Statement::dump_ql_in_query(const std::string&) const {
  return "." + input;
}
