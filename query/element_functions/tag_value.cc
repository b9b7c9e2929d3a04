/*
 * Implements the tag functions t[key], is_tag(key), the generic "::" value and keys(). The makers
 * parse each syntax into an evaluator. Each evaluator states that it needs tags and builds a task
 * that reads the current element's tag list through find_value, exists_value or all_keys. Values
 * copied out of the tags go through the request's value watch, since a tag value may be large.
 */
#include "query/element_functions/tag_value.h"

#include <algorithm>

#include "language/ql_literal.h"
#include "language/token_helpers.h"
#include "query/element_functions/element_task.h"
#include "query/escaping.h"

namespace {

// Returned by reference from find_value when no tag matches, so it lives for the whole program.
const std::string no_value;

// Shared by the evaluators that read only tags.
Requested_Context tags_request() {
  Requested_Context result;
  result.add_usage(Set_Usage::TAGS);
  return result;
}

class Value_Eval_Task : public Element_Eval_Task<Value_Eval_Task> {
 public:
  static constexpr const char* without_element = "";
  // The watch is held by reference, so the context's watch must outlive the task.
  Value_Eval_Task(std::unique_ptr<Eval_Task> key, const Value_Watch& watch)
      : key_(std::move(key)), watch_(watch) {}

  // A derived element's value may be gigabytes long: its copy is checked.
  template <typename Kind>
  std::string value(const Element_With_Context<Kind>& data, const std::string* key) const {
    // The key is evaluated anew for every element with that element's data, so the key may depend
    // on the element.
    return watch_.copied(find_value(data.tags, key_ ? key_->eval(data, key) : std::string()));
  }

 private:
  std::unique_ptr<Eval_Task> key_;
  const Value_Watch& watch_;
};

class Is_Tag_Eval_Task : public Element_Eval_Task<Is_Tag_Eval_Task> {
 public:
  static constexpr const char* without_element = "";
  // The key is fixed at parse time.
  explicit Is_Tag_Eval_Task(std::string key) : key_(std::move(key)) {}

  template <typename Kind>
  std::string value(const Element_With_Context<Kind>& data, const std::string*) const {
    return exists_value(data.tags, key_);
  }

 private:
  std::string key_;
};

class Generic_Eval_Task : public Element_Eval_Task<Generic_Eval_Task> {
 public:
  static constexpr const char* without_element = "";
  explicit Generic_Eval_Task(const Value_Watch& watch) : watch_(watch) {}

  template <typename Kind>
  std::string value(const Element_With_Context<Kind>& data, const std::string* key) const {
    // The key is the one the caller passes down; a null key gives no lookup and an empty result.
    return key ? watch_.copied(find_value(data.tags, *key)) : std::string();
  }

 private:
  const Value_Watch& watch_;
};

class All_Keys_Eval_Task : public Eval_Container_Task {
 public:
  // Without an element there are no keys.
  std::vector<std::string> eval(const std::string*) const override { return {}; }
#define TESSEL_ELEMENT_EVAL(Kind)                                               \
  std::vector<std::string> eval(const Element_With_Context<Kind>& data,        \
                                const std::string*) const override {           \
    return all_keys(data.tags);                                                \
  }
  // For every element kind, the keys come sorted and without repeats.
  TESSEL_EACH_ELEMENT_KIND(TESSEL_ELEMENT_EVAL)
#undef TESSEL_ELEMENT_EVAL
};

// t[ expression ]: the name on the left must be exactly "t".
class Value_Maker : public Statement::Evaluator_Maker {
 public:
  Value_Maker() { Statement::maker_by_token()["["].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context context,
                              Statement::Factory& factory, Parsed_Query& settings,
                              Error_Output* error_output) override {
    if (!assert_element_in_context(error_output, tree_it, context))
      return nullptr;
    // Reports without returning, so each refusal below returns nullptr itself.
    auto report = [&](const std::string& message) {
      if (error_output)
        error_output->add_parse_error(message, tree_it.line());
    };
    const Token_Node_Ptr name = tree_it.lhs();
    // The left side must be the leaf "t"; t with operands, or any other name, is refused.
    if (!tree_it->lhs || name->lhs || name->rhs || name->token != "t") {
      report("Tag evaulation needs function name \"t\" before the left bracket");
      return nullptr;
    }
    if (!tree_it->rhs) {
      report("Operator \"[\" needs a tag key as argument");
      return nullptr;
    }
    auto* result = new Evaluator_Value(tree_it.line(), Statement::Attributes(), settings);
    // The key is built in the same context and must evaluate to a string. If that fails, the error
    // is reported but the evaluator is still returned without a key.
    if (Statement* key = factory.create_evaluator(
            tree_it.rhs(), context, Statement::Single_Return_Type_Checker(Statement::string)))
      result->add_statement(key, "");
    else
      report("t[...] needs an argument");
    return result;
  }
};

class Is_Tag_Maker : public Statement::Evaluator_Maker {
 public:
  Is_Tag_Maker() { Statement::maker_by_func_name()["is_tag"].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context context,
                              Statement::Factory&, Parsed_Query& settings,
                              Error_Output* error_output) override {
    if (!tree_it.assert_is_function(error_output) ||
        !tree_it.assert_has_input_set(error_output, false) ||
        !tree_it.assert_has_arguments(error_output, true) ||
        !assert_element_in_context(error_output, tree_it, context))
      return nullptr;
    const Token_Node_Ptr argument = tree_it.rhs();
    // Only a single literal is accepted, not an expression.
    if (argument->lhs || argument->rhs) {
      if (error_output)
        error_output->add_parse_error("is_tag(key) needs a simple string as argument",
                                      tree_it.line());
      return nullptr;
    }
    Statement::Attributes attributes;
    // Decoded from its quoted form into the plain key.
    attributes["k"] = decode_json(argument->token, error_output, 1);
    return new Evaluator_Is_Tag(tree_it.line(), attributes, settings);
  }
};

// "::" alone; in any other shape it is some other operator's business.
class Generic_Maker : public Statement::Evaluator_Maker {
 public:
  Generic_Maker() { Statement::maker_by_token()["::"].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context,
                              Statement::Factory&, Parsed_Query& settings,
                              Error_Output*) override {
    if (tree_it->lhs || tree_it->rhs)
      return nullptr;
    // Takes no attributes and no argument; the key arrives with each evaluation.
    return new Evaluator_Generic(tree_it.line(), Statement::Attributes(), settings);
  }
};

const Evaluator_Registration<Evaluator_Value, Value_Maker> value_fn;
const Evaluator_Registration<Evaluator_Is_Tag, Is_Tag_Maker> is_tag_fn;
// keys() is registered through the element-function registration, without a maker of its own.
const Element_Function_Registration<Evaluator_All_Keys> keys_fn;
const Evaluator_Registration<Evaluator_Generic, Generic_Maker> generic_fn;

}  // namespace

