/*
 * Implements the conditional operator. Parsing fills three evaluator slots in order: condition,
 * first branch and second branch. Each task getter turns them into a task that holds the condition
 * as a text task and both branches as tasks of the requested kind. At evaluation the condition's
 * text, tested by is_true, picks one branch, so the other branch is never run. The first branch's
 * return type becomes the type of the whole expression, and the second branch is required to match
 * it.
 */
#include "query/evaluators/ternary_operator.h"

#include "query/error_output.h"
#include "query/evaluators/expression_dump.h"
#include "query/evaluators/operator_maker.h"
#include "query/value_rules.h"

namespace {

// Task is the kind of the branches; the condition is a text task for every kind.
template <typename Task>
struct Branch_Tasks {
  std::unique_ptr<Eval_Task> condition;
  std::unique_ptr<Task> first;
  std::unique_ptr<Task> second;

  // The branch the condition's text picks; null when that branch has no
  // task. Callers check for the condition first.
  template <typename Text_Evaluation>
  const Task* pick(Text_Evaluation&& evaluation) const {
    // A condition text that is_true accepts picks first; any other text picks second.
    return is_true(evaluation(*condition)) ? first.get() : second.get();
  }
};

class Ternary_Eval_Task : public Uniform_Eval_Task<Ternary_Eval_Task> {
 public:
  explicit Ternary_Eval_Task(Branch_Tasks<Eval_Task> tasks) : tasks_(std::move(tasks)) {}

  template <typename Evaluation>
  std::string evaluate(Evaluation&& evaluation) const {
    // Without a condition the result is "0" and neither branch is evaluated.
    if (!tasks_.condition)
      return "0";
    const Eval_Task* branch = tasks_.pick(evaluation);
    // A picked branch that has no task yields the empty text.
    return branch ? evaluation(*branch) : std::string();
  }

 private:
  Branch_Tasks<Eval_Task> tasks_;
};

class Ternary_Eval_Geometry_Task : public Uniform_Eval_Geometry_Task<Ternary_Eval_Geometry_Task> {
 public:
  explicit Ternary_Eval_Geometry_Task(Branch_Tasks<Eval_Geometry_Task> tasks)
      : tasks_(std::move(tasks)) {}

  template <typename Geometry_Evaluation, typename Text_Evaluation>
  Opaque_Geometry* evaluate(Geometry_Evaluation&& geometry, Text_Evaluation&& text) const {
    if (!tasks_.condition)
      return nullptr;
    // The condition goes through the text evaluation even though the branches yield geometry.
    const Eval_Geometry_Task* branch = tasks_.pick(text);
    return branch ? geometry(*branch) : nullptr;
  }

 private:
  Branch_Tasks<Eval_Geometry_Task> tasks_;
};

// Picks a branch's list as the string task picks a branch's text, so that a
// conditional over lists can group the elements of a for statement.
class Ternary_Eval_Container_Task
    : public Uniform_Eval_Container_Task<Ternary_Eval_Container_Task> {
 public:
  explicit Ternary_Eval_Container_Task(Branch_Tasks<Eval_Container_Task> tasks)
      : tasks_(std::move(tasks)) {}

  template <typename List_Evaluation, typename Text_Evaluation>
  std::vector<std::string> evaluate(List_Evaluation&& list, Text_Evaluation&& text) const {
    if (!tasks_.condition)
      return {};
    const Eval_Container_Task* branch = tasks_.pick(text);
    return branch ? list(*branch) : std::vector<std::string>();
  }

 private:
  Branch_Tasks<Eval_Container_Task> tasks_;
};

const Operator_Registration<Ternary_Evaluator> ternary_registration;

}  // namespace

Ternary_Evaluator::Ternary_Evaluator(int line_number, const Attributes& attributes, Parsed_Query&)
    : Evaluator(line_number) {
  Attributes allowed;
  eval_attributes_array(element_name, allowed, attributes);
}

// Slots are filled in arrival order, so the condition must come first and then the two branches. A
// fourth evaluator is a static error, and a statement that is no evaluator goes to
// substatement_error.
void Ternary_Evaluator::add_statement(Statement* statement, std::string) {
  auto* evaluator = dynamic_cast<Evaluator*>(statement);
  if (!evaluator) {
    substatement_error(get_name(), statement);
  } else if (!condition_) {
    condition_ = evaluator;
  } else if (!first_) {
    first_ = evaluator;
    // The first branch fixes the expression's return type; until it arrives, result_kind_ stays
    // string.
    result_kind_ = evaluator->return_type();
  } else if (!second_) {
    second_ = evaluator;
  } else {
    add_static_error(get_name() + " must have exactly three evaluator substatements.");
  }
}

