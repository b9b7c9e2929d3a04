/*
 * Builds a user statement either from QL "user:" and "uid:" lists or from the XML attributes
 * "name" and "uid" and their numbered forms "name_N" and "uid_N", and stores the ids and the names
 * as sets. Run on its own, it looks up the index ranges where the users edited and fetches the
 * nodes, ways and relations there at the request's date. It then narrows them by the global box
 * and by the user recorded in each element's metadata. Inside a query it hands out User_Constraint
 * objects that apply the same cut to the query's own set. The dump methods write the sets back in
 * the numbered-attribute form the constructor accepts.
 */
#include "query/edits/user_statement.h"

#include <algorithm>
#include <vector>

#include "elements/bbox_filter.h"
#include "elements/filter_attic_elements.h"
#include "elements/set.h"
#include "language/ql_literal.h"
#include "language/token_helpers.h"
#include "query/edits/user_constraint.h"
#include "query/edits/user_ids.h"
#include "query/escaping.h"
#include "query/parsed_query.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "query/tags/fetch_by_id.h"
#include "query/token_tree.h"
#include "storage/timestamp.h"

namespace {

const char* const ELEMENT = "user";

bool begins_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

class Criterion_Maker : public Statement::Criterion_Maker {
 public:
  Criterion_Maker() {
    Statement::maker_by_ql_criterion().add("uid", this, "User_Statement::Criterion_Maker");
    Statement::maker_by_ql_criterion().add("user", this, "User_Statement::Criterion_Maker");
  }

  bool can_standalone(const std::string&) override { return false; }

  // "user:name,name,..." with quoted names, or "uid:id,id,..." with the ids
  // as written.
  Statement* create_criterion(const Token_Node_Ptr& tree_it, const std::string& type,
                              const std::string& into, Statement::Factory&,
                              Parsed_Query& global_settings, Error_Output* error_output) override {
    std::vector<std::string> values;
    Token_Node_Ptr node = tree_it;
    // A comma list nests to the left, so "uid:1,2,3" is walked from its last value down to the
    // colon node. Values 3 and 2 are collected here, 1 is taken at the colon, and the reverse
    // restores the order 1, 2, 3.
    while (node->token == "," && node->lhs && node->rhs) {
      values.push_back(node.rhs()->token);
      node = node.lhs();
    }
    const bool by_name = node->token == ":" && node->lhs && node.lhs()->token == "user";
    if (node->token == ":" && node->rhs) values.push_back(node.rhs()->token);
    std::reverse(values.begin(), values.end());

    const std::string key = by_name ? "name" : "uid";
    Statement::Attributes attributes = {{"into", into}, {"type", type}};
    for (size_t i = 0; i < values.size(); ++i) {
      // Names arrive quoted and are decoded; ids stay as written, so read_user_id can still reject
      // them in the constructor.
      const std::string value = by_name ? decode_json(values[i], error_output) : values[i];
      // For "uid:5,7" this gives uid=5, uid_1=5 and uid_2=7; the constructor's set collapses the
      // repeated 5.
      if (i == 0) attributes[key] = value;
      attributes[key + "_" + std::to_string(i + 1)] = value;
    }
    return new User_Statement(tree_it.line(), attributes, global_settings);
  }
};

Generic_Statement_Maker<User_Statement> statement_maker(ELEMENT);
Criterion_Maker criterion_maker;

template <typename Index, typename Skeleton, typename Ranges>
void collect_in_ranges(const Statement& stmt, const Ranges& ranges, Resource_Manager& rman,
                       std::map<Index, std::vector<Skeleton>>& current,
                       std::map<Index, std::vector<Attic<Skeleton>>>& attic) {
  get_elements_by_id_from_db<Index, Skeleton>(current, attic, {}, false, ranges, nullptr, stmt,
                                              rman);
  // The fetched current and historic versions are cut down to those valid at the request's date
  // before any other filter runs.
  filter_attic_elements(rman, rman.get_desired_timestamp(), current, attic);
}

}  // namespace

User_Statement::User_Statement(int line_number, const Attributes& attributes,
                               Parsed_Query& global_settings)
    : Output_Statement(line_number), global_bbox_(&global_settings.get_global_bbox()) {
  Attributes allowed = {{"into", "_"}, {"uid", ""}, {"name", ""}, {"type", ""}};
  // Each numbered key found in the input is added to allowed, so it is read below together with
  // name and uid.
  for (const auto& attribute : attributes)
    if (begins_with(attribute.first, "name_") || begins_with(attribute.first, "uid_"))
      allowed[attribute.first] = "";
  eval_attributes_array(ELEMENT, allowed, attributes);
  set_output(allowed["into"]);
  type_ = allowed["type"];

  for (const auto& attribute : allowed) {
    const std::string& key = attribute.first;
    if (key == "name" || begins_with(key, "name_")) {
      if (!attribute.second.empty()) user_names_.insert(attribute.second);
    } else if (key == "uid" || begins_with(key, "uid_")) {
      add_user_id(key, attribute.second);
    }
  }
  // Equal emptiness means that both kinds of value were given or neither was, and either case is
  // refused.
  if (user_ids_.empty() == user_names_.empty())
    add_static_error("Exactly one of the two attributes \"name\" and \"uid\" must be set.");
}

