/*
 * Implements the count_* functions on the current element. The maker parses one of five function
 * names and their arguments into attributes, so the QL and XML forms share one constructor, which
 * validates the type and members_type. get_string_task resolves the role name to an id once. The
 * task then counts tags, members, distinct members or members with that role. A way counts members
 * only with members_type all; nodes, areas and derived elements always count 0 members.
 */
#include "query/element_functions/property_counts.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "language/ql_literal.h"
#include "language/token_helpers.h"
#include "query/element_functions/element_task.h"
#include "query/error_output.h"
#include "query/escaping.h"
#include "query/evaluators/operator_maker.h"
#include "query/number_to_text.h"
#include "query/statement_factory.h"
#include "query/token_tree.h"

namespace {

using Counts = Evaluator_Properties_Count;

// A bare word naming a member type; "rels" is short for relations.
bool is_members_word(const Token_Node_Ptr& node) {
  // Only a leaf token can be such a word; a node with operands is refused.
  if (node->lhs || node->rhs)
    return false;
  const std::string& word = node->token;
  return word == "nodes" || word == "ways" || word == "rels" || word == "relations";
}

class Prop_Count_Eval_Task : public Element_Eval_Task<Prop_Count_Eval_Task> {
 public:
  // The value given where there is no element.
  static constexpr const char* without_element = "0";

  Prop_Count_Eval_Task(Counts::Objects objects, Counts::Members_Type type, int64_t role_id)
      : objects_(objects), type_(type), role_id_(role_id) {}

  template <typename Kind>
  std::string value(const Element_With_Context<Kind>& data, const std::string*) const {
    // The tag count ignores members_type and role.
    if (objects_ == Counts::tags)
      return to_string(data.tags ? data.tags->size() : 0);
    return to_string(member_count(data.element));
  }

 private:
  // Only ways and relations have members; historic ones convert to these.
  std::size_t member_count(const Node_Skeleton*) const { return 0; }
  std::size_t member_count(const Area_Skeleton*) const { return 0; }
  std::size_t member_count(const Derived_Structure*) const { return 0; }

  std::size_t member_count(const Way_Skeleton* way) const {
    // A way's members are node ids without a type of their own, so any type filter gives 0. The
    // by-role counts also give 0, since a way has no roles.
    if (!way || type_ != Counts::all)
      return 0;
    if (objects_ == Counts::members)
      return way->nds.size();
    if (objects_ != Counts::distinct_members)
      return 0;
    // Sorted on a copy so the way stays untouched: nodes [5, 7, 5] count 2 distinct.
    std::vector<Uint64> ids = way->nds;
    std::sort(ids.begin(), ids.end());
    return std::unique(ids.begin(), ids.end()) - ids.begin();
  }

  // Members that agree in type and reference count once, whatever their
  // roles, so that the count names distinct elements.
  std::size_t member_count(const Relation_Skeleton* relation) const {
    if (!relation)
      return 0;
    // Fast path: every member counts and nothing needs filtering.
    if (objects_ == Counts::members && type_ == Counts::all)
      return relation->members.size();
    // Collects the type and reference of each member that passes the type and role filters. Roles
    // are dropped here, so the distinct counts ignore them.
    std::vector<std::pair<uint32_t, uint64_t>> passing;
    for (const Relation_Entry& member : relation->members)
      if (matches(member))
        passing.emplace_back(member.type, member.ref.value);
    if (objects_ == Counts::members || objects_ == Counts::by_role)
      return passing.size();
    // For example, (node 1, role a), (node 1, role b) and (way 1, role a) count 2 distinct,
    // because the way differs in type.
    std::sort(passing.begin(), passing.end());
    return std::unique(passing.begin(), passing.end()) - passing.begin();
  }

  bool matches(const Relation_Entry& member) const {
    // The stored member type code is compared directly with the enum value, so nodes, ways and
    // relations rely on carrying the same numbers as the member codes.
    if (type_ != Counts::all && member.type != static_cast<uint32_t>(type_))
      return false;
    // A negative role id means the role name has no id; then no member matches and the count is 0.
    if (objects_ == Counts::by_role || objects_ == Counts::distinct_by_role)
      return role_id_ >= 0 && member.role == static_cast<uint64_t>(role_id_);
    return true;
  }

  Counts::Objects objects_;
  Counts::Members_Type type_;
  int64_t role_id_;
};

class Prop_Count_Maker : public Statement::Evaluator_Maker {
 public:
  Prop_Count_Maker() {
    // One maker serves all five names; which count is meant is read from the name below.
    for (const char* name : {"count_tags", "count_members", "count_distinct_members",
                             "count_by_role", "count_distinct_by_role"})
      Statement::maker_by_func_name()[name].push_back(this);
  }

  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context context,
                              Statement::Factory&, Parsed_Query& settings,
                              Error_Output* error_output) override {
    if (!tree_it.assert_is_function(error_output) ||
        !tree_it.assert_has_input_set(error_output, false) ||
        !assert_element_in_context(error_output, tree_it, context))
      return nullptr;
    const std::string name = tree_it.function_name()->token;
    // Reports the error with the function name in front and returns nullptr, so each check can end
    // create_evaluator with return report(...).
    auto report = [&](const std::string& message) {
      if (error_output)
        error_output->add_parse_error(name + message, tree_it.line());
      return nullptr;
    };
    // Drops the six-letter "count_" prefix: "count_distinct_by_role" gives the type
    // "distinct_by_role".
    Statement::Attributes attributes{{"type", name.substr(6)}};
    const Token_Node_Ptr argument = tree_it.rhs();
    if (name == "count_tags") {
      if (!tree_it.assert_has_arguments(error_output, false))
        return nullptr;
    } else if (name == "count_members" || name == "count_distinct_members") {
      // The member type is optional; without it, the constructor's default all applies.
      if (tree_it->rhs) {
        if (!is_members_word(argument))
          return report("(...) can only have one of the words nodes, ways, or relations as an "
                        "argument");
        attributes["members_type"] = argument->token;
      }
    } else {
      if (!tree_it->rhs)
        return report("() must have the name of the wanted role as argument");
      Token_Node_Ptr role = argument;
      // A comma with both sides present is the pair (role, type); anything else is taken as the
      // role alone.
      if (argument->token == "," && argument->lhs && argument->rhs) {
        role = argument.lhs();
        if (role->lhs || role->rhs)
          return report("() needs a single literal expression as argument for the wanted role");
        if (!is_members_word(argument.rhs()))
          return report("(...) can only have one of the words nodes, ways, or relations as "
                        "second argument");
        attributes["members_type"] = argument.rhs()->token;
      } else if (role->lhs || role->rhs) {
        return report("() needs a single literal expression as argument for the wanted role");
      }
      // The role literal is decoded from its quoted form into the plain name.
      attributes["role"] = decode_json(role->token, error_output, 1);
    }
    return new Counts(tree_it.line(), attributes, settings);
  }
};

