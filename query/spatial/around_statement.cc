/*
 * Turns the around criterion or its XML attributes into a radius and zero, one or several
 * positions, and checks each value's range when the statement is built. Standing alone, execute
 * asks an Around_Constraint built on this statement for node ranges, reads the nodes in them,
 * filters them against the reference, drops attic versions not valid at the desired timestamp and
 * hands over the result. As a clause, get_query_constraint supplies the same constraint to the
 * enclosing query. The dump methods write the radius and positions back as XML or QL.
 */
#include "query/spatial/around_statement.h"

#include <cmath>
#include <cstdlib>

#include "elements/filter_attic_elements.h"
#include "elements/set.h"
#include "language/token_helpers.h"
#include "query/error_output.h"
#include "query/escaping.h"
#include "query/number_to_text.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "query/tags/fetch_by_id.h"
#include "query/token_tree.h"

namespace {

// Half the circumference of the sphere the distances are measured on.
constexpr double kHalfCircumference = 20000000.0;

// Inclusive on both ends; a nan fails both comparisons, so it is never within.
bool within(double value, double limit) { return value >= -limit && value <= limit; }

class Around_Criterion_Maker : public Statement::Criterion_Maker {
 public:
  Around_Criterion_Maker() {
    Statement::maker_by_ql_criterion().add("around", this, "Around_Statement::Criterion_Maker");
  }

  bool can_standalone(const std::string& type) override { return type == "node"; }

  // Builds the statement from the parsed tree of "around.set:radius,lat,lon,..." and reports a
  // parse error (returning null) for any other shape.
  Statement* create_criterion(const Token_Node_Ptr& tree_it, const std::string& type,
                              const std::string& into, Statement::Factory&,
                              Parsed_Query& global_settings,
                              Error_Output* error_output) override {
    const int line = tree_it.line();
    auto fail = [&](const std::string& message) -> Statement* {
      if (error_output) error_output->add_parse_error(message, line);
      return nullptr;
    };
    // Pairs are met from the last one backwards.
    std::vector<std::pair<std::string, std::string>> pairs;
    Token_Node_Ptr node = tree_it;
    // Each pass takes two commas, a longitude on the right and a latitude on the left's right. For
    // "around:50,1,2,3,4" the pairs come out as (3,4) then (1,2), and the loop stops at the ":"
    // node.
    while (node->token == ",") {
      if (!node->lhs || !node->rhs) return fail("around requires the radius as first argument");
      const Token_Node_Ptr left = node.lhs();
      // A single comma left over means a latitude without its longitude, so the arguments after
      // the radius were odd in number.
      if (left->token != "," || !left->lhs || !left->rhs)
        return fail("around requires an odd number of arguments");
      pairs.emplace_back(left.rhs()->token, node.rhs()->token);
      node = left.lhs();
    }
    if (node->token != ":" || !node->rhs)
      return fail("around requires the radius as first argument");

    // Only a node query can be the around statement itself; in any other
    // query it is a clause, whose result name is not used.
    Statement::Attributes attributes = {
        {"into", can_standalone(type) ? into : "_"},
        {"radius", decode_json(node.rhs()->token, error_output, 1)}};
    const Token_Node_Ptr left = node.lhs();
    // The input set is named only by a "." node with a right operand on the left of ":"; otherwise
    // the default set "_" is used.
    attributes["from"] =
        node->lhs && left->token == "." && left->rhs ? left.rhs()->token : std::string("_");
    // No pair means around the input set. For several pairs the reverse walk restores their
    // written order, so the example above gives the polyline "1,2,3,4".
    if (pairs.size() == 1) {
      attributes["lat"] = pairs[0].first;
      attributes["lon"] = pairs[0].second;
    } else if (pairs.size() > 1) {
      std::string polyline;
      for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        polyline += (polyline.empty() ? "" : ",") + it->first + "," + it->second;
      attributes["polyline"] = polyline;
    }
    return new Around_Statement(line, attributes, global_settings);
  }
};

// Both makers register while static objects are initialised, so the "around" keyword is known
// before any query is parsed.
Generic_Statement_Maker<Around_Statement> statement_maker("around");
Around_Criterion_Maker criterion_maker;

// Always returns at least one entry. "1,,2" gives three with an empty middle one, and empty text
// gives one empty entry.
std::vector<std::string> split_at_commas(const std::string& text) {
  std::vector<std::string> result(1);
  for (char c : text) {
    if (c == ',')
      result.emplace_back();
    else
      result.back() += c;
  }
  return result;
}

}  // namespace

