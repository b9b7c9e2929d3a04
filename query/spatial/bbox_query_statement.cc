/*
 * Turns "(s,w,n,e)" or the s, w, n and e attributes of bbox-query into a box and checks each
 * edge's range and that north is not below south. execute reads the nodes in the box's ranges,
 * filters them, drops attic versions not valid at the desired timestamp and hands the rest over,
 * much like around. Bbox_Constraint delegates its ranges and its filtering to the filter it holds,
 * and rates a box by its size in delivers_data.
 */
#include "query/spatial/bbox_query_statement.h"

#include <cmath>
#include <cstdlib>

#include "elements/filter_attic_elements.h"
#include "elements/set.h"
#include "query/error_output.h"
#include "query/number_to_text.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "query/tags/fetch_by_id.h"
#include "query/token_tree.h"
#include "storage/timestamp.h"

namespace {

// A plain value is a leaf of the token tree: it has no operands.
bool is_value(const Token_Node_Ptr& node) { return node->lhs == 0 && node->rhs == 0; }

// The four operands of "s,w,n,e" in that order, or false when the clause
// holds anything else than four plain values.
bool four_values(const Token_Node_Ptr& top, std::string (&values)[4]) {
  Token_Node_Ptr node = top;
  // The commas lean left, so the top's right operand is e, the next n, then w, and the leaf left
  // at the end is s. "1,2,3,4" gives {1,2,3,4}. Five values leave a comma node where the leaf
  // should be, so the test at the end fails.
  for (int i = 3; i > 0; --i) {
    if (node->token != "," || !node->lhs || !node->rhs || !is_value(node.rhs())) return false;
    values[i] = node.rhs()->token;
    node = node.lhs();
  }
  if (!is_value(node)) return false;
  values[0] = node->token;
  return true;
}

class Bbox_Criterion_Maker : public Statement::Criterion_Maker {
 public:
  Bbox_Criterion_Maker() {
    Statement::maker_by_ql_criterion().add("bbox", this, "Bbox_Query_Statement::Criterion_Maker");
  }

  bool can_standalone(const std::string& type) override { return type == "node"; }

  Statement* create_criterion(const Token_Node_Ptr& tree_it, const std::string&,
                              const std::string& into, Statement::Factory&,
                              Parsed_Query& global_settings,
                              Error_Output* error_output) override {
    std::string values[4];
    if (!four_values(tree_it, values)) {
      if (error_output)
        error_output->add_parse_error("bbox requires four arguments", tree_it.line());
      return nullptr;
    }
    // The result name is passed as given, whatever the query type.
    const Statement::Attributes attributes = {
        {"s", values[0]}, {"w", values[1]}, {"n", values[2]}, {"e", values[3]}, {"into", into}};
    return new Bbox_Query_Statement(tree_it.line(), attributes, global_settings);
  }
};

Generic_Statement_Maker<Bbox_Query_Statement> statement_maker("bbox-query");
Bbox_Criterion_Maker criterion_maker;

std::string range_message(const std::string& attribute, const std::string& range) {
  return "For the attribute \"" + attribute +
         "\" of the element \"bbox-query\" the only allowed values are floats between " + range +
         ".";
}

}  // namespace

Bbox_Query_Statement::Bbox_Query_Statement(int line_number, const Attributes& attributes,
                                           Parsed_Query&)
    : Output_Statement(line_number), bbox{0, 0, 0, 0} {
  Attributes allowed = {{"into", "_"}, {"s", ""}, {"n", ""}, {"w", ""}, {"e", ""}};
  eval_attributes_array(get_name(), allowed, attributes);
  set_output(allowed["into"]);

  bbox.south = std::atof(allowed["s"].c_str());
  bbox.north = std::atof(allowed["n"].c_str());
  bbox.west = std::atof(allowed["w"].c_str());
  bbox.east = std::atof(allowed["e"].c_str());

  // Written as "not inside" so that a value that compares false with
  // everything (nan) is refused too.
  auto outside = [](double value, double limit) { return !(value >= -limit && value <= limit); };
  // An empty attribute is refused outright, since atof would read it as 0.
  if (allowed["s"].empty() || outside(bbox.south, 90.0))
    add_static_error(range_message("s", "-90.0 and 90.0"));
  if (allowed["n"].empty() || outside(bbox.north, 90.0))
    add_static_error(range_message("n", "-90.0 and 90.0"));
  // A nan edge compares false here, but the range tests have already reported it. West and east
  // are not ordered against each other, so a box with w greater than e is accepted.
  if (bbox.north < bbox.south)
    add_static_error(
        "The value of attribute \"n\" of the element \"bbox-query\" must always be greater or "
        "equal than the value of attribute \"s\".");
  if (allowed["w"].empty() || outside(bbox.west, 180.0))
    add_static_error(range_message("w", "-180.0 and 180.0"));
  if (allowed["e"].empty() || outside(bbox.east, 180.0))
    add_static_error(range_message("e", "-180.0 and 180.0"));
}

