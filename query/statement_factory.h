#ifndef TESSEL_QUERY_STATEMENT_FACTORY_H
#define TESSEL_QUERY_STATEMENT_FACTORY_H

#include <memory>
#include <string>
#include <vector>

#include "query/statement.h"

// Turns element names, query clauses and expression nodes into statements
// through the registries, and owns everything it hands out.
class Statement::Factory {
 public:
  explicit Factory(Parsed_Query& global_settings);
  ~Factory();
  Factory(const Factory&) = delete;
  Factory& operator=(const Factory&) = delete;

  Statement* create_statement(const std::string& element, int line_number,
                              const Attributes& attributes);
  Statement* create_criterion(const Token_Node_Ptr& tree_it, const std::string& type,
                              bool& can_standalone, const std::string& into);
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, QL_Context tree_context,
                              const Return_Type_Checker& checker);

  // Hands an object made elsewhere to the factory for its lifetime.
  Statement* adopt(std::unique_ptr<Statement> statement);

  Parsed_Query& global_settings() { return global_settings_; }

 private:
  std::vector<std::unique_ptr<Statement>> created_;
  Error_Output* error_output_;
  Parsed_Query& global_settings_;
};

// Null when no maker accepted the node (`accepted` false) or the one that did
// made something the checker refuses (`accepted` true, already reported).
Statement* stmt_from_tree_node(const Token_Node_Ptr& tree_it, Statement::QL_Context tree_context,
                               const Statement::Return_Type_Checker& checker,
                               const std::vector<Statement::Evaluator_Maker*>& makers,
                               Statement::Factory& stmt_factory, Parsed_Query& global_settings,
                               Error_Output* error_output, bool* accepted = nullptr);

// Attribute array of the XML parser (name, value, ..., null) into a map; a
// name given twice keeps the later value.
Statement::Attributes convert_c_pairs(const char** attributes);

// Registers a statement or evaluator class under its element name.
template <typename T>
class Generic_Statement_Maker : public Statement::Statement_Maker {
 public:
  explicit Generic_Statement_Maker(const std::string& name) {
    Statement::maker_by_name().add(name, this, class_name<T>());
  }

  Statement* create_statement(int line_number, const Statement::Attributes& attributes,
                              Parsed_Query& global_settings) override {
    return new T(line_number, attributes, global_settings);
  }
};

#endif
