/*
 * Implements count(type) and set.count(type): the number of elements of one type in a named set,
 * with their attic versions, returned as a constant text task. It is registered both as the XML
 * element "eval-set-count" and as the compact function "count". Each type word is parsed into an
 * Objects value, which is also its index into keywords for printing.
 */
#include "query/aggregators/set_count.h"

#include "query/error_output.h"
#include "query/escaping.h"
#include "query/evaluators/const_eval_task.h"
#include "query/statement_factory.h"
#include "query/token_tree.h"

namespace {

// Each word's position must equal its Objects value, because both parsing and printing index this
// array by that value.
const char* const keywords[] = {"nothing", "nodes", "ways", "relations", "deriveds",
                                "nwr",     "nw",    "wr",   "nr"};

template <typename Map>
uint64_t elements_in(const Map& map) {
  uint64_t total = 0;
  for (const auto& entry : map)
    total += entry.second.size();
  return total;
}

// The total is 64 bits wide: a count never wraps around.
uint64_t count_of(const Set& set, Evaluator_Set_Count::Objects objects) {
  // Current and attic elements are counted together.
  const uint64_t nodes = elements_in(set.nodes) + elements_in(set.attic_nodes);
  const uint64_t ways = elements_in(set.ways) + elements_in(set.attic_ways);
  const uint64_t relations = elements_in(set.relations) + elements_in(set.attic_relations);
  switch (objects) {
    case Evaluator_Set_Count::nodes: return nodes;
    case Evaluator_Set_Count::ways: return ways;
    case Evaluator_Set_Count::relations: return relations;
    // deriveds counts areas together with derived elements.
    case Evaluator_Set_Count::deriveds: return elements_in(set.areas) + elements_in(set.deriveds);
    case Evaluator_Set_Count::nwr: return nodes + ways + relations;
    case Evaluator_Set_Count::nw: return nodes + ways;
    case Evaluator_Set_Count::wr: return ways + relations;
    case Evaluator_Set_Count::nr: return nodes + relations;
    // nothing, or any value outside the enum, counts 0.
    default: return 0;
  }
}

class Count_Maker : public Statement::Evaluator_Maker {
 public:
  Count_Maker() { Statement::maker_by_func_name()["count"].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context,
                              Statement::Factory&, Parsed_Query& global_settings,
                              Error_Output* error_output) override {
    // Only the form "count(word)" with an argument goes on; otherwise both checks report their own
    // errors.
    if (!tree_it.assert_is_function(error_output) ||
        !tree_it.assert_has_arguments(error_output, true))
      return nullptr;
    const bool dotted = tree_it->token == ".";
    const Token_Node_Ptr call = dotted ? tree_it.rhs() : tree_it;
    const std::string input = dotted ? tree_it.lhs()->token : "_";
    // The argument is taken as a bare word: in "a.count(ways)" it is "ways".
    const std::string type = call.rhs()->token;
    Evaluator_Set_Count::Objects objects;
    if (!Evaluator_Set_Count::try_parse_object_type(type, objects)) {
      if (error_output)
        error_output->add_parse_error(
            "\"count\" accepts only one of \"nodes\", \"ways\", \"relations\", \"deriveds\", "
            "\"nwr\", \"nw\", \"wr\", or \"nr\" as type argument.",
            tree_it.line());
      return nullptr;
    }
    return new Evaluator_Set_Count(tree_it.line(), {{"from", input}, {"type", type}},
                                   global_settings);
  }
};

struct Count_Registration {
  Generic_Statement_Maker<Evaluator_Set_Count> xml{"eval-set-count"};
  Count_Maker compact;
};
const Count_Registration count_fn;

}  // namespace

Evaluator_Set_Count::Evaluator_Set_Count(int line_number,
                                         const Statement::Attributes& attributes, Parsed_Query&)
    : Evaluator(line_number) {
  Statement::Attributes allowed = {{"from", "_"}, {"type", ""}};
  eval_attributes_array(get_name(), allowed, attributes);
  input_ = allowed["from"];
  if (!try_parse_object_type(allowed["type"], objects_))
    add_static_error(
        "For the attribute \"type\" of the element \"eval-set-count\" the only allowed values "
        "are \"nodes\", \"ways\", \"relations\", \"deriveds\", \"nwr\", \"nw\", \"wr\", or "
        "\"nr\" strings.");
}

bool Evaluator_Set_Count::try_parse_object_type(const std::string& text, Objects& objects) {
  // The loop starts at nodes, so "nothing" is never accepted as a type word.
  for (int i = nodes; i <= nr; ++i) {
    if (text == keywords[i]) {
      objects = static_cast<Objects>(i);
      return true;
    }
  }
  return false;
}

std::string Evaluator_Set_Count::to_string(Objects objects) {
  // Values outside nodes to nr print as "nothing".
  return objects >= nodes && objects <= nr ? keywords[objects] : "nothing";
}

std::string Evaluator_Set_Count::dump_xml(const std::string& indent) const {
  return indent + "<eval-set-count from=\"" + xml_escaper(input_) + "\" type=\"" +
         to_string(objects_) + "\"/>\n";
}

std::string Evaluator_Set_Count::dump_compact_ql(const std::string&) const {
  // For example, input "_" with ways prints "count(ways)", and input "a" prints "a.count(ways)".
  return (input_ == "_" ? "" : input_ + ".") + "count(" + to_string(objects_) + ")";
}

Requested_Context Evaluator_Set_Count::request_context() const {
  Requested_Context result;
  // Counting needs only the set's skeleton, and with nothing no set is requested at all.
  if (objects_ != nothing)
    result.add_usage(input_, Set_Usage::SKELETON);
  return result;
}

std::unique_ptr<Eval_Task> Evaluator_Set_Count::get_string_task(Prepare_Task_Context& context,
                                                                const std::string*) {
  const Set_With_Context* prepared = context.get_set(input_);
  // A missing or null set counts as "0", whereas an aggregator over a missing set gives no task.
  const uint64_t total = prepared && prepared->set ? count_of(*prepared->set, objects_) : 0;
  return std::make_unique<Const_Eval_Task>(std::to_string(total));
}