Around_Statement::Around_Statement(int line_number, const Attributes& attributes, Parsed_Query&)
    : Output_Statement(line_number) {
  Attributes allowed = {{"from", "_"}, {"into", "_"}, {"radius", ""},
                        {"lat", ""},   {"lon", ""},  {"polyline", ""}};
  eval_attributes_array(get_name(), allowed, attributes);
  input = allowed["from"];
  set_output(allowed["into"]);

  // atof gives 0 for text that does not start with a number. Only an empty value or a negative one
  // is refused by the first test.
  radius = std::atof(allowed["radius"].c_str());
  if (radius < 0 || allowed["radius"].empty())
    add_static_error(
        "For the attribute \"radius\" of the element \"around\" the only allowed values are "
        "nonnegative floats.");
  else if (!(radius <= kHalfCircumference))
    add_static_error(
        "For the attribute \"radius\" of the element \"around\" the only allowed values are "
        "finite floats of at most 20000000 meters (half the Earth's circumference).");

  const std::string& lat_text = allowed["lat"];
  const std::string& lon_text = allowed["lon"];
  double lat = 100.0;
  double lon = 0.0;
  if (!lat_text.empty()) {
    lat = std::atof(lat_text.c_str());
    if (!within(lat, 90.0))
      add_static_error(
          "For the attribute \"lat\" of the element \"around\" the only allowed values are "
          "floats between -90.0 and 90.0 or an empty value.");
  }
  if (!lon_text.empty()) {
    lon = std::atof(lon_text.c_str());
    if (!within(lon, 180.0))
      add_static_error(
          "For the attribute \"lon\" of the element \"around\" the only allowed values are "
          "floats between -180.0 and 180.0 or an empty value.");
  }
  if (!allowed["polyline"].empty()) {
    if (!lat_text.empty() || !lon_text.empty())
      add_static_error(
          "In \"around\", the attribute \"polyline\" cannot be used if \"lat\" or \"lon\" are "
          "used.");
    read_polyline(allowed["polyline"]);
  } else if (!lat_text.empty() && within(lat, 90.0)) {
    points.push_back({lat, lon});
  }
}

void Around_Statement::read_polyline(const std::string& text) {
  const std::vector<std::string> values = split_at_commas(text);
  // Values are taken two at a time. An odd last value has no partner and is dropped: "1,2,3" gives
  // only the point (1,2), and "5" gives none.
  for (size_t i = 0; i + 1 < values.size(); i += 2)
    points.push_back({std::atof(values[i].c_str()), std::atof(values[i + 1].c_str())});
  if (points.empty())
    add_static_error(
        "In \"around\", the attribute \"polyline\" needs at least one pair of latitude and "
        "longitude.");
  // Each kind of range error is reported once, however many entries break it.
  bool lat_reported = false;
  bool lon_reported = false;
  for (const Point_Double& point : points) {
    if (!lat_reported && !within(point.lat, 90.0)) {
      lat_reported = true;
      add_static_error(
          "For a latitude entry in the attribute \"polyline\" of the element \"around\" the only "
          "allowed values are floats between -90.0 and 90.0 or an empty value.");
    }
    if (!lon_reported && !within(point.lon, 180.0)) {
      lon_reported = true;
      add_static_error(
          "For a longitude entry in the attribute \"polyline\" of the element \"around\" the "
          "only allowed values are floats between -180.0 and 180.0 or an empty value.");
    }
  }
}

void Around_Statement::execute(Resource_Manager& rman) {
  Around_Constraint constraint(*this);
  Query_Constraint::Ranges32 ranges;
  constraint.get_ranges(rman, ranges);
  Set into;
  get_elements_by_id_from_db(into.nodes, into.attic_nodes, std::vector<Uint64>(), false, ranges,
                             static_cast<Uint32_Index*>(nullptr), *this, rman);
  // Filtering runs on the nodes read from the ranges, before the attic versions are narrowed to
  // the desired timestamp.
  constraint.filter(*this, rman, into);
  filter_attic_elements(rman, rman.get_desired_timestamp(), into.nodes, into.attic_nodes);
  transfer_output(rman, into);
  rman.health_check(*this, 0, 0);
}

Query_Constraint* Around_Statement::get_query_constraint() {
  // The statement owns each constraint it hands out, so the pointer stays valid as long as the
  // statement does. Each call adds another one.
  constraints.push_back(std::make_unique<Around_Constraint>(*this));
  return constraints.back().get();
}

std::string Around_Statement::dump_xml(const std::string& indent) const {
  std::string result = indent + "<around";
  // The default input "_" is left out. One point is written as lat and lon, several as a polyline,
  // and none as the radius alone.
  if (input != "_") result += " from=\"" + xml_escaper(input) + "\"";
  result += " radius=\"" + to_string(radius) + "\"";
  if (points.size() == 1) {
    result += " lat=\"" + to_string(points[0].lat) + "\" lon=\"" + to_string(points[0].lon) + "\"";
  } else if (points.size() > 1) {
    std::string polyline;
    for (const Point_Double& point : points)
      polyline += (polyline.empty() ? "" : ",") + to_string(point.lat) + "," + to_string(point.lon);
    result += " polyline=\"" + polyline + "\"";
  }
  return result + dump_xml_result_name() + "/>\n";
}

std::string Around_Statement::dump_ql_in_query(const std::string&) const {
  // Yields for example "(around.a:50,1,2)", the form create_criterion reads back.
  std::string result = "(around";
  if (input != "_") result += "." + input;
  result += ":" + to_string(radius);
  for (const Point_Double& point : points)
    result += "," + to_string(point.lat) + "," + to_string(point.lon);
  return result + ")";
}

std::string Around_Statement::dump_compact_ql(const std::string&) const {
  return "node" + dump_ql_in_query("") + dump_ql_result_name() + ";";
}

std::string Around_Statement::dump_pretty_ql(const std::string& indent) const {
  return indent + dump_compact_ql(indent);
}
