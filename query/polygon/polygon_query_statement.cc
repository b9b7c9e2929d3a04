/*
 * Parses a polygon given as latitude/longitude pairs, either in its XML element or as the QL
 * "poly" clause, checks it, and selects the nodes inside it. The statement keeps the points and
 * builds its outline only on first use, caching it in a member that every constraint made from it
 * shares. Execution fetches nodes in the outline's index ranges, narrows them with a temporary
 * constraint, filters attic versions against the request's date and hands the result on. The dump
 * methods print the points back in XML or QL form.
 */
#include "query/polygon/polygon_query_statement.h"

#include <locale>
#include <sstream>

#include "elements/filter_attic_elements.h"
#include "elements/set.h"
#include "language/token_helpers.h"
#include "query/error_output.h"
#include "query/number_to_text.h"
#include "query/polygon/polygon_constraint.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "query/tags/fetch_by_id.h"
#include "query/token_tree.h"

namespace {

const char* const ELEMENT = "polygon-query";

// Reads "lat lon lat lon ..." as the numbers a text stream reads, in the
// classic locale whatever the process locale is. False when the text ends
// after a latitude or holds something that is not a number; the complete
// pairs read before stay.
bool read_points(const std::string& text, std::vector<Point_Double>& points) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  while (true) {
    in >> std::ws;
    // Skipping whitespace first lets trailing spaces end the loop cleanly, so "1 2 3 4 " returns
    // true with two pairs.
    if (in.eof()) return true;
    Point_Double point;
    if (!(in >> point.lat)) return false;
    in >> std::ws;
    // For example, "10 20 30" reads one pair, reaches the end after 30 and returns false with that
    // pair kept.
    if (in.eof()) return false;
    if (!(in >> point.lon)) return false;
    points.push_back(point);
  }
}

class Criterion_Maker : public Statement::Criterion_Maker {
 public:
  Criterion_Maker() {
    // Registers this maker for the QL criterion "poly" when the static instance below is
    // constructed.
    Statement::maker_by_ql_criterion().add("poly", this, "Polygon_Query_Statement::Criterion_Maker");
  }

  bool can_standalone(const std::string& type) override { return type == "node"; }

  Statement* create_criterion(const Token_Node_Ptr& tree_it, const std::string&,
                              const std::string& into, Statement::Factory&,
                              Parsed_Query& global_settings, Error_Output* error_output) override {
    // Dropping a malformed clause would let the query run unrestricted.
    if (tree_it->token != ":" || !tree_it->rhs) {
      if (error_output)
        error_output->add_parse_error("poly requires a quoted list of coordinates",
                                      tree_it.line());
      return nullptr;
    }
    // The quoted token is passed through decode_json and becomes the bounds attribute, so both
    // syntaxes reach the same constructor.
    const Statement::Attributes attributes = {
        {"bounds", decode_json(tree_it.rhs()->token, error_output)}, {"into", into}};
    return new Polygon_Query_Statement(tree_it.line(), attributes, global_settings);
  }
};

Generic_Statement_Maker<Polygon_Query_Statement> statement_maker(ELEMENT);
Criterion_Maker criterion_maker;

}  // namespace

bool covers_large_area(const std::vector<Point_Double>& points) {
  // An empty list is never large.
  if (points.empty()) return false;
  // The start values lie outside every valid coordinate, so the first point sets all four
  // extremes.
  double max_lat = -100, max_lon = -200, min_lat = 100, min_lon = 200;
  for (const Point_Double& point : points) {
    max_lat = std::max(max_lat, point.lat);
    min_lat = std::min(min_lat, point.lat);
    max_lon = std::max(max_lon, point.lon);
    min_lon = std::min(min_lon, point.lon);
  }
  // The product of the two spans in degrees: a 2 by 0.6 box gives 1.2 and counts as large, while a
  // 1 by 1 box gives exactly 1 and does not.
  return (max_lat - min_lat) * (max_lon - min_lon) > 1.0;
}

