#ifndef TESSEL_QUERY_EVALUATION_CONTEXT_H
#define TESSEL_QUERY_EVALUATION_CONTEXT_H

// Before a statement evaluates an expression over a set it asks the
// expression what data it needs (Requested_Context), prepares exactly that
// once (Prepare_Task_Context), then evaluates element by element.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "elements/set_usage.h"
#include "elements/set_with_context.h"
#include "query/statement.h"
#include "query/value_watch.h"

class Error_Output;
class Resource_Manager;
class Token_Node_Ptr;

class Requested_Context {
 public:
  Requested_Context& add_usage(const std::string& set_name, uint32_t usage);
  // Bits for the element at hand, bound to a set name later by bind().
  Requested_Context& add_usage(uint32_t usage);
  // Binds the pending bits to the set; the set's entry exists afterwards
  // even without pending bits.
  void bind(const std::string& set_name);
  void add_role_names() { role_names = true; }
  void add_user_names() { user_names = true; }
  void add(const Requested_Context& other);

  std::vector<Set_Usage> object_usage;
  uint32_t pending_usage = 0;
  bool role_names = false;
  bool user_names = false;
};

class Prepare_Task_Context final : public User_Name_Source {
 public:
  Prepare_Task_Context(const Requested_Context& requested, const Statement& stmt,
                       Resource_Manager& rman);
  Prepare_Task_Context(const Prepare_Task_Context&) = delete;
  Prepare_Task_Context& operator=(const Prepare_Task_Context&) = delete;

  const Set_With_Context* get_set(const std::string& set_name) const;
  // -1 when the role is unknown or role names were not requested.
  int64_t get_role_id(const std::string& role) const;
  // Role names by id; null when they were not requested.
  const std::map<uint32_t, std::string>* get_role_names() const { return roles; }
  // Null when the id is unknown or user names were not requested.
  const std::string* get_user_name(uint32_t user_id) const override;

  // Checks the request's limits for the values the tasks build.
  const Value_Watch& value_watch() const { return watch; }

  uint32_t get_context_count() const { return context_count; }
  const Set_With_Context& get_context(uint32_t i) const { return contexts[i]; }

 private:
  // Destroyed last first, as an array.
  std::unique_ptr<Set_With_Context[]> contexts;
  uint32_t context_count = 0;
  const std::map<uint32_t, std::string>* roles = nullptr;
  const std::map<uint32_t, std::string>* users = nullptr;
  Value_Watch watch;
};

// Refuse, with a parse error, a function of the current element (or member)
// where no element (or member) is being evaluated.
bool assert_element_in_context(Error_Output* error_output, const Token_Node_Ptr& tree_it,
                               Statement::QL_Context tree_context);
bool assert_member_in_context(Error_Output* error_output, const Token_Node_Ptr& tree_it,
                              Statement::QL_Context tree_context);

#endif
