/*
 * Evaluator_Aggregator holds the name of its input set and exactly one argument evaluator. Making
 * a task walks the prepared input set once, evaluates the argument for each element and feeds the
 * value to the folding state that a subclass supplies; the result becomes a constant task.
 * build_aggregator turns the compact forms "fn(x)" and "set.fn(x)" into such a statement, and the
 * dump methods print it back in XML or compact syntax.
 */
#include "query/aggregators/set_aggregator.h"

#include "elements/geometry_size.h"
#include "query/error_output.h"
#include "query/escaping.h"
#include "query/evaluators/const_eval_task.h"
#include "query/set_walk.h"
#include "query/value_watch.h"

Evaluator_Aggregator::Evaluator_Aggregator(int line_number,
                                           const Statement::Attributes& attributes,
                                           const std::string& element_name)
    : Evaluator(line_number) {
  // When no "from" attribute is given, the input is the default set "_".
  Statement::Attributes allowed = {{"from", "_"}};
  eval_attributes_array(element_name, allowed, attributes);
  input_ = allowed["from"];
}

void Evaluator_Aggregator::add_statement(Statement* statement, std::string) {
  auto* evaluator = dynamic_cast<Evaluator*>(statement);
  // A substatement that is not an evaluator is rejected, and so is a second evaluator.
  if (!evaluator)
    substatement_error(get_name(), statement);
  else if (argument_)
    add_static_error(get_name() + " must have exactly one evaluator substatements.");
  else
    argument_ = evaluator;
}

Requested_Context Evaluator_Aggregator::request_context() const {
  if (!argument_)
    return {};
  Requested_Context result = argument_->request_context();
  // The argument's context is tied to input_, the set whose elements it is evaluated on.
  result.bind(input_);
  return result;
}

namespace {

// The input set as prepared for this statement, or null when the set does
// not exist: an aggregator over a missing set has no value at all.
const Set_With_Context* prepared_input(Prepare_Task_Context& context, const std::string& name) {
  const Set_With_Context* prepared = context.get_set(name);
  // An entry whose set is null counts as missing too.
  return prepared && prepared->set ? prepared : nullptr;
}

}  // namespace

std::unique_ptr<Eval_Task> Evaluator_Aggregator::get_string_task(Prepare_Task_Context& context,
                                                                 const std::string* key) {
  if (!argument_)
    return nullptr;
  std::unique_ptr<Eval_Task> argument_task = argument_->get_string_task(context, key);
  if (!argument_task)
    return nullptr;
  const Set_With_Context* input = prepared_input(context, input_);
  if (!input)
    return nullptr;
  std::unique_ptr<Value_Aggregator> state = get_aggregator();
  // A subclass that folds geometry gives no text state, so it has no string task.
  if (!state)
    return nullptr;
  // A large input is folded under the request's limits, as a long scan is
  // read, with the values the state keeps held against the memory limit.
  const Value_Watch& watch = context.value_watch();
  Paced_Work work(watch);
  uint64_t kept = 0;
  // The argument is evaluated once per element here, while the task is being made, and not when
  // the task is evaluated.
  for_each_element(*input->set, [&](const auto& index, const auto& element) {
    state->update_value(argument_task->eval(input->get_context(index, element), key));
    const uint64_t bytes = state->held_bytes();
    // keep_in_all receives the total held so far, while done_timed receives only the growth since
    // the last element: held 100 then 130 counts 30, and a shrink counts 0.
    work.keep_in_all(bytes);
    work.done_timed(bytes > kept ? bytes - kept : 0);
    kept = bytes;
  });
  // The result is at most as long as the values kept.
  watch.check(state->held_bytes());
  return std::make_unique<Const_Eval_Task>(state->get_value());
}

std::unique_ptr<Eval_Geometry_Task> Evaluator_Aggregator::get_geometry_task(
    Prepare_Task_Context& context) {
  if (!argument_)
    return nullptr;
  std::unique_ptr<Eval_Geometry_Task> argument_task = argument_->get_geometry_task(context);
  if (!argument_task)
    return nullptr;
  const Set_With_Context* input = prepared_input(context, input_);
  if (!input)
    return nullptr;
  std::unique_ptr<Geometry_Aggregator> state = get_geometry_aggregator();
  if (!state)
    return nullptr;
  // The joined geometry can grow to any size (each element can give a join
  // of a whole set), so it is held by its points while it grows.
  const Value_Watch& watch = context.value_watch();
  {
    Paced_Work pacer(watch);
    for_each_element(*input->set, [&](const auto& index, const auto& element) {
      Opaque_Geometry* geometry = argument_task->eval(input->get_context(index, element));
      // The size is taken before consume_value, because the state takes ownership of the geometry.
      const uint64_t bytes = geometry ? geometry_bytes(*geometry) : 0;
      state->consume_value(geometry);
      pacer.keep(bytes);
      pacer.done_timed(bytes);
    });
  }
  // The geometry can be null when the set is empty or no element gave a geometry.
  return std::make_unique<Const_Eval_Geometry_Task>(
      std::unique_ptr<Opaque_Geometry>(state->move_value()), watch);
}

std::string Evaluator_Aggregator::dump_xml_as(const std::string& indent,
                                              const std::string& element_name) const {
  std::string result = indent + "<" + element_name + " from=\"" + xml_escaper(input_) + "\">\n";
  if (argument_)
    result += argument_->dump_xml(indent + "  ");
  return result + indent + "</" + element_name + ">\n";
}

std::string Evaluator_Aggregator::dump_ql_as(const std::string& function_name) const {
  // The default set is printed without a prefix: "u(x)" for "_", but "a.u(x)" for set a.
  std::string result = input_ == "_" ? "" : input_ + ".";
  result += function_name + "(";
  if (argument_)
    result += argument_->dump_compact_ql("");
  return result + ")";
}

Statement* build_aggregator(const Token_Node_Ptr& tree_it, const std::string& function_name,
                            Statement::Eval_Return_Type argument_kind,
                            Statement::Factory& factory, Error_Output* error_output,
                            Statement* (*create)(int line, const Statement::Attributes&,
                                                 Parsed_Query&),
                            Parsed_Query& global_settings) {
  const std::string missing = function_name + "(...) needs an argument";
  const bool dotted = tree_it->token == ".";
  // In "a.fn(x)" the tree is a "." node whose left side names the set and whose right side is the
  // call.
  const Token_Node_Ptr call = dotted ? tree_it.rhs() : tree_it;
  const std::string input = dotted ? tree_it.lhs()->token : "_";
  // A call with no argument gives a parse error and builds no statement.
  if (!call->rhs) {
    if (error_output)
      error_output->add_parse_error(missing, tree_it.line());
    return nullptr;
  }
  // The statement is created before its argument, so when the argument fails to build, the
  // statement is still returned without one and its task methods give null.
  Statement* result = create(tree_it.line(), {{"from", input}}, global_settings);
  // The argument must return argument_kind, and it is evaluated in element context.
  Statement* argument = factory.create_evaluator(
      call.rhs(), Statement::elem_eval, Statement::Single_Return_Type_Checker(argument_kind));
  if (argument)
    result->add_statement(argument, "");
  else if (error_output)
    error_output->add_parse_error(missing, tree_it.line());
  return result;
}
