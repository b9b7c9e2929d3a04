/*
 * Collects, per set name, the data an expression will read, then prepares that data once before
 * evaluation. Requested_Context merges usage bits by set name and keeps unbound bits pending until
 * bind() names their set. Prepare_Task_Context turns a finished request into one prepared context
 * per set, plus optional role and user name tables, which tasks look up by name or id. The
 * assertion helpers report a parse error for element or member functions used outside such
 * evaluation.
 */
#include "query/evaluation_context.h"

#include "elements/relation_member_roles.h"
#include "query/token_tree.h"
#include "query/error_output.h"
#include "query/resource_manager.h"

// Set names stay unique in object_usage: a repeated name ORs its bits into the existing entry, so
// adding 1 and then 4 for "a" leaves one entry with 5.
Requested_Context& Requested_Context::add_usage(const std::string& set_name, uint32_t usage) {
  for (Set_Usage& entry : object_usage) {
    if (entry.set_name == set_name) {
      entry.usage |= usage;
      return *this;
    }
  }
  object_usage.push_back(Set_Usage{set_name, usage});
  return *this;
}

Requested_Context& Requested_Context::add_usage(uint32_t usage) {
  pending_usage |= usage;
  return *this;
}

// With no pending bits this still adds an entry with usage 0, and the reset keeps the same bits
// from also binding to a later set.
void Requested_Context::bind(const std::string& set_name) {
  add_usage(set_name, pending_usage);
  pending_usage = 0;
}

// Pending bits of other stay pending here, so a later bind() on this request attaches them to its
// set.
void Requested_Context::add(const Requested_Context& other) {
  for (const Set_Usage& entry : other.object_usage) add_usage(entry.set_name, entry.usage);
  pending_usage |= other.pending_usage;
  role_names |= other.role_names;
  user_names |= other.user_names;
}

// Contexts keep the order of object_usage, so get_context(i) matches request entry i. Copying is
// deleted, which keeps each context's parent pointer aimed at this object. A set the manager lacks
// gets a named context without prefetch.
Prepare_Task_Context::Prepare_Task_Context(const Requested_Context& requested,
                                           const Statement& stmt, Resource_Manager& rman)
    : contexts(new Set_With_Context[requested.object_usage.size()]),
      context_count(static_cast<uint32_t>(requested.object_usage.size())),
      watch(rman, stmt) {
  for (uint32_t i = 0; i < context_count; ++i) {
    const Set_Usage& entry = requested.object_usage[i];
    Set_With_Context& context = contexts[i];
    context.name = entry.set_name;
    context.parent = this;
    if (const Set* set = rman.get_set(entry.set_name))
      context.prefetch(entry.usage, *set, stmt, rman);
    if (entry.usage & Set_Usage::SET_KEY_VALUES)
      context.key_values = rman.get_set_key_values(entry.set_name);
  }
  // Tables are fetched only when requested; otherwise the pointers stay null and the lookups below
  // report unknown.
  if (requested.role_names) roles = &relation_member_roles(*rman.get_transaction());
  if (requested.user_names) users = &rman.get_user_data_cache().users(*rman.get_transaction());
}

const Set_With_Context* Prepare_Task_Context::get_set(const std::string& set_name) const {
  for (uint32_t i = 0; i < context_count; ++i)
    if (contexts[i].name == set_name) return &contexts[i];
  return nullptr;
}

// Scans the id-to-name map by name, so the smallest matching id wins; int64_t lets -1 stand apart
// from every uint32 id.
int64_t Prepare_Task_Context::get_role_id(const std::string& role) const {
  if (!roles) return -1;
  for (const auto& entry : *roles)
    if (entry.second == role) return entry.first;
  return -1;
}

const std::string* Prepare_Task_Context::get_user_name(uint32_t user_id) const {
  if (!users) return nullptr;
  auto it = users->find(user_id);
  return it == users->end() ? nullptr : &it->second;
}

namespace {

// The name token of the call a node stands for, also when the call stands
// right of "."; null when the node is no call.
const std::string* called_function_name(const Token_Node_Ptr& node) {
  // For "x.f(...)" the node is "." with the call on its right.
  Token_Node_Ptr call = node;
  if (call->token == "." && call->rhs) call = call.rhs();
  if (call->token == "(" && call->lhs) return &call.lhs()->token;
  return nullptr;
}

bool assert_context(Error_Output* error_output, const Token_Node_Ptr& tree_it, bool ok,
                    const std::string& what) {
  // Without error output the check still fails, silently.
  if (ok) return true;
  if (error_output) {
    const std::string* name = called_function_name(tree_it);
    error_output->add_parse_error(
        (name ? *name + "(...)" : std::string("Void function")) +
            " must be called in a context where it can evaluate " + what,
        tree_it.line());
  }
  return false;
}

}  // namespace

bool assert_element_in_context(Error_Output* error_output, const Token_Node_Ptr& tree_it,
                               Statement::QL_Context tree_context) {
  return assert_context(error_output, tree_it,
                        tree_context == Statement::elem_eval ||
                            tree_context == Statement::member_eval,
                        "an element");
}

bool assert_member_in_context(Error_Output* error_output, const Token_Node_Ptr& tree_it,
                              Statement::QL_Context tree_context) {
  return assert_context(error_output, tree_it, tree_context == Statement::member_eval,
                        "an element's member");
}
