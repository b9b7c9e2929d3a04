/*
 * Turns the areas of an input set back into the nodes, ways and relations they were made from.
 * pivot_of_area splits each area id into a kind and an id. pivot_ids collects the ids of one kind
 * in sorted order, and execute passes each sorted list to collect_pivots, which fills the matching
 * part of the output set. The statement is built either from the pivot element or from the
 * (pivot.set) query criterion. get_query_constraint hands out Pivot_Constraint objects that the
 * statement owns and that refer back to it.
 */
#include "query/areas/pivot_statement.h"

#include <algorithm>

#include "elements/set.h"
#include "query/areas/area_ids.h"
#include "query/areas/pivot_collection.h"
#include "query/areas/pivot_constraint.h"
#include "query/escaping.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "query/token_tree.h"

namespace {

const char* const ELEMENT = "pivot";

// Registers itself under "pivot" when constructed; the static instance below makes that happen at
// program start.
class Criterion_Maker : public Statement::Criterion_Maker {
 public:
  Criterion_Maker() {
    Statement::maker_by_ql_criterion().add("pivot", this, "Pivot_Statement::Criterion_Maker");
  }

  bool can_standalone(const std::string& type) override { return type == "node"; }

  Statement* create_criterion(const Token_Node_Ptr& tree_it, const std::string&,
                              const std::string& into, Statement::Factory&,
                              Parsed_Query& global_settings, Error_Output*) override {
    // The input set is the right-hand token of a "." token, so (pivot.a) reads set a; any other
    // shape reads the default set "_".
    const std::string input =
        tree_it->token == "." && tree_it->rhs ? tree_it.rhs()->token : std::string("_");
    return new Pivot_Statement(tree_it.line(), {{"from", input}, {"into", into}},
                               global_settings);
  }
};

Generic_Statement_Maker<Pivot_Statement> statement_maker(ELEMENT);
Criterion_Maker criterion_maker;

// Areas whose pivot is of another kind are skipped. Two areas with the same pivot give that id
// twice, because sorting keeps duplicates.
template <typename Id>
std::vector<Id> pivot_ids(const Area_Map& areas, Pivot_Kind kind) {
  std::vector<Id> ids;
  for (const auto& entry : areas)
    for (const Area_Skeleton& area : entry.second) {
      const Pivot pivot = pivot_of_area(area.id);
      if (pivot.kind == kind) ids.push_back(Id(pivot.id));
    }
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

std::vector<Uint64> get_node_pivot_ids(const Area_Map& areas) {
  return pivot_ids<Uint64>(areas, Pivot_Kind::node);
}
std::vector<Uint32_Index> get_way_pivot_ids(const Area_Map& areas) {
  return pivot_ids<Uint32_Index>(areas, Pivot_Kind::way);
}
std::vector<Uint32_Index> get_relation_pivot_ids(const Area_Map& areas) {
  return pivot_ids<Uint32_Index>(areas, Pivot_Kind::relation);
}

Pivot_Statement::Pivot_Statement(int line_number, const Attributes& attributes, Parsed_Query&)
    : Output_Statement(line_number) {
  // Both attributes default to "_", so a bare pivot reads and writes the default set.
  Attributes allowed = {{"from", "_"}, {"into", "_"}};
  eval_attributes_array(ELEMENT, allowed, attributes);
  input_ = allowed["from"];
  set_output(allowed["into"]);
}

Query_Constraint* Pivot_Statement::get_query_constraint() {
  // The statement owns every constraint it hands out, so each returned pointer lives as long as
  // the statement. Each call adds a new one.
  constraints_.push_back(std::make_unique<Pivot_Constraint>(*this));
  return constraints_.back().get();
}

void Pivot_Statement::execute(Resource_Manager& rman) {
  Set into;
  // A missing input set still stores an empty output, so later statements find the result name
  // set.
  if (const Set* input = rman.get_set(input_)) {
    collect_pivots(rman, osm_base_settings().NODES, get_node_pivot_ids(input->areas), into.nodes);
    collect_pivots(rman, osm_base_settings().WAYS, get_way_pivot_ids(input->areas), into.ways);
    collect_pivots(rman, osm_base_settings().RELATIONS, get_relation_pivot_ids(input->areas),
                   into.relations);
  }
  transfer_output(rman, into);
  rman.health_check(*this);
}

std::string Pivot_Statement::dump_xml(const std::string& indent) const {
  std::string result = indent + "<pivot";
  if (input_ != "_") result += " from=\"" + xml_escaper(input_) + "\"";
  return result + dump_xml_result_name() + "/>\n";
}

std::string Pivot_Statement::dump_ql_in_query(const std::string&) const {
  // The input "a" gives "(pivot.a)"; the default "_" gives "(pivot)".
  return "(pivot" + (input_ == "_" ? std::string() : "." + input_) + ")";
}

std::string Pivot_Statement::dump_compact_ql(const std::string&) const {
  // With input "a" this yields "node(pivot.a)", then the result name, then ";".
  return "node" + dump_ql_in_query("") + dump_ql_result_name() + ";";
}

std::string Pivot_Statement::dump_pretty_ql(const std::string& indent) const {
  return indent + dump_compact_ql(indent);
}
