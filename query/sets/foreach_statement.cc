#include "query/sets/foreach_statement.h"

#include <map>
#include <vector>

#include "elements/set.h"
#include "query/resource_manager.h"
#include "query/set_walk.h"
#include "query/statement_factory.h"
#include "query/value_watch.h"

namespace {

Generic_Statement_Maker<Foreach_Statement> foreach_maker("foreach");

// One pass per element of one map of the loop set, in index order and then
// in stored order.
template <typename Index, typename Element>
void loop_over_elements(const std::map<Index, std::vector<Element>>& elements,
                        std::map<Index, std::vector<Element>> Set::*kind, const Block_Body& body,
                        const std::string& output, Resource_Manager& rman, Paced_Work& pacer) {
  for (const auto& [index, list] : elements) {
    for (const Element& element : list) {
      rman.count_loop();
      Set single;
      (single.*kind)[index].push_back(element);
      rman.swap_set(output, single);
      // A body may be empty, and a derived element's copy as large as its
      // geometry.
      pacer.done(1, eval_element(element));
      execute_all(body, rman);
    }
  }
}

}  // namespace

Foreach_Statement::Foreach_Statement(int line_number, const Attributes& attributes,
                                     Parsed_Query&)
    : Statement(line_number) {
  Attributes allowed = {{"from", "_"}, {"into", "_"}};
  eval_attributes_array(get_name(), allowed, attributes);
  input = allowed["from"];
  output = allowed["into"];
}

void Foreach_Statement::add_statement(Statement* statement, std::string text) {
  assure_no_text(text, get_name());
  if (accept_in_block(*this, statement)) body.push_back(statement);
}

void Foreach_Statement::execute(Resource_Manager& rman) {
  Set taken;
  rman.swap_set(output, taken);
  rman.push_stack_frame();
  // An input that no frame holds runs no pass: the output's earlier content
  // is not a stand-in for it. The loop set lives in an enclosing frame (or
  // is the taken set), which the body cannot write to.
  const Set* loop_set = input == output ? &taken : rman.get_set(input);
  if (loop_set) {
    Paced_Work pacer(Value_Watch(rman, *this));
    visit_in_loop_order(*loop_set, [&](const auto& elements, auto kind) {
      loop_over_elements(elements, kind, body, output, rman, pacer);
    });
  }
  rman.move_all_inward_except(output);
  rman.pop_stack_frame();
  rman.health_check(*this, 0, 0);
}

std::string Foreach_Statement::dump_xml(const std::string& indent) const {
  return indent + "<foreach" + xml_name_attribute("from", input) +
         xml_name_attribute("into", output) + ">\n" + dump_body_xml(body, indent) + indent +
         "</foreach>\n";
}

std::string Foreach_Statement::head_ql(const std::string& indent) const {
  return indent + "foreach" + loop_names_ql(input, output) + "{";
}

std::string Foreach_Statement::dump_compact_ql(const std::string& indent) const {
  return head_ql(indent) + dump_body_compact(body, indent) + "}";
}

std::string Foreach_Statement::dump_pretty_ql(const std::string& indent) const {
  return head_ql(indent) + dump_body_pretty(body, indent, "}");
}