void User_Statement::add_user_id(const std::string& key, const std::string& text) {
  const std::optional<uint32_t> id = tessel::edits::read_user_id(text);
  if (!id)
    add_static_error("The attribute \"" + key + "\" must hold a user id from 0 to 4294967295.");
  else if (*id != 0)
    user_ids_.insert(Uint32_Index(*id));
}

std::set<Uint32_Index> User_Statement::user_ids(Resource_Manager& rman) const {
  // With ids given, the stored set is returned as it is; names map to every id whose name matches
  // exactly.
  if (user_names_.empty()) return user_ids_;
  return tessel::edits::ids_of_user_names(
      user_names_, rman.get_user_data_cache().users(*rman.get_transaction()));
}

Query_Constraint* User_Statement::get_query_constraint() {
  constraints_.push_back(std::make_unique<User_Constraint>(*this));
  return constraints_.back().get();
}

void User_Statement::execute(Resource_Manager& rman) {
  // A local constraint shares the cached user lookup, so the two get_ranges calls below resolve
  // the users only once.
  User_Constraint constraint(*this);
  Set into;
  Query_Constraint::Ranges32 node_ranges;
  Query_Constraint::Ranges31 way_ranges;
  constraint.get_ranges(rman, node_ranges);
  constraint.get_ranges(rman, way_ranges);
  if (type_.empty() || type_ == "node")
    collect_in_ranges(*this, node_ranges, rman, into.nodes, into.attic_nodes);
  if (type_.empty() || type_ == "way")
    collect_in_ranges(*this, way_ranges, rman, into.ways, into.attic_ways);
  // Relations are searched in the way ranges, because user_ranges fills no separate ranges for
  // relations.
  if (type_.empty() || type_ == "relation")
    collect_in_ranges(*this, way_ranges, rman, into.relations, into.attic_relations);

  // Without a global box both stages leave the set as it is.
  const Bbox_Filter box(*global_bbox_);
  // The plain box pass shrinks the set before the metadata lookup. The last pass also receives the
  // statement and the manager, and is told whether the request is for a past date.
  box.filter(into);
  constraint.filter(*this, rman, into);
  box.filter(*this, rman, into, rman.get_desired_timestamp() != Timestamp::NOW);
  transfer_output(rman, into);
  rman.health_check(*this, 0, 0);
}

namespace {

// ` key="value"` for one value, ` key_1="..." key_2="..."` for more.
template <typename Values, typename Text>
std::string xml_values(const std::string& key, const Values& values, Text text) {
  std::string result;
  size_t i = 0;
  for (const auto& value : values) {
    // A single value keeps the bare key, so uid 5 is written as uid="5"; two values are written as
    // uid_1 and uid_2, and the constructor reads both forms back.
    const std::string name = values.size() == 1 ? key : key + "_" + std::to_string(++i);
    result += " " + name + "=\"" + text(value) + "\"";
  }
  return result;
}

}  // namespace

std::string User_Statement::dump_xml(const std::string& indent) const {
  return indent + "<user type=\"" + xml_escaper(type_) + "\"" +
         xml_values("uid", user_ids_,
                    [](const Uint32_Index& id) { return std::to_string(id.value); }) +
         xml_values("name", user_names_, [](const std::string& name) { return xml_escaper(name); }) +
         dump_xml_result_name() + "/>\n";
}

std::string User_Statement::dump_ql_in_query(const std::string&) const {
  std::string result = user_ids_.empty() ? "(user:" : "(uid:";
  std::string separator;
  for (const Uint32_Index& id : user_ids_) {
    result += separator + std::to_string(id.value);
    separator = ",";
  }
  for (const std::string& name : user_names_) {
    // Names are escaped as QL literals inside quotes, which matches the quoted names that the
    // criterion maker decodes.
    result += separator + "\"" + escape_ql_literal(name) + "\"";
    separator = ",";
  }
  return result + ")";
}

std::string User_Statement::dump_compact_ql(const std::string&) const {
  return type_ + dump_ql_in_query("") + dump_ql_result_name() + ";";
}

std::string User_Statement::dump_pretty_ql(const std::string& indent) const {
  return indent + dump_compact_ql(indent);
}
