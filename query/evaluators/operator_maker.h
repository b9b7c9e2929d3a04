#ifndef TESSEL_QUERY_EVALUATORS_OPERATOR_MAKER_H
#define TESSEL_QUERY_EVALUATORS_OPERATOR_MAKER_H

// How evaluator classes join the language: an XML element maker and a
// compact-language maker per class, made once at program start.

#include "query/statement_factory.h"
#include "query/token_tree.h"

// The compact-language maker of an operator class T under its token. It
// declines silently outside the contexts that evaluate values (make and
// convert items give "!" another meaning) and where T::fits refuses the
// node's shape, so that the makers under one token never compete.
template <typename T>
class Operator_Eval_Maker : public Statement::Evaluator_Maker {
 public:
  Operator_Eval_Maker() { Statement::maker_by_token()[T::token_text].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context context,
                              Statement::Factory& factory, Parsed_Query& global_settings,
                              Error_Output* error_output) override {
    if (context < Statement::once || context > Statement::member_eval)
      return nullptr;
    if (!T::fits(tree_it))
      return nullptr;
    T* result = new T(tree_it.line(), Statement::Attributes(), global_settings);
    T::add_substatements(result, T::token_text, tree_it, context, factory, error_output);
    return result;
  }
};

// Both notations of an evaluator class: the XML element, then the maker of
// the compact form.
template <typename T, typename Compact_Maker>
struct Evaluator_Registration {
  Evaluator_Registration() : xml(T::element_name) {}
  Generic_Statement_Maker<T> xml;
  Compact_Maker compact;
};

template <typename T>
using Operator_Registration = Evaluator_Registration<T, Operator_Eval_Maker<T>>;

#endif
