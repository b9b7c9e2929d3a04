/*
 * Registers the area-query statement and its "area" clause, parses their attributes, and runs the
 * statement as a node query. execute fetches the nodes in the tiles of the areas' block indexes,
 * narrows them to the requested time, and keeps those inside an area through Area_Constraint. As a
 * clause, the same constraint is handed to the enclosing query instead. The block indexes of a ref
 * area are cached on the statement and read again only after the area files have been written.
 */
#include "query/areas/area_query_statement.h"

#include <algorithm>
#include <cstdlib>

#include "elements/filter_attic_elements.h"
#include "elements/set.h"
#include "query/area_files.h"
#include "query/area_usage_flags.h"
#include "query/areas/area_constraint.h"
#include "query/escaping.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "query/tags/fetch_by_id.h"
#include "query/token_tree.h"
#include "storage/block_backend.h"
#include "storage/settings.h"
#include "storage/transaction.h"

namespace {

const char* const ELEMENT = "area-query";

class Criterion_Maker : public Statement::Criterion_Maker {
 public:
  Criterion_Maker() {
    Statement::maker_by_ql_criterion().add("area", this, "Area_Query_Statement::Criterion_Maker");
  }

  // The clause can stand alone only in a node query.
  bool can_standalone(const std::string& type) override { return type == "node"; }

  Statement* create_criterion(const Token_Node_Ptr& tree_it, const std::string&,
                              const std::string& into, Statement::Factory&,
                              Parsed_Query& global_settings, Error_Output*) override {
    std::string ref;
    std::string input = "_";
    Token_Node_Ptr node = tree_it;
    // In "area.a:42" the right side of the ':' node gives ref 42, and its left side is the '.'
    // node, whose right side gives input set a; a plain "area" keeps input "_" and an empty ref.
    if (node->token == ":" && node->rhs) {
      ref = node.rhs()->token;
      node = node.lhs();
    }
    if (node.valid() && node->token == "." && node->rhs) input = node.rhs()->token;
    return new Area_Query_Statement(tree_it.line(),
                                    {{"from", input}, {"into", into}, {"ref", ref}},
                                    global_settings);
  }
};

Generic_Statement_Maker<Area_Query_Statement> statement_maker(ELEMENT);
// Constructing this object registers the "area" clause.
Criterion_Maker criterion_maker;

}  // namespace

Area_Query_Statement::Area_Query_Statement(int line_number, const Attributes& attributes,
                                           Parsed_Query&)
    : Output_Statement(line_number) {
  area_usage_flags().area_query_built = true;
  Attributes allowed = {{"from", "_"}, {"into", "_"}, {"ref", ""}};
  eval_attributes_array(ELEMENT, allowed, attributes);
  input_ = allowed["from"];
  set_output(allowed["into"]);
  // Numbers past the 64-bit range saturate, and so stay positive or not.
  ref_ = std::strtoll(allowed["ref"].c_str(), nullptr, 10);
  // "abc" and "-5" give no positive number and raise the error; an empty ref gives 0 without an
  // error and selects by input set.
  if (ref_ <= 0 && !allowed["ref"].empty())
    add_static_error("For the attribute \"ref\" of the element \"area-query\" the only allowed "
                     "values are positive integers.");
  // A single id is sorted as it stands, which the binary search in ref_block_indexes needs.
  if (ref_ > 0) area_ids_.push_back(uint32_t(ref_));
}

const std::set<Uint31_Index>& Area_Query_Statement::ref_block_indexes(Resource_Manager& rman) {
  // A rules run writes areas between two executions of a loop, or between
  // the statements of one; the indexes read before are then out of date.
  Transaction& transaction = *rman.area_transaction_for_reading();
  // The cache holds while the write count equals the one stored at the last read; before any read
  // the optional is empty.
  if (block_indexes_read_at_ && *block_indexes_read_at_ == rman.area_write_count())
    return block_indexes_;
  block_indexes_read_at_ = rman.area_write_count();
  block_indexes_.clear();
  // Missing or empty area files give an empty set without opening the data file; the write count
  // has already been stored, so this answer is cached too.
  if (!area_file_holds_blocks(transaction, area_settings().AREAS)) return block_indexes_;
  Block_Backend<Uint31_Index, Area_Skeleton> db(transaction.data_index(area_settings().AREAS));
  // Skeletons are stored by index, not by id, so the whole areas file is scanned.
  for (auto it = db.begin_flat(); !(it == db.end_flat()); ++it)
    if (std::binary_search(area_ids_.begin(), area_ids_.end(), it.object().id))
      block_indexes_.insert(it.object().block_indexes.begin(), it.object().block_indexes.end());
  return block_indexes_;
}

void Area_Query_Statement::get_ranges(
    const std::map<Uint31_Index, std::vector<Area_Skeleton>>& areas,
    std::set<Uint31_Index>& block_indexes) {
  // Rebuilt for each set and sorted at the end, since ref_block_indexes and the area sweeps search
  // it by binary search; the indexes are added to whatever the caller's set already holds.
  area_ids_.clear();
  for (const auto& entry : areas)
    for (const Area_Skeleton& area : entry.second) {
      area_ids_.push_back(area.id);
      block_indexes.insert(area.block_indexes.begin(), area.block_indexes.end());
    }
  std::sort(area_ids_.begin(), area_ids_.end());
}

Query_Constraint* Area_Query_Statement::get_query_constraint() {
  // The statement owns each constraint it hands out, so the returned pointer stays valid as long
  // as the statement; each call adds one more.
  constraints_.push_back(std::make_unique<Area_Constraint>(*this));
  return constraints_.back().get();
}

void Area_Query_Statement::execute(Resource_Manager& rman) {
  Set into;
  Area_Constraint constraint(*this);
  Query_Constraint::Ranges32 ranges;
  // The ranges cover 256 tiles per block index; only nodes there, current and historic, are
  // fetched.
  constraint.get_ranges(rman, ranges);
  get_elements_by_id_from_db<Uint32_Index, Node_Skeleton>(into.nodes, into.attic_nodes, {}, false,
                                                          ranges, nullptr, *this, rman);
  constraint.filter(rman, into);
  // Nodes are narrowed to the desired timestamp before the exact test, so the sweep tests only the
  // versions that will be output.
  filter_attic_elements(rman, rman.get_desired_timestamp(), into.nodes, into.attic_nodes);
  constraint.filter(*this, rman, into);
  transfer_output(rman, into);
  rman.health_check(*this);
}

std::string Area_Query_Statement::dump_xml(const std::string& indent) const {
  std::string result = indent + "<area-query";
  // Attributes at their defaults are left out.
  if (input_ != "_") result += " from=\"" + xml_escaper(input_) + "\"";
  if (ref_ > 0) result += " ref=\"" + std::to_string(ref_) + "\"";
  return result + dump_xml_result_name() + "/>\n";
}

std::string Area_Query_Statement::dump_ql_in_query(const std::string&) const {
  std::string result = "(area";
  if (input_ != "_") result += "." + input_;
  // Input a and ref 5 give "(area.a:5)"; with both at their defaults the result is just "(area)".
  if (ref_ > 0) result += ":" + std::to_string(ref_);
  return result + ")";
}

std::string Area_Query_Statement::dump_compact_ql(const std::string&) const {
  // The clause inside a node query, followed by the result name.
  return "node" + dump_ql_in_query("") + dump_ql_result_name() + ";";
}

std::string Area_Query_Statement::dump_pretty_ql(const std::string& indent) const {
  return indent + dump_compact_ql(indent);
}