// A linear scan in which the first tag with the key wins. The returned reference points into the
// tag list or to no_value, so it stays valid only as long as the list does.
const std::string& find_value(const Tag_List* tags, const std::string& key) {
  if (tags)
    for (const auto& tag : *tags)
      if (tag.first == key)
        return tag.second;
  return no_value;
}

// Returns "1" as soon as any tag has the key, and "0" otherwise, including when there are no tags.
std::string exists_value(const Tag_List* tags, const std::string& key) {
  if (tags)
    for (const auto& tag : *tags)
      if (tag.first == key)
        return "1";
  return "0";
}

std::vector<std::string> all_keys(const Tag_List* tags) {
  std::vector<std::string> result;
  if (!tags)
    return result;
  for (const auto& tag : *tags)
    result.push_back(tag.first);
  // Sorted and deduplicated, so keys [b, a, b] give [a, b].
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

Evaluator_Value::Evaluator_Value(int line_number, const Statement::Attributes& attributes,
                                 Parsed_Query&)
    : Evaluator(line_number) {
  Statement::Attributes allowed;
  eval_attributes_array(element_name, allowed, attributes);
}

void Evaluator_Value::add_statement(Statement* statement, std::string) {
  // Keeps the one key expression; a second one is refused with this message.
  take_single_operand(*this, statement, key_, " must have exactly one evaluator substatement.");
}

std::string Evaluator_Value::dump_xml(const std::string& indent) const {
  return indent + "<eval-value>\n" + (key_ ? key_->dump_xml(indent + "  ") : "") + indent +
         "</eval-value>\n";
}

std::string Evaluator_Value::dump_compact_ql(const std::string&) const {
  // The key is written between the brackets in its own compact form.
  return "t[" + (key_ ? key_->dump_compact_ql("") : "") + "]";
}

Requested_Context Evaluator_Value::request_context() const {
  // The key's needs plus the tags.
  Requested_Context result = key_ ? key_->request_context() : Requested_Context();
  result.add_usage(Set_Usage::TAGS);
  return result;
}

std::unique_ptr<Eval_Task> Evaluator_Value::get_string_task(Prepare_Task_Context& context,
                                                            const std::string* key) {
  // The key task is null when no key was parsed; the value task allows for that.
  return std::make_unique<Value_Eval_Task>(key_ ? key_->get_string_task(context, key) : nullptr,
                                           context.value_watch());
}

Evaluator_Is_Tag::Evaluator_Is_Tag(int line_number, const Statement::Attributes& attributes,
                                   Parsed_Query&)
    : Evaluator(line_number) {
  Statement::Attributes allowed{{"k", ""}};
  eval_attributes_array(element_name, allowed, attributes);
  // k holds the key the maker decoded from the literal.
  key_ = allowed["k"];
}

std::string Evaluator_Is_Tag::dump_xml(const std::string& indent) const {
  return indent + "<eval-is-tag k=\"" + xml_escaper(key_) + "\"/>\n";
}

std::string Evaluator_Is_Tag::dump_compact_ql(const std::string&) const {
  // Re-quoted and escaped so the dump parses back as an is_tag call.
  return "is_tag(\"" + escape_ql_literal(key_) + "\")";
}

Requested_Context Evaluator_Is_Tag::request_context() const { return tags_request(); }

std::unique_ptr<Eval_Task> Evaluator_Is_Tag::get_string_task(Prepare_Task_Context&,
                                                             const std::string*) {
  // The task keeps its own copy of the key.
  return std::make_unique<Is_Tag_Eval_Task>(key_);
}

Requested_Context Evaluator_All_Keys::request_context() const { return tags_request(); }

std::unique_ptr<Eval_Container_Task> Evaluator_All_Keys::get_container_task(Prepare_Task_Context&,
                                                                            const std::string*) {
  // The task holds no state and needs nothing from the context.
  return std::make_unique<All_Keys_Eval_Task>();
}

Evaluator_Generic::Evaluator_Generic(int line_number, const Statement::Attributes& attributes,
                                     Parsed_Query&)
    : Evaluator(line_number) {
  Statement::Attributes allowed;
  eval_attributes_array(element_name, allowed, attributes);
}

Requested_Context Evaluator_Generic::request_context() const { return tags_request(); }

std::unique_ptr<Eval_Task> Evaluator_Generic::get_string_task(Prepare_Task_Context& context,
                                                              const std::string*) {
  // Only the watch is needed; the key arrives with each call.
  return std::make_unique<Generic_Eval_Task>(context.value_watch());
}
