/*
 * Declares the evaluators behind the query's tag functions and three helpers that read a Tag_List
 * directly. Evaluator_All_Keys answers a container of texts, while the other three answer one
 * text. Evaluator_Value takes its key from another evaluator, while Evaluator_Is_Tag keeps its key
 * as fixed text and Evaluator_Generic keeps none. Each class reports its XML element name through
 * get_name, and return_type tells callers which kind of task to request.
 */
#ifndef TESSEL_QUERY_ELEMENT_FUNCTIONS_TAG_VALUE_H
#define TESSEL_QUERY_ELEMENT_FUNCTIONS_TAG_VALUE_H

// The tags of the element under evaluation: t[key] its value, is_tag(key)
// whether it is there, keys() all keys, and :: the value of the tag whose
// key the holder hands in.

#include <string>

#include "elements/tag_collection.h"
#include "query/element_functions/element_function.h"

// The value of the first tag with the key; empty without tags or tag.
const std::string& find_value(const Tag_List* tags, const std::string& key);
// "1" or "0".
std::string exists_value(const Tag_List* tags, const std::string& key);
// Sorted byte-wise, each key once.
std::vector<std::string> all_keys(const Tag_List* tags);

class Evaluator_Value : public Evaluator {
 public:
  static constexpr const char* element_name = "eval-value";

  Evaluator_Value(int line_number, const Statement::Attributes& attributes, Parsed_Query&);

  void add_statement(Statement* statement, std::string text) override;
  std::string get_name() const override { return element_name; }
  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string&) const override;
  Requested_Context request_context() const override;
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context& context,
                                             const std::string* key) override;
  Eval_Return_Type return_type() const override { return string; }

 private:
  // The operand whose text gives the key to look up; it stays null until set.
  Evaluator* key_ = nullptr;
};

class Evaluator_Is_Tag : public Evaluator {
 public:
  static constexpr const char* element_name = "eval-is-tag";

  Evaluator_Is_Tag(int line_number, const Statement::Attributes& attributes, Parsed_Query&);

  std::string get_name() const override { return element_name; }
  std::string dump_xml(const std::string& indent) const override;
  std::string dump_compact_ql(const std::string&) const override;
  Requested_Context request_context() const override;
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override;
  Eval_Return_Type return_type() const override { return string; }

 private:
  // The key is fixed when the evaluator is built, so the test needs no operand.
  std::string key_;
};

class Evaluator_All_Keys : public Element_Function_Syntax<Evaluator_All_Keys> {
 public:
  static constexpr const char* element_name = "eval-all-keys";
  static constexpr const char* function_name = "keys";
  using Element_Function_Syntax::Element_Function_Syntax;
  Requested_Context request_context() const override;
  // A list of keys has no single text, so callers must use get_container_task instead, as
  // return_type answers container.
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override {
    return nullptr;
  }
  std::unique_ptr<Eval_Container_Task> get_container_task(Prepare_Task_Context&,
                                                          const std::string*) override;
  Eval_Return_Type return_type() const override { return container; }
};

class Evaluator_Generic : public Evaluator {
 public:
  static constexpr const char* element_name = "eval-generic";

  Evaluator_Generic(int line_number, const Statement::Attributes& attributes, Parsed_Query&);

  std::string get_name() const override { return element_name; }
  std::string dump_xml(const std::string& indent) const override {
    return indent + "<eval-generic/>\n";
  }
  // Nothing follows the operator, matching the empty XML element above.
  std::string dump_compact_ql(const std::string&) const override { return "::"; }
  Requested_Context request_context() const override;
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override;
  Eval_Return_Type return_type() const override { return string; }
};

#endif