Polygon_Query_Statement::Polygon_Query_Statement(int line_number, const Attributes& attributes,
                                                 Parsed_Query&)
    : Output_Statement(line_number) {
  Attributes allowed = {{"into", "_"}, {"bounds", ""}};
  eval_attributes_array(ELEMENT, allowed, attributes);
  set_output(allowed["into"]);

  const std::string prefix = "For the attribute \"bounds\" of the element \"polygon-query\" ";
  // A failed read keeps the pairs read before it, so the count and range checks below still run on
  // them and may add further errors.
  if (!read_points(allowed["bounds"], points_))
    add_static_error(prefix + "an even number of float values must be provided.");
  // Fewer than three points enclose no area.
  bool valid = points_.size() >= 3;
  if (!valid) add_static_error(prefix + "at least 3 lat/lon float value pairs must be provided.");
  for (const Point_Double& point : points_) {
    if (point.lat < -90.0 || point.lat > 90.0) {
      add_static_error(prefix + "the only allowed values for latitude are floats between -90.0 "
                                "and 90.0.");
      valid = false;
    }
    if (point.lon < -180.0 || point.lon > 180.0) {
      add_static_error(prefix + "the only allowed values for longitude are floats between "
                                "-180.0 and 180.0.");
      valid = false;
    }
  }
  large_area_ = ::covers_large_area(points_);
  // A request with errors never runs; points that failed a check are
  // never cut.
  if (!valid) outline_ = std::make_unique<Polygon_Outline>();
}

const Polygon_Outline& Polygon_Query_Statement::outline(Resource_Manager& rman) const {
  // The limit check passed here lets the building of the outline report the bytes it holds.
  if (!outline_) outline_ = std::make_unique<Polygon_Outline>(points_, limit_check(rman));
  return *outline_;
}

Outline_Check Polygon_Query_Statement::limit_check(Resource_Manager& rman) const {
  // Captures rman by reference, so the returned check must not outlive the Resource_Manager it was
  // made from.
  return [this, &rman](uint64_t held_bytes) { rman.health_check(*this, 0, held_bytes); };
}

Query_Constraint* Polygon_Query_Statement::get_query_constraint() {
  // Each call adds a new constraint owned by the statement, and the returned pointer stays valid
  // for as long as the statement lives.
  constraints_.push_back(std::make_unique<Polygon_Constraint>(*this));
  return constraints_.back().get();
}

void Polygon_Query_Statement::execute(Resource_Manager& rman) {
  // A local constraint applies the same first filter as inside a query; ways and relations stay
  // empty here, so only nodes are cut.
  Polygon_Constraint constraint(*this);
  Set into;
  const Polygon_Outline& cut = outline(rman);
  // Nodes are loaded by the outline's index ranges, a coarse cut that the filter then narrows by
  // position.
  get_elements_by_id_from_db<Uint32_Index, Node_Skeleton>(
      into.nodes, into.attic_nodes, {}, false, cut.calc_ranges(limit_check(rman)), nullptr, *this,
      rman);
  constraint.filter(rman, into);
  // Attic nodes are then filtered against the request's desired timestamp.
  filter_attic_elements(rman, rman.get_desired_timestamp(), into.nodes, into.attic_nodes);
  transfer_output(rman, into);
  rman.health_check(*this, 0, 0);
}

std::string Polygon_Query_Statement::point_list() const {
  std::string result;
  for (const Point_Double& point : points_) {
    // Pairs are separated by two spaces and the values of a pair by one, as in "1 2  3 4";
    // read_points reads this back because it skips any whitespace.
    if (!result.empty()) result += "  ";
    // to_string keeps at most 14 significant digits, so a coordinate given with more digits is
    // printed rounded.
    result += to_string(point.lat) + " " + to_string(point.lon);
  }
  return result;
}

std::string Polygon_Query_Statement::dump_xml(const std::string& indent) const {
  return indent + "<polygon-query bounds=\"" + point_list() + "\"" + dump_xml_result_name() +
         "/>\n";
}

std::string Polygon_Query_Statement::dump_ql_in_query(const std::string&) const {
  // Serves both inside a query's clause list and in the standalone node form below.
  return "(poly:\"" + point_list() + "\")";
}

std::string Polygon_Query_Statement::dump_compact_ql(const std::string&) const {
  // On its own the clause becomes a node query, for example node(poly:"1 2  3 4  5 6") followed by
  // the result name.
  return "node" + dump_ql_in_query("") + dump_ql_result_name() + ";";
}

std::string Polygon_Query_Statement::dump_pretty_ql(const std::string& indent) const {
  return indent + dump_compact_ql(indent);
}
