#ifndef TESSEL_QUERY_AGGREGATORS_SET_AGGREGATOR_H
#define TESSEL_QUERY_AGGREGATORS_SET_AGGREGATOR_H

// An expression that folds a whole named set into one value: it evaluates
// its argument for every element of the set once, when its task is made,
// and hands out a task that gives that one value everywhere.

#include <memory>
#include <string>

#include "query/evaluator.h"
#include "query/statement_factory.h"
#include "query/token_tree.h"

class Parsed_Query;

class Evaluator_Aggregator : public Evaluator {
 public:
  Evaluator_Aggregator(int line_number, const Statement::Attributes& attributes,
                       const std::string& element_name);

  void add_statement(Statement* statement, std::string text) override;
  Requested_Context request_context() const override;
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context& context,
                                             const std::string* key) override;
  std::unique_ptr<Eval_Geometry_Task> get_geometry_task(Prepare_Task_Context& context) override;

  // The folding state of this aggregator for text or geometry values; null
  // when it folds the other kind.
  virtual std::unique_ptr<Value_Aggregator> get_aggregator() const { return nullptr; }
  virtual std::unique_ptr<Geometry_Aggregator> get_geometry_aggregator() const {
    return nullptr;
  }

  const std::string& input() const { return input_; }
  Evaluator* argument() const { return argument_; }

 protected:
  std::string dump_xml_as(const std::string& indent, const std::string& element_name) const;
  std::string dump_ql_as(const std::string& function_name) const;

 private:
  std::string input_;
  Evaluator* argument_ = nullptr;
};

// Names, result kind and printed forms of an aggregator class T, which
// declares `element_name`, `function_name` and `result_kind`.
template <typename T>
class Evaluator_Aggregator_Syntax : public Evaluator_Aggregator {
 public:
  Evaluator_Aggregator_Syntax(int line_number, const Statement::Attributes& attributes,
                              Parsed_Query&)
      : Evaluator_Aggregator(line_number, attributes, T::element_name) {}
  std::string get_name() const override { return T::element_name; }
  Eval_Return_Type return_type() const override { return T::result_kind; }
  std::string dump_xml(const std::string& indent) const override {
    return dump_xml_as(indent, T::element_name);
  }
  std::string dump_compact_ql(const std::string&) const override {
    return dump_ql_as(T::function_name);
  }
};

// Builds an aggregator from "fn(expr)" or "set.fn(expr)"; the argument is
// evaluated per element of the set, so element functions are allowed in it.
Statement* build_aggregator(const Token_Node_Ptr& tree_it, const std::string& function_name,
                            Statement::Eval_Return_Type argument_kind,
                            Statement::Factory& factory, Error_Output* error_output,
                            Statement* (*create)(int line, const Statement::Attributes&,
                                                 Parsed_Query&),
                            Parsed_Query& global_settings);

template <typename T>
class Aggregator_Evaluator_Maker : public Statement::Evaluator_Maker {
 public:
  Aggregator_Evaluator_Maker() {
    Statement::maker_by_func_name()[T::function_name].push_back(this);
  }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context,
                              Statement::Factory& factory, Parsed_Query& global_settings,
                              Error_Output* error_output) override {
    return build_aggregator(
        tree_it, T::function_name, T::result_kind, factory, error_output,
        [](int line, const Statement::Attributes& attributes, Parsed_Query& settings)
            -> Statement* { return new T(line, attributes, settings); },
        global_settings);
  }
};

template <typename T>
struct Aggregator_Registration {
  Aggregator_Registration() : xml(T::element_name) {}
  Generic_Statement_Maker<T> xml;
  Aggregator_Evaluator_Maker<T> compact;
};

#endif