const Evaluator_Registration<Counts, Prop_Count_Maker> prop_count_fn;

}  // namespace

Evaluator_Properties_Count::Evaluator_Properties_Count(int line_number,
                                                       const Statement::Attributes& attributes,
                                                       Parsed_Query&)
    : Evaluator(line_number) {
  // Only members_type has a real default, all; type and role must come from the attributes.
  Statement::Attributes allowed{{"type", ""}, {"role", ""}, {"members_type", "all"}};
  eval_attributes_array(element_name, allowed, attributes);
  const std::string& type = allowed["type"];
  // The type must match one of the five names exactly; otherwise objects_ stays nothing and the
  // static error below is raised.
  for (Objects candidate : {tags, members, distinct_members, by_role, distinct_by_role})
    if (type == to_string(candidate))
      objects_ = candidate;
  if (objects_ == nothing)
    add_static_error(
        "For the attribute \"type\" of the element \"eval-prop-count\" the only allowed values "
        "are \"tags\", \"members\", \"distinct_members\", \"by_role\", or \"distinct_by_role\" "
        "strings.");
  const std::string& members_type = allowed["members_type"];
  // "rels" is accepted as a short form, but dumps always write "relations".
  bool known_type = members_type == "rels";
  if (known_type)
    members_type_ = relations;
  for (Members_Type candidate : {all, nodes, ways, relations})
    if (members_type == to_string(candidate)) {
      members_type_ = candidate;
      known_type = true;
    }
  if (!known_type)
    add_static_error(
        "For the attribute \"members_type\" of the element \"eval-prop-count\" the only allowed "
        "values are \"all\", \"nodes\", \"ways\", or \"relations\" strings.");
  role_ = allowed["role"];
}

// The names equal the type attribute values the constructor accepts, and "count_" plus the name
// gives the QL function.
std::string Evaluator_Properties_Count::to_string(Objects objects) {
  switch (objects) {
    case tags: return "tags";
    case members: return "members";
    case distinct_members: return "distinct_members";
    case by_role: return "by_role";
    case distinct_by_role: return "distinct_by_role";
    // nothing appears only for an invalid type.
    default: return "nothing";
  }
}

std::string Evaluator_Properties_Count::to_string(Members_Type type) {
  switch (type) {
    case nodes: return "nodes";
    case ways: return "ways";
    case relations: return "relations";
    // all also serves as the fallback for any value outside the enum.
    default: return "all";
  }
}

std::string Evaluator_Properties_Count::dump_xml(const std::string& indent) const {
  std::string result = indent + "<eval-prop-count type=\"" + to_string(objects_) + "\"";
  // role is written only for the by-role counts, and members_type only when it filters.
  if (counts_by_role())
    result += " role=\"" + xml_escaper(role_) + "\"";
  if (members_type_ != all)
    result += " members_type=\"" + to_string(members_type_) + "\"";
  return result + "/>\n";
}

std::string Evaluator_Properties_Count::dump_compact_ql(const std::string&) const {
  // For example, by_role with role "inner" and ways dumps as count_by_role("inner",ways);
  // count_members without a filter dumps as count_members().
  std::string result = "count_" + to_string(objects_) + "(";
  if (counts_by_role()) {
    result += "\"" + escape_ql_literal(role_) + "\"";
    if (members_type_ != all)
      result += ",";
  }
  if (members_type_ != all)
    result += to_string(members_type_);
  return result + ")";
}

Requested_Context Evaluator_Properties_Count::request_context() const {
  Requested_Context result;
  // Each count asks only for what it reads: tags need tags, member counts need the skeleton, and
  // role counts also need the role table. An invalid type asks for nothing.
  if (objects_ == tags)
    result.add_usage(Set_Usage::TAGS);
  else if (objects_ == members || objects_ == distinct_members)
    result.add_usage(Set_Usage::SKELETON);
  else if (counts_by_role()) {
    result.add_usage(Set_Usage::SKELETON);
    result.add_role_names();
  }
  return result;
}

std::unique_ptr<Eval_Task> Evaluator_Properties_Count::get_string_task(
    Prepare_Task_Context& context, const std::string*) {
  // Resolved once when the task is made; the counts that ignore roles get -1.
  const int64_t role_id = counts_by_role() ? context.get_role_id(role_) : -1;
  return std::make_unique<Prop_Count_Eval_Task>(objects_, members_type_, role_id);
}
