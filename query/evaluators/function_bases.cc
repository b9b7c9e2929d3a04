/*
 * Gives one- and two-argument functions and one-argument geometry functions shared parsing,
 * printing and evaluation. Makers check the call, build argument evaluators through the factory
 * and pass them to add_statement, which fills argument slots in order. At run time each argument
 * gets its own task, wrapped in one that evaluates the arguments per element and passes the
 * results on under the value watch. Tasks keep references to the function and the watch, so both
 * must outlive them.
 */
#include "query/evaluators/function_bases.h"

#include "query/error_output.h"

namespace {

// Each evaluation runs the argument task and passes its text, or the empty text when there is no
// argument, to the function's apply together with the watch.
class Unary_Eval_Task : public Uniform_Eval_Task<Unary_Eval_Task> {
 public:
  Unary_Eval_Task(std::unique_ptr<Eval_Task> argument, const Evaluator_Unary_Function& function,
                  const Value_Watch& watch)
      : argument_(std::move(argument)), function_(function), watch_(watch) {}

  template <typename Evaluation>
  std::string evaluate(Evaluation&& evaluation) const {
    return function_.apply(argument_ ? evaluation(*argument_) : std::string(), watch_);
  }

 private:
  std::unique_ptr<Eval_Task> argument_;
  const Evaluator_Unary_Function& function_;
  const Value_Watch& watch_;
};

// Both arguments are held against the memory limit while the function
// computes, the first one already while the second is evaluated.
class Binary_Func_Eval_Task : public Uniform_Eval_Task<Binary_Func_Eval_Task> {
 public:
  Binary_Func_Eval_Task(std::unique_ptr<Eval_Task> first, std::unique_ptr<Eval_Task> second,
                        const Evaluator_Binary_Function& function, const Value_Watch& watch)
      : first_(std::move(first)), second_(std::move(second)), function_(function),
        watch_(watch) {}

  // The first value is computed and held before the second is evaluated, so a long first value
  // counts against the limit while the second grows; both holds end when evaluate returns, after
  // combine.
  template <typename Evaluation>
  std::string evaluate(Evaluation&& evaluation) const {
    const std::string first = first_ ? evaluation(*first_) : std::string();
    const Held_Value held_first(watch_, first.size());
    const std::string second = second_ ? evaluation(*second_) : std::string();
    const Held_Value held_second(watch_, second.size());
    return function_.combine(first, second, watch_);
  }

 private:
  std::unique_ptr<Eval_Task> first_;
  std::unique_ptr<Eval_Task> second_;
  const Evaluator_Binary_Function& function_;
  const Value_Watch& watch_;
};

class Unary_Geometry_Eval_Task : public Uniform_Eval_Geometry_Task<Unary_Geometry_Eval_Task> {
 public:
  Unary_Geometry_Eval_Task(std::unique_ptr<Eval_Geometry_Task> argument,
                           const Evaluator_Geometry_Unary_Function& function,
                           const Value_Watch& watch)
      : argument_(std::move(argument)), function_(function), watch_(watch) {}

  template <typename Geometry_Evaluation, typename Text_Evaluation>
  Opaque_Geometry* evaluate(Geometry_Evaluation&& evaluation, Text_Evaluation&&) const {
    // Without an argument task process receives null; the text evaluation callable goes unused
    // because the argument task yields geometry.
    return function_.process(argument_ ? evaluation(*argument_) : nullptr, watch_);
  }

 private:
  std::unique_ptr<Eval_Geometry_Task> argument_;
  const Evaluator_Geometry_Unary_Function& function_;
  const Value_Watch& watch_;
};

// Fills the first empty slot; a statement that is no evaluator, or one more
// than the slots hold, is refused with a static error.
void take_operand(Statement& parent, Statement* statement, Evaluator** const slots[],
                  std::size_t count, const char* too_many) {
  // Anything that is not an Evaluator is refused through substatement_error, and no slot is
  // touched.
  auto* evaluator = dynamic_cast<Evaluator*>(statement);
  if (!evaluator) {
    parent.substatement_error(parent.get_name(), statement);
    return;
  }
  // Slots fill in order: the first operand added becomes the first argument, the next the second;
  // a third one for a binary function finds no empty slot.
  for (std::size_t i = 0; i < count; ++i) {
    if (!*slots[i]) {
      *slots[i] = evaluator;
      return;
    }
  }
  parent.add_static_error(parent.get_name() + too_many);
}

// Requests merge through add, so a set named by both arguments ends in one entry with the OR of
// their bits; a missing argument contributes nothing.
Requested_Context merged_request(const Evaluator* first, const Evaluator* second) {
  Requested_Context result;
  if (first)
    result.add(first->request_context());
  if (second)
    result.add(second->request_context());
  return result;
}

std::unique_ptr<Eval_Task> string_task(Evaluator* evaluator, Prepare_Task_Context& context,
                                       const std::string* key) {
  // A missing argument yields a null task, which the wrapping tasks read as the empty text.
  return evaluator ? evaluator->get_string_task(context, key) : nullptr;
}

}  // namespace

