/*
 * Implements per_member and per_vertex. Each wraps the task built from its argument and calls it
 * once for every chosen member position of the current element, joining the results. The maker
 * parses the call and builds the argument in member context, and get_string_task turns the
 * evaluator into a wrapper task. Before each pass, joined_values starts a new member walk number,
 * so inner tasks that cache per element see the change. The walk counter lives here and is read
 * through start_member_walk and current_member_walk.
 */
#include "query/element_functions/per_member.h"

#include <type_traits>

#include "query/element_functions/element_function.h"
#include "query/element_functions/member_walk.h"
#include "query/error_output.h"
#include "query/evaluators/operator_maker.h"
#include "query/statement_factory.h"
#include "query/token_tree.h"

namespace {

// One counter per thread, so walks on parallel threads never disturb each other's numbering; it is
// 0 until the first walk starts.
thread_local uint64_t member_walk = 0;

// The member list of a way (its node references) or a relation.
template <typename Element>
std::size_t member_list_size(const Element* element) {
  // is_base_of_v is true for a class and itself, so both current and attic ways take the node
  // list; any other kind is read through its members.
  if constexpr (std::is_base_of_v<Way_Skeleton, Element>)
    return element ? element->nds.size() : 0;
  else
    return element ? element->members.size() : 0;
}

// Joins the inner task's values at `positions`, in order. A way has up to
// millions of members, each value may be long and the inner task may take
// any time for each member, so the list is made under the request's limits,
// its items timed.
template <typename Kind, typename Positions>
std::string joined_values(const Eval_Task& inner, const Element_With_Context<Kind>& data,
                          const std::string* key, const Value_Watch& watch,
                          Positions positions) {
  // Started before the first visit, so every inner eval in this pass sees the same new number,
  // even when the element has no members.
  start_member_walk();
  // The list checks each added value against the request's limits through the watch.
  Growing_List result(watch);
  // Both callers visit positions in ascending order, so the joined values follow member order.
  positions([&](unsigned int pos) { result.add_made(inner.eval(pos, data, key)); });
  return result.take();
}

class Per_Member_Eval_Task : public Eval_Task {
 public:
  // The watch is held by reference and must outlive the task.
  Per_Member_Eval_Task(std::unique_ptr<Eval_Task> inner, const Value_Watch& watch)
      : inner_(std::move(inner)), watch_(watch) {}

  using Eval_Task::eval;
  // Without an element there are no members to walk.
  std::string eval(const std::string*) const override { return ""; }
#define TESSEL_MEMBER_WALK(Kind)                                                         \
  std::string eval(const Element_With_Context<Kind>& data, const std::string* key)      \
      const override {                                                                   \
    const std::size_t size = member_list_size(data.element);                            \
    return joined_values(*inner_, data, key, watch_, [&](auto visit) {                   \
      for (std::size_t pos = 0; pos < size; ++pos)                                       \
        visit(static_cast<unsigned int>(pos));                                           \
    });                                                                                  \
  }
  // Expands one walk per member kind, visiting positions 0 to size − 1; a null element has size 0
  // and gives no visits.
  TESSEL_EACH_MEMBER_KIND(TESSEL_MEMBER_WALK)
#undef TESSEL_MEMBER_WALK

 private:
  std::unique_ptr<Eval_Task> inner_;
  const Value_Watch& watch_;
};

// Inner vertices of a way: position 0 never; the last only where the way
// closes, since there it is a vertex between two segments.
class Per_Vertex_Eval_Task : public Eval_Task {
 public:
  Per_Vertex_Eval_Task(std::unique_ptr<Eval_Task> inner, const Value_Watch& watch)
      : inner_(std::move(inner)), watch_(watch) {}

  using Eval_Task::eval;
  std::string eval(const std::string*) const override { return ""; }
// A way needs at least three nodes to have an inner vertex. last is size − 1 when the way closes
// and size − 2 otherwise. An open way of four nodes visits 1 and 2; a closed one [a, b, c, a]
// visits 1, 2 and 3, where its last position stands for the closing vertex. The three-node check
// also keeps last from falling below 1.
#define TESSEL_VERTEX_WALK(Kind)                                                         \
  std::string eval(const Element_With_Context<Kind>& data, const std::string* key)      \
      const override {                                                                   \
    if (!data.element || data.element->nds.size() < 3)                                  \
      return "";                                                                         \
    const std::vector<Uint64>& nds = data.element->nds;                                  \
    const std::size_t last = nds.front() == nds.back() ? nds.size() - 1 : nds.size() - 2;\
    return joined_values(*inner_, data, key, watch_, [&](auto visit) {                   \
      for (std::size_t pos = 1; pos <= last; ++pos)                                      \
        visit(static_cast<unsigned int>(pos));                                           \
    });                                                                                  \
  }
  // Only ways have vertices; relations and other kinds fall to the base overloads.
  TESSEL_VERTEX_WALK(Way_Skeleton)
  TESSEL_VERTEX_WALK(Attic<Way_Skeleton>)
#undef TESSEL_VERTEX_WALK

