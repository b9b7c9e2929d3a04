#ifndef TESSEL_QUERY_DERIVED_PROPERTY_LIST_H
#define TESSEL_QUERY_DERIVED_PROPERTY_LIST_H

// The set-properties of one make or convert statement, in written order:
// checks that no key and no special property comes twice, and prepares one
// task per property for an execution.

#include <memory>
#include <string>
#include <vector>

#include "query/derived/set_prop_statement.h"

class Property_List {
 public:
  // `keyword` names the owner in error messages.
  explicit Property_List(const char* keyword) : keyword_(keyword) {}

  void add(Statement& owner, Statement* statement);
  bool empty() const { return properties_.empty(); }

  // The keys of the tag properties, sorted, without duplicates.
  std::vector<std::string> declared_keys() const;
  Requested_Context request_context() const;
  std::vector<std::unique_ptr<Set_Prop_Task>> tasks(Prepare_Task_Context& context,
                                                    const std::vector<std::string>& declared) const;

  // The list as it follows the type: XML elements, or the items after one
  // blank, separated by "," (pretty: each on a line of its own).
  std::string dump_xml(const std::string& indent) const;
  std::string dump_compact_ql() const;
  std::string dump_pretty_ql(const std::string& indent) const;

 private:
  const char* keyword_;
  std::vector<Set_Prop_Statement*> properties_;
  Set_Prop_Statement* geometry_ = nullptr;
  Set_Prop_Statement* id_ = nullptr;
  Set_Prop_Statement* generic_ = nullptr;
};

// The type of derived elements becomes an XML element name when printed.
bool is_xml_name(const std::string& text);

#endif