void Ternary_Evaluator::add_substatements(Ternary_Evaluator* result, const std::string&,
                                          const Token_Node_Ptr& tree_it,
                                          QL_Context context, Statement::Factory& factory,
                                          Error_Output* error_output) {
  // With no result to fill, the tree is not read and nothing is reported.
  if (!result)
    return;
  auto report = [&](const std::string& message) {
    if (error_output)
      error_output->add_parse_error(message, tree_it.line());
  };
  // The right child of "?" must be the ":" node whose two children are the branches, e.g. "c?a:b"
  // gives "?" with left c and right (":" with left a, right b).
  const Token_Node_Ptr branches = tree_it.rhs();
  if (branches->token != ":") {
    report("Operator \"?\" must have a \":\" operator as right-hand-side argument");
    return;
  }
  // The condition must yield a text, because is_true reads it at evaluation.
  if (Statement* condition = factory.create_evaluator(tree_it.lhs(), context,
                                                      Single_Return_Type_Checker(string)))
    result->add_statement(condition, "");
  else
    report("Operator \"?\" needs a left-hand-side argument");

  // Stays string when the first branch is missing, so the second branch is still checked against a
  // type and reported on its own.
  Eval_Return_Type expected = string;
  Statement* first = branches->lhs ? factory.create_evaluator(branches.lhs(), context,
                                                              Any_Return_Type_Checker())
                                   : nullptr;
  if (first) {
    result->add_statement(first, "");
    expected = static_cast<Evaluator*>(first)->return_type();
  } else {
    report("Operator \":\" of operator \"?\" needs a left-hand-side argument");
  }
  // The second branch must have the first branch's return type, so that return_type holds
  // whichever branch is picked.
  Statement* second = branches->rhs ? factory.create_evaluator(
                                          branches.rhs(), context,
                                          Single_Return_Type_Checker(expected))
                                    : nullptr;
  if (second)
    result->add_statement(second, "");
  else
    report("Operator \":\" of operator \"?\" needs a right-hand-side argument with the same "
           "return type as the left-hand-side argument");
}

std::string Ternary_Evaluator::dump_xml(const std::string& indent) const {
  std::string result = indent + "<" + element_name + ">\n";
  // Parts that are not set are skipped, so a partly built conditional still dumps.
  for (const Evaluator* part : {condition_, first_, second_})
    if (part)
      result += part->dump_xml(indent + "  ");
  return result + indent + "</" + element_name + ">\n";
}

std::string Ternary_Evaluator::dump_compact_ql(const std::string&) const {
  // "?" groups to the left when read: a nested conditional as a branch needs
  // parentheses, one as the condition does not.
  const int priority = get_operator_priority();
  return left_operand_ql(condition_, priority) + "?" + right_operand_ql(first_, priority) + ":" +
         right_operand_ql(second_, priority);
}

Requested_Context Ternary_Evaluator::request_context() const {
  Requested_Context result;
  // Without a condition no context is requested, since every task then returns a constant without
  // evaluating either branch.
  if (!condition_)
    return result;
  for (const Evaluator* part : {condition_, first_, second_})
    if (part)
      result.add(part->request_context());
  return result;
}

// Parts that are not set leave null tasks in the holder; the evaluating task copes with those when
// it runs.
std::unique_ptr<Eval_Task> Ternary_Evaluator::get_string_task(Prepare_Task_Context& context,
                                                              const std::string* key) {
  Branch_Tasks<Eval_Task> tasks;
  if (condition_)
    tasks.condition = condition_->get_string_task(context, key);
  if (first_)
    tasks.first = first_->get_string_task(context, key);
  if (second_)
    tasks.second = second_->get_string_task(context, key);
  return std::make_unique<Ternary_Eval_Task>(std::move(tasks));
}

std::unique_ptr<Eval_Container_Task> Ternary_Evaluator::get_container_task(
    Prepare_Task_Context& context, const std::string* key) {
  Branch_Tasks<Eval_Container_Task> tasks;
  // The condition stays a string task; only the branches are built as container tasks.
  if (condition_)
    tasks.condition = condition_->get_string_task(context, key);
  if (first_)
    tasks.first = first_->get_container_task(context, key);
  if (second_)
    tasks.second = second_->get_container_task(context, key);
  return std::make_unique<Ternary_Eval_Container_Task>(std::move(tasks));
}

std::unique_ptr<Eval_Geometry_Task> Ternary_Evaluator::get_geometry_task(
    Prepare_Task_Context& context) {
  Branch_Tasks<Eval_Geometry_Task> tasks;
  // The condition gets no key here, unlike in the text and list tasks.
  if (condition_)
    tasks.condition = condition_->get_string_task(context, nullptr);
  if (first_)
    tasks.first = first_->get_geometry_task(context);
  if (second_)
    tasks.second = second_->get_geometry_task(context);
  return std::make_unique<Ternary_Eval_Geometry_Task>(std::move(tasks));
}