Bbox_Query_Statement::Bbox_Query_Statement(const Bbox_Double& bbox_)
    : Output_Statement(0), bbox(bbox_) {}

void Bbox_Query_Statement::execute(Resource_Manager& rman) {
  Bbox_Constraint constraint(bbox);
  Query_Constraint::Ranges32 ranges;
  constraint.get_ranges(rman, ranges);
  Set into;
  get_elements_by_id_from_db(into.nodes, into.attic_nodes, std::vector<Uint64>(), false, ranges,
                             static_cast<Uint32_Index*>(nullptr), *this, rman);
  constraint.filter(rman, into);
  filter_attic_elements(rman, rman.get_desired_timestamp(), into.nodes, into.attic_nodes);
  transfer_output(rman, into);
  rman.health_check(*this, 0, 0);
}

Query_Constraint* Bbox_Query_Statement::get_query_constraint() {
  constraints.push_back(std::make_unique<Bbox_Constraint>(bbox));
  return constraints.back().get();
}

std::string Bbox_Query_Statement::dump_xml(const std::string& indent) const {
  return indent + "<bbox-query s=\"" + to_string(bbox.south) + "\" w=\"" + to_string(bbox.west) +
         "\" n=\"" + to_string(bbox.north) + "\" e=\"" + to_string(bbox.east) + "\"" +
         dump_xml_result_name() + "/>\n";
}

std::string Bbox_Query_Statement::dump_ql_in_query(const std::string&) const {
  return "(" + to_string(bbox.south) + "," + to_string(bbox.west) + "," + to_string(bbox.north) +
         "," + to_string(bbox.east) + ")";
}

std::string Bbox_Query_Statement::dump_compact_ql(const std::string&) const {
  return "node" + dump_ql_in_query("") + dump_ql_result_name() + ";";
}

std::string Bbox_Query_Statement::dump_pretty_ql(const std::string& indent) const {
  return indent + dump_compact_ql(indent);
}

int Bbox_Constraint::delivers_data(Resource_Manager&) {
  const Bbox_Double& bbox = filter_.get_bbox();
  if (!bbox.valid()) return 0;
  // An invalid box rates 0. Otherwise a box under one square degree rates 2: s=50, n=50.5, w=8,
  // e=9.5 gives 0.5 × 1.5 = 0.75. The width is taken as a magnitude, so swapped west and east
  // count the same.
  return (bbox.north - bbox.south) * std::fabs(bbox.east - bbox.west) < 1.0 ? 2 : 1;
}

bool Bbox_Constraint::get_ranges(Resource_Manager&, Ranges32& ranges) {
  ranges = filter_.get_ranges_32();
  return true;
}

bool Bbox_Constraint::get_ranges(Resource_Manager&, Ranges31& ranges) {
  ranges = filter_.get_ranges_31();
  return true;
}

void Bbox_Constraint::filter(Resource_Manager&, Set& into) { filter_.filter(into); }

void Bbox_Constraint::filter(const Statement& query, Resource_Manager& rman, Set& into) {
  // The last argument is true whenever the query asks for a past state rather than the current
  // one.
  filter_.filter(query, rman, into, rman.get_desired_timestamp() != Timestamp::NOW);
}
