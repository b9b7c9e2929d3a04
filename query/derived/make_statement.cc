/*
 * Builds exactly one derived element of the given type out of the property list, with no input
 * element, and defines checked_type, which make and convert share to validate their type
 * attribute. The dumps print the type and then the property list in XML or in QL form.
 */
#include "query/derived/make_statement.h"

#include "elements/set.h"
#include "query/derived_ids.h"
#include "query/escaping.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"

namespace {
const Generic_Statement_Maker<Make_Statement> make_maker("make");
}  // namespace

std::string checked_type(Statement& statement, const std::string& type) {
  // Errors are recorded, not thrown, and the type is returned in any case, so construction goes
  // on.
  if (type.empty())
    statement.add_static_error("The attribute type must be set to a nonempty string.");
  else if (!is_xml_name(type))
    statement.add_static_error("The attribute type must be a valid XML element name, but is \"" +
                               type + "\".");
  return type;
}

Make_Statement::Make_Statement(int line_number, const Statement::Attributes& attributes,
                               Parsed_Query&)
    : Output_Statement(line_number) {
  Statement::Attributes allowed = {{"into", "_"}, {"type", ""}};
  eval_attributes_array(get_name(), allowed, attributes);
  set_output(allowed["into"]);
  type_ = checked_type(*this, allowed["type"]);
}

void Make_Statement::add_statement(Statement* statement, std::string) {
  properties_.add(*this, statement);
}

void Make_Statement::execute(Resource_Manager& rman) {
  const std::vector<std::string> declared = properties_.declared_keys();
  // There is no input to bind, so the property requests go to the context as they stand.
  Prepare_Task_Context context(properties_.request_context(), *this, rman);
  const auto tasks = properties_.tasks(context, declared);

  Derived_Structure element(type_, Uint64(uint64_t(0)), {}, nullptr);
  bool id_set = false;
  // The values made so far count while the next ones are made.
  {
    Derived_Tags_Held building(context.value_watch());
    for (const auto& task : tasks) {
      // Every task writes into the same element; id_set records whether one of them set the id, so
      // that a fresh id is drawn below only when none did.
      task->process(element, id_set);
      building.made(element);
    }
  }
  if (!id_set)
    element.id = Uint64(next_derived_id(rman));

  Set result;
  // Derived elements all go under index 0.
  result.deriveds[Uint31_Index(0u)].push_back(std::move(element));
  transfer_output(rman, result);
  rman.health_check(*this, 0, 0);
}

std::string Make_Statement::dump_xml(const std::string& indent) const {
  const std::string head = indent + "<make" + dump_xml_result_name() + " type=\"" +
                           xml_escaper(type_);
  if (properties_.empty())
    return head + "\"/>\n";
  return head + "\">\n" + properties_.dump_xml(indent) + "</make>\n";
}

std::string Make_Statement::dump_compact_ql(const std::string& indent) const {
  return indent + "make " + type_ + properties_.dump_compact_ql() + dump_ql_result_name() + ";";
}

std::string Make_Statement::dump_pretty_ql(const std::string& indent) const {
  return indent + "make " + type_ + properties_.dump_pretty_ql(indent) + dump_ql_result_name() +
         ";";
}
