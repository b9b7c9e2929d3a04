/*
 * Declares the evaluators of per_member and per_vertex. A shared base holds the single argument
 * and reports its context needs. A CRTP layer takes the XML element name and the function name
 * from the concrete class for naming and dumping. Each concrete class adds only its own
 * get_string_task.
 */
#ifndef TESSEL_QUERY_ELEMENT_FUNCTIONS_PER_MEMBER_H
#define TESSEL_QUERY_ELEMENT_FUNCTIONS_PER_MEMBER_H

// per_member(e) and per_vertex(e): the expression's value for every member
// of a way or relation, or for every inner vertex of a way, joined with
// ";".

#include <string>

#include "query/evaluator.h"

// Holds at most one argument expression, set through add_statement.
class Per_Member_Aggregator : public Evaluator {
 public:
  explicit Per_Member_Aggregator(int line_number) : Evaluator(line_number) {}

  void add_statement(Statement* statement, std::string text) override;
  Requested_Context request_context() const override;
  Eval_Return_Type return_type() const override { return string; }

  // Null until add_statement has supplied an argument.
  Evaluator* member_expression() const { return expression_; }

 protected:
  std::string dump_xml_as(const std::string& indent, const std::string& element) const;
  std::string dump_compact_as(const std::string& function) const;

 private:
  Evaluator* expression_ = nullptr;
};

// T must provide the static element_name and function_name.
template <typename T>
class Per_Member_Aggregator_Syntax : public Per_Member_Aggregator {
 public:
  Per_Member_Aggregator_Syntax(int line_number, const Statement::Attributes& attributes,
                               Parsed_Query&)
      : Per_Member_Aggregator(line_number) {
    Statement::Attributes allowed;
    // The allowed list is empty, so the element takes no attributes of its own.
    eval_attributes_array(T::element_name, allowed, attributes);
  }
  std::string get_name() const override { return T::element_name; }
  std::string dump_xml(const std::string& indent) const override {
    return dump_xml_as(indent, T::element_name);
  }
  std::string dump_compact_ql(const std::string&) const override {
    // Dumps as the function call, with the argument's compact form inside the parentheses.
    return dump_compact_as(T::function_name);
  }
};

class Evaluator_Per_Member : public Per_Member_Aggregator_Syntax<Evaluator_Per_Member> {
 public:
  static constexpr const char* element_name = "eval-per-member";
  static constexpr const char* function_name = "per_member";
  using Per_Member_Aggregator_Syntax::Per_Member_Aggregator_Syntax;
  // Returns null when there is no argument to evaluate.
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context& context,
                                             const std::string* key) override;
};

class Evaluator_Per_Vertex : public Per_Member_Aggregator_Syntax<Evaluator_Per_Vertex> {
 public:
  static constexpr const char* element_name = "eval-per-vertex";
  static constexpr const char* function_name = "per_vertex";
  using Per_Member_Aggregator_Syntax::Per_Member_Aggregator_Syntax;
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context& context,
                                             const std::string* key) override;
};

#endif