 private:
  std::unique_ptr<Eval_Task> inner_;
  const Value_Watch& watch_;
};

// The argument is built in the member context, where pos() and the other
// member functions are accepted.
template <typename T>
class Per_Member_Aggregator_Maker : public Statement::Evaluator_Maker {
 public:
  Per_Member_Aggregator_Maker() {
    // Registers under per_member or per_vertex, so the factory finds this maker by function name.
    Statement::maker_by_func_name()[T::function_name].push_back(this);
  }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context context,
                              Statement::Factory& factory, Parsed_Query& settings,
                              Error_Output* error_output) override {
    // Each failed check has already reported its error, and nullptr tells the caller that this
    // call was not built.
    if (!tree_it.assert_is_function(error_output) ||
        !tree_it.assert_has_input_set(error_output, false) ||
        !tree_it.assert_has_arguments(error_output, true) ||
        !assert_element_in_context(error_output, tree_it, context))
      return nullptr;
    auto* result = new T(tree_it.line(), Statement::Attributes(), settings);
    // The argument is parsed in member context and must return a string. If it fails, the error is
    // reported but the evaluator is still returned without an expression, and get_string_task then
    // makes no task.
    if (Statement* argument =
            factory.create_evaluator(tree_it.rhs(), Statement::member_eval,
                                     Statement::Single_Return_Type_Checker(Statement::string)))
      result->add_statement(argument, "");
    else if (error_output)
      error_output->add_parse_error(std::string(T::function_name) + "(...) needs an argument",
                                    tree_it.line());
    return result;
  }
};

// Each aggregator is registered with its own instance of the maker template.
const Evaluator_Registration<Evaluator_Per_Member, Per_Member_Aggregator_Maker<Evaluator_Per_Member>>
    per_member_fn;
const Evaluator_Registration<Evaluator_Per_Vertex, Per_Member_Aggregator_Maker<Evaluator_Per_Vertex>>
    per_vertex_fn;

}  // namespace

// Pre-increment, so the first walk on a thread is 1 and the value returned is the new walk's
// number.
uint64_t start_member_walk() { return ++member_walk; }
// Reads the number without starting a walk; it stays 0 on a thread that has started none.
uint64_t current_member_walk() { return member_walk; }

void Per_Member_Aggregator::add_statement(Statement* statement, std::string) {
  // Keeps the one argument in expression_; a second one is refused with the given message.
  take_single_operand(*this, statement, expression_,
                      " must have exactly one evaluator substatements.");
}

Requested_Context Per_Member_Aggregator::request_context() const {
  // The argument's needs plus the skeleton, since the member lists are read from it.
  Requested_Context result = expression_ ? expression_->request_context() : Requested_Context();
  result.add_usage(Set_Usage::SKELETON);
  return result;
}

std::string Per_Member_Aggregator::dump_xml_as(const std::string& indent,
                                               const std::string& element) const {
  // The argument is nested two spaces deeper inside the element's tags.
  return indent + "<" + element + ">\n" + (expression_ ? expression_->dump_xml(indent + "  ") : "") +
         indent + "</" + element + ">\n";
}

std::string Per_Member_Aggregator::dump_compact_as(const std::string& function) const {
  return function + "(" + (expression_ ? expression_->dump_compact_ql("") : "") + ")";
}

std::unique_ptr<Eval_Task> Evaluator_Per_Member::get_string_task(Prepare_Task_Context& context,
                                                                 const std::string* key) {
  // Without an argument, or without a task for it, there is nothing to walk and no task is made.
  auto inner = member_expression() ? member_expression()->get_string_task(context, key) : nullptr;
  if (!inner)
    return nullptr;
  // The task borrows the context's watch by reference.
  return std::make_unique<Per_Member_Eval_Task>(std::move(inner), context.value_watch());
}

std::unique_ptr<Eval_Task> Evaluator_Per_Vertex::get_string_task(Prepare_Task_Context& context,
                                                                 const std::string* key) {
  auto inner = member_expression() ? member_expression()->get_string_task(context, key) : nullptr;
  if (!inner)
    return nullptr;
  // Same as per_member, but the walk visits only inner vertices of ways.
  return std::make_unique<Per_Vertex_Eval_Task>(std::move(inner), context.value_watch());
}
