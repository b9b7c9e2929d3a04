#include "query/sets/for_statement.h"

#include <map>
#include <memory>
#include <vector>

#include "elements/set.h"
#include "query/evaluator.h"
#include "query/value_watch.h"
#include "query/resource_manager.h"
#include "query/sets/expression_child.h"
#include "query/set_walk.h"
#include "query/statement_factory.h"

namespace {

Generic_Statement_Maker<For_Statement> for_maker("for");

// A group's elements and what the memory estimate counted for them while
// the group map held them.
struct Group {
  Set elements;
  uint64_t counted_bytes = 0;
};

// Group values in plain byte order (std::string compares as unsigned
// bytes), so the empty value comes first and "10" before "9".
using Groups = std::map<std::string, Group>;

// A new group: its value and the tree node with an empty set.
constexpr uint64_t group_bytes = sizeof(Groups::value_type) + 4 * sizeof(void*);

// Finding a value's group compares it with about one value per level of
// the tree, each comparison as long as the common beginning.
uint64_t lookup_work(const std::string& value, std::size_t groups) {
  const uint64_t levels = 64 - __builtin_clzll(uint64_t(groups) | 1);
  return value.size() * levels;
}

// Appends a copy of the element to the group of the value.
template <typename Index, typename Element>
void add_to_group(std::string&& value, const Index& index, const Element& element,
                  std::map<Index, std::vector<Element>> Set::*kind, Groups& groups,
                  Paced_Work& pacer) {
  const uint64_t work = lookup_work(value, groups.size());
  const auto [found, added] = groups.try_emplace(std::move(value));
  Group& group = found->second;
  (group.elements.*kind)[index].push_back(element);
  const uint64_t element_bytes = eval_element(element);
  group.counted_bytes += element_bytes;
  // What is kept was copied, so it is work as well.
  const uint64_t kept = element_bytes + (added ? found->first.size() + group_bytes : 0);
  pacer.keep(kept);
  pacer.done_timed(work + kept);
}

// Appends a copy of each element of one map of the loop set to the group
// of each value the task gives for it: one value for a text task, any
// number (none included) for a list task.
template <typename Index, typename Element>
void group_elements(const std::map<Index, std::vector<Element>>& elements,
                    std::map<Index, std::vector<Element>> Set::*kind,
                    const Set_With_Context& context, const Eval_Task* text_task,
                    const Eval_Container_Task* list_task, Groups& groups, Paced_Work& pacer) {
  for (const auto& [index, list] : elements) {
    for (const Element& element : list) {
      const Element_With_Context<Element> data = context.get_context(index, element);
      if (text_task) {
        add_to_group(text_task->eval(data, nullptr), index, element, kind, groups, pacer);
      } else {
        for (std::string& value : list_task->eval(data, nullptr))
          add_to_group(std::move(value), index, element, kind, groups, pacer);
      }
    }
  }
}

}  // namespace

For_Statement::For_Statement(int line_number, const Attributes& attributes, Parsed_Query&)
    : Statement(line_number) {
  Attributes allowed = {{"from", "_"}, {"into", "_"}};
  eval_attributes_array(get_name(), allowed, attributes);
  input = allowed["from"];
  output = allowed["into"];
}

void For_Statement::add_statement(Statement* statement, std::string text) {
  assure_no_text(text, get_name());
  if (!evaluator) {
    evaluator = expression_child(*this, statement, For_Stmt_Return_Type_Checker());
    if (!evaluator)
      add_static_error("A For statement must have an Evaluator as first sub-statement.");
    return;
  }
  if (accept_in_block(*this, statement)) body.push_back(statement);
}

void For_Statement::execute(Resource_Manager& rman) {
  if (!evaluator) return;

  // Prepared from the input before the output is taken out, since both may
  // be the same set. The taken content keeps its elements where they were,
  // so what was prepared for them stays valid.
  Requested_Context requested;
  requested.add(evaluator->request_context());
  requested.bind(input);
  Prepare_Task_Context task_context(requested, *this, rman);
  const Set_With_Context* set_context = task_context.get_set(input);

  Set taken;
  rman.swap_set(output, taken);
  rman.push_stack_frame();
  // An input that no frame holds forms no group: the output's earlier
  // content is not a stand-in for it.
  const Set* loop_set = input == output ? &taken : rman.get_set(input);

  // Declared before the groups, so that it counts them until they are freed.
  Paced_Work pacer(task_context.value_watch());
  Groups groups;
  {
    std::unique_ptr<Eval_Task> text_task;
    std::unique_ptr<Eval_Container_Task> list_task;
    if (evaluator->return_type() == string)
      text_task = evaluator->get_string_task(task_context, nullptr);
    else
      list_task = evaluator->get_container_task(task_context, nullptr);
    // Without a task (an expression of no usable kind) no element has a value.
    if (loop_set && set_context && (text_task || list_task))
      visit_in_loop_order(*loop_set, [&](const auto& elements, auto kind) {
        group_elements(elements, kind, *set_context, text_task.get(), list_task.get(), groups,
                       pacer);
      });
  }

  // What the pacer keeps: the values and the groups' elements.
  uint64_t held = 0;
  for (const auto& [value, group] : groups)
    held += value.size() + group_bytes + group.counted_bytes;
  for (auto& [value, group] : groups) {
    rman.count_loop();
    // The group's elements move to the loop's frame, whose sets are counted;
    // what the frame held before is of no further use.
    held -= group.counted_bytes;
    pacer.keep_in_all(held);
    rman.swap_set(output, group.elements);
    group.elements.clear();
    rman.set_value(output, "val", value);
    // Sorting the group is work by its elements; a large group is so much
    // work that the next check, which no longer counts it, comes now.
    pacer.done(1, value.size() + group.counted_bytes);
    execute_all(body, rman);
  }
  rman.move_all_inward_except(output);
  rman.pop_stack_frame();
  rman.health_check(*this, 0, 0);
}

std::string For_Statement::dump_xml(const std::string& indent) const {
  return indent + "<for" + xml_name_attribute("from", input) + xml_name_attribute("into", output) +
         ">\n" + (evaluator ? evaluator->dump_xml(indent + "  ") : "") +
         dump_body_xml(body, indent) + indent + "</for>\n";
}

std::string For_Statement::head_ql(const std::string& indent) const {
  return indent + "for" + loop_names_ql(input, output) + "(";
}

std::string For_Statement::dump_compact_ql(const std::string& indent) const {
  return head_ql(indent) + (evaluator ? evaluator->dump_compact_ql(indent) : "") + "){" +
         dump_body_compact(body, indent) + "}";
}

std::string For_Statement::dump_pretty_ql(const std::string& indent) const {
  return head_ql(indent) + (evaluator ? evaluator->dump_pretty_ql(indent) : "") + "){" +
         dump_body_pretty(body, indent, "}");
}
