/*
 * Builds and runs the "complete" statement. The constructor reads the input set, the result name
 * and an optional repeat limit, and each child passes accept_in_block before it joins the body.
 * execute reruns the body in its own stack frame until the input stops growing or the limit is
 * passed. The dump methods print these settings back and leave out the defaults.
 */
#include "query/sets/complete_statement.h"

#include <cstdlib>

#include "query/resource_manager.h"
#include "query/statement_factory.h"

namespace {

Generic_Statement_Maker<Complete_Statement> complete_maker("complete");

}  // namespace

Complete_Statement::Complete_Statement(int line_number, const Attributes& attributes,
                                       Parsed_Query&)
    : Output_Statement(line_number) {
  // An empty "maxnum" keeps DEFAULT_MAX_LOOPS.
  Attributes allowed = {{"from", "_"}, {"into", "_"}, {"maxnum", ""}};
  eval_attributes_array(get_name(), allowed, attributes);
  input = allowed["from"];
  set_output(allowed["into"]);
  const std::string& text = allowed["maxnum"];
  if (text.empty()) return;
  // Read in 64 bits (saturating), so that a huge number cannot wrap into
  // the permitted range.
  const int64_t value = std::strtoll(text.c_str(), nullptr, 10);
  // Example: "0" or "2000000" is refused and max_loops stays 4096; "10" sets 10.
  if (value < 1 || value > MAX_MAX_LOOPS)
    add_static_error(
        "Maximum loop number for complete must be an integer between \"1\" and \"1048576\".");
  else
    max_loops = value;
}

void Complete_Statement::add_statement(Statement* statement, std::string text) {
  assure_no_text(text, get_name());
  if (accept_in_block(*this, statement)) body.push_back(statement);
}

void Complete_Statement::execute(Resource_Manager& rman) {
  const std::string result = get_result_name();
  rman.push_stack_frame();
  // Each pass copies the current input to the result name, runs the body and unites back into the
  // input; union_inward returning false ends the loop.
  for (int64_t pass = 0;;) {
    rman.copy_outward(input, result);
    execute_all(body, rman);
    if (!rman.union_inward(input, input)) break;
    // The output of the last pass is already united: stopping at the limit
    // loses nothing that was delivered.
    if (++pass > max_loops) break;
  }
  // The input as it stands after the last union becomes the result before the frame's sets are
  // moved out and the frame is popped.
  rman.copy_outward(input, result);
  rman.move_all_inward();
  rman.pop_stack_frame();
  rman.health_check(*this, 0, 0);
}

std::string Complete_Statement::dump_xml(const std::string& indent) const {
  return indent + "<complete" + xml_name_attribute("from", input) +
         (max_loops == DEFAULT_MAX_LOOPS ? ""
                                         : " maxnum=\"" + std::to_string(max_loops) + "\"") +
         dump_xml_result_name() + ">\n" + dump_body_xml(body, indent) + indent + "</complete>\n";
}

std::string Complete_Statement::head_ql(const std::string& indent) const {
  return indent + "complete" +
         (max_loops == DEFAULT_MAX_LOOPS ? "" : "(" + std::to_string(max_loops) + ")") +
         (input == "_" ? "" : "." + input) + dump_ql_result_name() + "{";
}

std::string Complete_Statement::dump_compact_ql(const std::string& indent) const {
  return head_ql(indent) + dump_body_compact(body, indent) + "}";
}

std::string Complete_Statement::dump_pretty_ql(const std::string& indent) const {
  return head_ql(indent) + dump_body_pretty(body, indent, "}");
}
