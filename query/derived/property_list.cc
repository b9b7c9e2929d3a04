/*
 * Collects the set-prop substatements of a make or convert statement, rejecting any other
 * substatement, and reports duplicates as static errors when they are added: a tag key twice, or a
 * second geometry, id or generic property. At execution the owner asks it for the declared keys,
 * the combined data request and one task per property, in written order, and the dumps print the
 * list after the type. is_xml_name checks a type name.
 */
#include "query/derived/property_list.h"

#include <algorithm>
#include <cctype>

void Property_List::add(Statement& owner, Statement* statement) {
  auto* property = dynamic_cast<Set_Prop_Statement*>(statement);
  if (!property) {
    owner.substatement_error(keyword_, statement);
    return;
  }
  const std::string head = std::string("A ") + keyword_ + " statement can have at most one ";
  if (property->key()) {
    // A duplicate key is reported, yet the property is still appended below, so reading goes on
    // and further errors can add up.
    for (const Set_Prop_Statement* earlier : properties_)
      if (earlier->key() && *earlier->key() == *property->key())
        owner.add_static_error("A key cannot be added twice to an element: \"" +
                               *property->key() + "\"");
  } else {
    // The first property of each special mode is held; any later one of that mode only produces
    // the error.
    auto once = [&](Set_Prop_Statement*& held, const std::string& what) {
      if (held)
        owner.add_static_error(head + what);
      else
        held = property;
    };
    if (property->mode() == Set_Prop_Task::geometry)
      once(geometry_, "set-prop statement of subtype setting the geometry.");
    else if (property->mode() == Set_Prop_Task::id)
      once(id_, "set-prop statement of subtype setting the id.");
    else
      once(generic_, "any-key set-prop statement.");
  }
  properties_.push_back(property);
}

std::vector<std::string> Property_List::declared_keys() const {
  std::vector<std::string> result;
  for (const Set_Prop_Statement* property : properties_)
    if (property->key())
      result.push_back(*property->key());
  // Sorted and deduplicated so that callers can binary_search it, as the generic property does to
  // skip declared keys.
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

Requested_Context Property_List::request_context() const {
  Requested_Context result;
  for (const Set_Prop_Statement* property : properties_)
    result.add(property->request_context());
  return result;
}

std::vector<std::unique_ptr<Set_Prop_Task>> Property_List::tasks(
    Prepare_Task_Context& context, const std::vector<std::string>& declared) const {
  std::vector<std::unique_ptr<Set_Prop_Task>> result;
  for (const Set_Prop_Statement* property : properties_)
    result.push_back(property->get_task(context, declared));
  return result;
}

std::string Property_List::dump_xml(const std::string& indent) const {
  std::string result;
  for (const Set_Prop_Statement* property : properties_)
    result += property->dump_xml(indent + "  ");
  return result;
}

std::string Property_List::dump_compact_ql() const {
  std::string result;
  // The first item gets a leading blank and each later one a comma alone, so items x and y give "
  // x,y" and an empty list gives "".
  for (const Set_Prop_Statement* property : properties_)
    result += (result.empty() ? " " : ",") + property->dump_compact_ql("");
  return result;
}

std::string Property_List::dump_pretty_ql(const std::string& indent) const {
  std::string result;
  for (const Set_Prop_Statement* property : properties_)
    result += (result.empty() ? "\n  " : ",\n  ") + indent + property->dump_pretty_ql(indent);
  return result;
}

bool is_xml_name(const std::string& text) {
  if (text.empty())
    return false;
  // Bytes from 0x80 up belong to UTF-8 sequences, which XML allows in names.
  auto start = [](unsigned char c) { return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80; };
  auto rest = [&](unsigned char c) { return start(c) || std::isdigit(c) || c == '-' || c == '.'; };
  if (!start(static_cast<unsigned char>(text[0])))
    return false;
  return std::all_of(text.begin() + 1, text.end(),
                     [&](char c) { return rest(static_cast<unsigned char>(c)); });
}
