/*
 * Compares a set between two runs of the query. In the diff_from run it keeps the input as the old
 * side in a Set_Comparison held by the statement and stores an empty set. In a diff_to or
 * diff_to_augmented run it compares the input against that old side and stores the Diff_Set as its
 * result. If there is a body, it then runs the body twice, once showing the from side and once the
 * to side. The first Evaluator added becomes the delta that steers the comparison; other
 * sub-statements form the body.
 */
#include "query/compare/compare_statement.h"

#include "elements/set.h"
#include "query/diff_set.h"
#include "query/escaping.h"
#include "query/evaluator.h"
#include "query/resource_manager.h"
#include "query/runtime_stack_frame.h"
#include "query/statement_factory.h"

namespace {

Generic_Statement_Maker<Compare_Statement> compare_maker("compare");

// Without a box the comparison sees whole geometries.
constexpr double NO_BOX_SOUTH = 1;
constexpr double NO_BOX_NORTH = 0;

}  // namespace

Compare_Statement::Compare_Statement(int line_number, const Attributes& attributes, Parsed_Query&)
    : Output_Statement(line_number) {
  Attributes allowed = {{"from", "_"}, {"into", "_"}};
  eval_attributes_array(get_name(), allowed, attributes);
  input = allowed["from"];
  set_output(allowed["into"]);
}

Compare_Statement::~Compare_Statement() = default;

void Compare_Statement::add_statement(Statement* statement, std::string text) {
  assure_no_text(text, get_name());
  // Only the first Evaluator becomes the delta; a later one goes to the body like any other
  // statement.
  if (!delta) {
    if (auto* evaluator = dynamic_cast<Evaluator*>(statement)) {
      delta = evaluator;
      return;
    }
  }
  // Statements that accept_in_block rejects are not kept.
  if (accept_in_block(*this, statement)) body.push_back(statement);
}

void Compare_Statement::store_empty_set(Resource_Manager& rman) {
  Set empty;
  transfer_output(rman, empty);
  rman.health_check(*this, 0, 0);
}

void Compare_Statement::execute(Resource_Manager& rman) {
  const uint32_t action = rman.get_desired_action();
  const Set* input_set = rman.get_set(input);
  // Without an input set, nothing is stored and the comparison is left unchanged.
  if (!input_set) return;

  if (action == diff_from) {
    // The previous comparison's old side is released before a new comparison replaces it.
    if (comparison) comparison->release_old_side(rman);
    comparison =
        std::make_unique<Set_Comparison>(rman, *this, *input_set, rman.get_desired_timestamp());
    store_empty_set(rman);
    return;
  }
  // Any other action stores an empty result.
  if (action != diff_to && action != diff_to_augmented) {
    store_empty_set(rman);
    return;
  }

  // A compare that did not run in the old-side run (a branch or loop not
  // taken then) has no old side: everything in its input counts as new.
  if (!comparison)
    comparison =
        std::make_unique<Set_Comparison>(rman, *this, Set(), rman.get_diff_from_timestamp());
  const bool adiff = action == diff_to_augmented;
  // Without a delta, the fixed south and north values and two zeros are passed instead of an
  // evaluator.
  Diff_Set diff = delta ? comparison->compare_to_lhs(rman, *this, *input_set, *delta, adiff)
                        : comparison->compare_to_lhs(rman, *this, *input_set, NO_BOX_SOUTH,
                                                     NO_BOX_NORTH, 0, 0, adiff);
  transfer_output(rman, diff);
  // Without a body, the stored diff is the whole effect.
  if (body.empty()) return;

  // Each pass runs in its own stack frame, popped afterwards. The first pass shows the from side
  // of the result set, the second the to side.
  rman.push_stack_frame();
  rman.switch_diff_show_from(get_result_name());
  execute_all(body, rman);
  rman.pop_stack_frame();

  rman.push_stack_frame();
  rman.switch_diff_show_to(get_result_name());
  execute_all(body, rman);
  rman.pop_stack_frame();
  rman.health_check(*this, 0, 0);
}

std::string Compare_Statement::dump_xml(const std::string& indent) const {
  std::string result = indent + "<compare" + xml_name_attribute("from", input) +
                       dump_xml_result_name();
  // Writes a self-closing element when there is nothing to nest.
  if (!delta && body.empty()) return result + "/>\n";
  result += ">\n";
  if (delta) result += delta->dump_xml(indent + "  ");
  return result + dump_body_xml(body, indent) + indent + "</compare>\n";
}

std::string Compare_Statement::head_ql(const std::string& indent) const {
  std::string result = indent;
  // With input "a" and no delta, the head reads ".a compare()" followed by the result name.
  if (input != "_") result += "." + input + " ";
  result += "compare";
  result += delta ? "(delta:" + delta->dump_compact_ql(indent) + ")" : "()";
  return result + dump_ql_result_name();
}

std::string Compare_Statement::dump_compact_ql(const std::string& indent) const {
  if (body.empty()) return head_ql(indent) + ";";
  return head_ql(indent) + "{" + dump_body_compact(body, indent) + "}";
}

std::string Compare_Statement::dump_pretty_ql(const std::string& indent) const {
  if (body.empty()) return head_ql(indent) + ";";
  return head_ql(indent) + indent + "{" + dump_body_pretty(body, indent, indent + "}");
}
