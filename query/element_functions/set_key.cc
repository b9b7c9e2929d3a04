/*
 * Implements set.key. The maker turns a "." between two plain names into attributes, and the
 * constructor checks them. get_string_task looks up the value the named set carries under the key
 * and wraps it in a constant task. The lookup happens at prepare time, so every element evaluated
 * by that task gets the same value.
 */
#include "query/element_functions/set_key.h"

#include "query/escaping.h"
#include "query/evaluators/const_eval_task.h"
#include "query/evaluators/operator_maker.h"
#include "query/statement_factory.h"
#include "query/token_tree.h"

namespace {

// "set.key" where a value is computed; other "." shapes belong to others.
class Set_Key_Maker : public Statement::Evaluator_Maker {
 public:
  Set_Key_Maker() { Statement::maker_by_token()["."].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context context,
                              Statement::Factory&, Parsed_Query& settings,
                              Error_Output*) override {
    // Only where a single value is evaluated: once, per element or per member.
    if (context != Statement::once && context != Statement::elem_eval &&
        context != Statement::member_eval)
      return nullptr;
    // Both operands must be present and have nonempty tokens.
    if (!tree_it->lhs || !tree_it->rhs || tree_it.lhs()->token.empty() ||
        tree_it.rhs()->token.empty())
      return nullptr;
    Statement::Attributes attributes{{"from", tree_it.lhs()->token},
                                     {"key", tree_it.rhs()->token}};
    return new Evaluator_Set_Key(tree_it.line(), attributes, settings);
  }
};

const Evaluator_Registration<Evaluator_Set_Key, Set_Key_Maker> set_key_fn;

}  // namespace

Evaluator_Set_Key::Evaluator_Set_Key(int line_number, const Statement::Attributes& attributes,
                                     Parsed_Query&)
    : Evaluator(line_number) {
  // Without a from attribute, the set named "_" is read.
  Statement::Attributes allowed{{"from", "_"}, {"key", ""}};
  eval_attributes_array(element_name, allowed, attributes);
  input_ = allowed["from"];
  key_ = allowed["key"];
  // An empty key is a static error.
  if (key_.empty())
    add_static_error("\"eval-set-key\" needs a nonempty key in attribute \"key\" to evaluate.");
}

std::string Evaluator_Set_Key::dump_xml(const std::string& indent) const {
  return indent + "<eval-set-key from=\"" + xml_escaper(input_) + "\" key=\"" + xml_escaper(key_) + "\"/>\n";
}

Requested_Context Evaluator_Set_Key::request_context() const {
  Requested_Context result;
  // Asks that the input set come with its key values.
  result.add_usage(input_, Set_Usage::SET_KEY_VALUES);
  return result;
}

std::unique_ptr<Eval_Task> Evaluator_Set_Key::get_string_task(Prepare_Task_Context& context,
                                                              const std::string*) {
  std::string value;
  const Set_With_Context* set = context.get_set(input_);
  // A missing set, a set without key values, or a key not found all leave value unset, and the
  // task returns it as is.
  if (set && set->key_values) {
    auto it = set->key_values->find(key_);
    if (it != set->key_values->end())
      value = it->second;
  }
  return std::make_unique<Const_Eval_Task>(value);
}
