/*
 * Keeps one request's process state in function-local statics, the statement stack and the area
 * usage flags, and resets it together with the compile limits. A Request_Scope does this reset
 * when it begins and again when it ends. It also swaps in its own error output as
 * Statement::error_output and restores the previous one on leaving. determine_area_level reads the
 * flags set while the request was built.
 */
#include "query/request_state.h"

#include "query/area_usage_flags.h"
#include "query/compile_limits.h"
#include "query/error_output.h"
#include "query/statement.h"

std::vector<Statement*>& get_statement_stack() {
  static std::vector<Statement*> stack;
  return stack;
}

meta_modes get_uses_meta_data() { return keep_attic; }

Area_Usage_Flags& area_usage_flags() {
  static Area_Usage_Flags flags;
  return flags;
}

int determine_area_level(Error_Output* error_output, int area_level) {
  const Area_Usage_Flags& flags = area_usage_flags();
  // A make-area statement below level 2 ends the request with Exit_Error, but only when an error
  // output is given to report it.
  if (area_level <= 1 && error_output && flags.make_area_built) {
    error_output->runtime_error(
        "Specify --rules to execute a rule. make-area can only appear in rules.");
    throw Exit_Error();
  }
  // Level 0 is raised to 1 when any area-reading statement was built; for example, a coord query
  // alone gives 1. Levels above 0 pass through unchanged.
  if (area_level == 0) {
    const bool reads_areas = flags.coord_query_built || flags.area_query_built ||
                             flags.map_to_area_built || flags.area_type_query_built ||
                             flags.area_type_id_query_built;
    return reads_areas ? 1 : 0;
  }
  return area_level;
}

namespace {

void clear_request_state() {
  get_statement_stack().clear();
  area_usage_flags() = Area_Usage_Flags();
  compile_limits() = Compile_Limits();
}

}  // namespace

Request_Scope::Request_Scope(Error_Output* error_output)
    : previous_error_output_(Statement::error_output) {
  clear_request_state();
  Statement::error_output = error_output;
}

Request_Scope::~Request_Scope() {
  clear_request_state();
  Statement::error_output = previous_error_output_;
}
