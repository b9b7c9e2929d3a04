/*
 * Parses, runs and prints the localize statement. The constructor checks the attributes and stores
 * the input set name, the mode and an optional box. execute gathers the context around the input
 * set and runs the passes in a fixed order into a fresh result set. The two dump methods print the
 * statement back as XML and as QL, and they show the box only when one was given.
 */
#include "query/localize/localize_statement.h"

#include <cstdio>
#include <cstdlib>

#include "query/derived_ids.h"
#include "query/escaping.h"
#include "query/evaluation_context.h"
#include "query/localize/localize_passes.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"

namespace {

// Registers the statement under the name "localize" during static initialization.
const Generic_Statement_Maker<Localize_Statement> localize_maker("localize");

std::string range_message(const std::string& attribute, const std::string& range) {
  return "For the attribute \"" + attribute +
         "\" of the element \"localize\" the only allowed values are floats between " + range +
         ".";
}

// "%f" prints six decimals, so 51.5 becomes "51.500000". The buffer is large enough for the
// longest "%f" output of a double.
std::string six_decimals(double value) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  return buffer;
}

}  // namespace

Localize_Statement::Localize_Statement(int line_number, const Statement::Attributes& attributes,
                                       Parsed_Query&)
    : Output_Statement(line_number) {
  // Both set names default to "_" and the type to "l" (plain). The four sides default to empty,
  // which means no box.
  Statement::Attributes allowed = {{"from", "_"}, {"into", "_"}, {"type", "l"},
                                   {"s", ""},     {"n", ""},     {"w", ""},     {"e", ""}};
  eval_attributes_array(get_name(), allowed, attributes);
  set_output(allowed["into"]);
  input_ = allowed["from"];
  const std::string& type = allowed["type"];
  // An unknown type reports an error and leaves mode_ at plain.
  if (type == "ll")
    mode_ = loose;
  else if (type == "llb")
    mode_ = with_refs;
  else if (type != "l")
    add_static_error(
        "Localize must have one of the values \"l\", \"ll\", or \"llb\". \"l\" is the default "
        "value.");

  // When all four sides are empty, south_ keeps 100, the marker for "no box".
  if (allowed["s"].empty() && allowed["n"].empty() && allowed["w"].empty() &&
      allowed["e"].empty())
    return;
  // atof yields 0.0 for text without a leading number. A missing side is caught by the empty tests
  // below.
  south_ = std::atof(allowed["s"].c_str());
  north_ = std::atof(allowed["n"].c_str());
  west_ = std::atof(allowed["w"].c_str());
  east_ = std::atof(allowed["e"].c_str());
  // The range test is negated, so NaN counts as outside.
  auto outside = [](double value, double limit) { return !(value >= -limit && value <= limit); };
  if (allowed["s"].empty() || outside(south_, 90.0))
    add_static_error(range_message("s", "-90.0 and 90.0"));
  if (allowed["n"].empty() || outside(north_, 90.0))
    add_static_error(range_message("n", "-90.0 and 90.0"));
  // Equal s and n are accepted.
  if (south_ > north_)
    add_static_error(
        "The value of attribute \"n\" of the element \"localize\" must always be greater or "
        "equal than the value of attribute \"s\".");
  if (allowed["w"].empty() || outside(west_, 180.0))
    add_static_error(range_message("w", "-180.0 and 180.0"));
  if (allowed["e"].empty() || outside(east_, 180.0))
    add_static_error(range_message("e", "-180.0 and 180.0"));
}

void Localize_Statement::execute(Resource_Manager& rman) {
  Set result;
  const Set* input = rman.get_set(input_);
  // A missing input set still produces an empty output set.
  if (!input) {
    transfer_output(rman, result);
    return;
  }
  Localize_Box box;
  // south_ stays at 100 unless a box was given.
  if (south_ <= 90.0)
    box = Bbox_Double{south_, west_, north_, east_};

  Requested_Context requested;
  // Requesting tags is what makes get_context return the elements' tags in the passes.
  requested.add_usage(input_, Set_Usage::TAGS);
  Prepare_Task_Context prepared(requested, *this, rman);
  const Set_With_Context* tags = prepared.get_set(input_);
  // Without a tag context no pass runs, and the output is empty.
  if (tags && tags->set) {
    NWR_Context context(rman, *this, *input, box);
    Localize_Pass pass{*tags, result, rman, context, mode_, box, Derived_Build_Pacer(rman, *this)};
    // The order matters. The vertex pass adds uses for tagged nodes, which partition_way reads in
    // prepare_links. The link and trigraph passes read the way_sections that prepare_links fills.
    process_vertices(pass, input->nodes);
    process_vertices(pass, input->attic_nodes);
    context.prepare_links(box);
    generate_links(pass, input->ways);
    generate_links(pass, input->attic_ways);
    // loose (1) and with_refs (2) both keep ways without nodes.
    if (mode_ >= loose) {
      generate_loose_links(pass, input->ways);
      generate_loose_links(pass, input->attic_ways);
    }
    generate_trigraphs(pass, input->relations);
    generate_trigraphs(pass, input->attic_relations);
  }
  transfer_output(rman, result);
  rman.health_check(*this, 0, 0);
}

std::string Localize_Statement::dump_xml(const std::string& indent) const {
  std::string result = indent + "<localize";
  // The default input "_" is omitted.
  if (input_ != "_")
    result += " from=\"" + xml_escaper(input_) + "\"";
  if (south_ <= 90.0)
    result += " s=\"" + six_decimals(south_) + "\" w=\"" + six_decimals(west_) + "\" n=\"" +
              six_decimals(north_) + "\" e=\"" + six_decimals(east_) + "\"";
  result += dump_xml_result_name();
  if (mode_ == loose)
    result += " type=\"ll\"";
  else if (mode_ == with_refs)
    result += " type=\"llb\"";
  return result + "/>\n";
}

std::string Localize_Statement::dump_compact_ql(const std::string& indent) const {
  // For example, input "a" in mode ll with no box gives ".a local ll", followed by whatever
  // dump_ql_result_name adds and ";".
  std::string result = indent + (input_ == "_" ? "" : "." + input_ + " ") + "local";
  if (mode_ == loose)
    result += " ll";
  else if (mode_ == with_refs)
    result += " llb";
  if (south_ <= 90.0)
    result += "(" + six_decimals(south_) + "," + six_decimals(west_) + "," +
              six_decimals(north_) + "," + six_decimals(east_) + ")";
  return result + dump_ql_result_name() + ";";
}