void Evaluator_Unary_Function::add_statement(Statement* statement, std::string) {
  Evaluator** const slots[] = {&argument_};
  take_operand(*this, statement, slots, 1, " must have exactly one evaluator substatement.");
}

Requested_Context Evaluator_Unary_Function::request_context() const {
  return merged_request(argument_, nullptr);
}

std::unique_ptr<Eval_Task> Evaluator_Unary_Function::get_string_task(
    Prepare_Task_Context& context, const std::string* key) {
  // The wrapper is made even without an argument, so the function still runs and sees the empty
  // text.
  return std::make_unique<Unary_Eval_Task>(string_task(argument_, context, key), *this,
                                           context.value_watch());
}

void Evaluator_Binary_Function::add_statement(Statement* statement, std::string) {
  Evaluator** const slots[] = {&first_, &second_};
  take_operand(*this, statement, slots, 2, " must have exactly two evaluator substatements.");
}

Requested_Context Evaluator_Binary_Function::request_context() const {
  return merged_request(first_, second_);
}

std::unique_ptr<Eval_Task> Evaluator_Binary_Function::get_string_task(
    Prepare_Task_Context& context, const std::string* key) {
  auto first = string_task(first_, context, key);
  auto second = string_task(second_, context, key);
  return std::make_unique<Binary_Func_Eval_Task>(std::move(first), std::move(second), *this,
                                                 context.value_watch());
}

void Evaluator_Geometry_Unary_Function::add_statement(Statement* statement, std::string) {
  Evaluator** const slots[] = {&argument_};
  take_operand(*this, statement, slots, 1, " must have exactly one evaluator substatement.");
}

Requested_Context Evaluator_Geometry_Unary_Function::request_context() const {
  return merged_request(argument_, nullptr);
}

std::unique_ptr<Eval_Geometry_Task> Evaluator_Geometry_Unary_Function::get_geometry_task(
    Prepare_Task_Context& context) {
  return std::make_unique<Unary_Geometry_Eval_Task>(
      argument_ ? argument_->get_geometry_task(context) : nullptr, *this, context.value_watch());
}

// With only a first operand printing "x" and two_arguments set, name "f" prints "f(x,)"; with
// two_arguments unset the second operand is never printed.
std::string function_ql(const std::string& function_name, const Evaluator* first,
                        const Evaluator* second, bool two_arguments) {
  std::string result = function_name + "(";
  if (first)
    result += first->dump_compact_ql("");
  if (two_arguments) {
    result += ",";
    if (second)
      result += second->dump_compact_ql("");
  }
  return result + ")";
}

// Arguments nest two spaces deeper than the element tags; absent ones are skipped, so a function
// without arguments prints an empty element pair.
std::string function_xml(const std::string& indent, const std::string& element_name,
                         const Evaluator* first, const Evaluator* second) {
  std::string result = indent + "<" + element_name + ">\n";
  if (first)
    result += first->dump_xml(indent + "  ");
  if (second)
    result += second->dump_xml(indent + "  ");
  return result + indent + "</" + element_name + ">\n";
}

bool is_plain_call_with_arguments(const Token_Node_Ptr& tree_it, Error_Output* error_output) {
  return tree_it.assert_is_function(error_output) &&
         tree_it.assert_has_input_set(error_output, false) &&
         tree_it.assert_has_arguments(error_output, true);
}

Statement* build_single_argument(const Token_Node_Ptr& tree_it, Statement::QL_Context context,
                                 Statement::Factory& factory, Error_Output* error_output,
                                 Statement::Eval_Return_Type kind) {
  // The argument node is the call's right side, built in the caller's context and checked for the
  // given return type.
  Statement* argument = factory.create_evaluator(tree_it.rhs(), context,
                                                 Statement::Single_Return_Type_Checker(kind));
  // Null is reported only when there is an error output; the caller gets null either way.
  if (!argument && error_output)
    error_output->add_parse_error(tree_it.function_name()->token + "(...) needs an argument",
                                  tree_it.line());
  return argument;
}

void build_two_arguments(Statement& function, const Token_Node_Ptr& tree_it,
                         Statement::QL_Context context, Statement::Factory& factory,
                         Error_Output* error_output) {
  const std::string name = tree_it.function_name()->token;
  const Token_Node_Ptr arguments = tree_it.rhs();
  // Only a comma node with both sides counts as two arguments; "f(a)" has no comma and is reported
  // once, with nothing added to the function.
  if (arguments->token != "," || !arguments->lhs || !arguments->rhs) {
    if (error_output)
      error_output->add_parse_error(name + "(...) needs two arguments", tree_it.line());
    return;
  }
  const Statement::Single_Return_Type_Checker text(Statement::string);
  const char* const ordinals[] = {"First", "Second"};
  const Token_Node_Ptr operands[] = {arguments.lhs(), arguments.rhs()};
  // Each argument is tried on its own, so both can be reported, and a built argument is added even
  // when the other fails.
  for (int i = 0; i < 2; ++i) {
    if (Statement* argument = factory.create_evaluator(operands[i], context, text))
      function.add_statement(argument, "");
    else if (error_output)
      error_output->add_parse_error(std::string(ordinals[i]) + " argument of " + name +
                                        "(...) must be an evualator",
                                    tree_it.line());
  }
}
