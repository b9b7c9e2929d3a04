#ifndef TESSEL_TESTS_QUERY_EVALUATORS_EXPRESSION_CORE_H
#define TESSEL_TESTS_QUERY_EVALUATORS_EXPRESSION_CORE_H

// Builds a compact expression through the real front end and the factory,
// then evaluates it without an element or for a hand-made element, with
// whatever operand makers the binary links.

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "language/expression_tree.h"
#include "language/token_helpers.h"
#include "language/tokenizer.h"
#include "query/evaluator.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "query/evaluators/function_bases.h"
#include "query/evaluators/ternary_operator.h"
#include "storage/transaction.h"
#include "tests/query/recording_error_output.h"
#include "tests/storage/temp_dir.h"

namespace harness {

// A resource manager over an empty database folder: the evaluators here ask
// for no set, so the task context prepares nothing.
struct Empty_Runtime {
  Temp_Dir dir;
  Nonsynced_Transaction transaction{false, false, dir.dir(), ""};
  Resource_Manager rman{transaction, nullptr, nullptr, nullptr};
};

inline Resource_Manager& empty_runtime() {
  static Empty_Runtime runtime;
  return runtime.rman;
}

// One expression, built as a statement would build it; errors as
// "line: message".
class Expression {
 public:
  explicit Expression(const std::string& text,
                      Statement::QL_Context context = Statement::once,
                      const Statement::Return_Type_Checker& checker = Any_Return_Type_Checker()) {
    std::istringstream in(text);
    Tokenizer_Wrapper token(in);
    Token_Tree tree = build_token_tree(token, &errors, true);
    evaluator = dynamic_cast<Evaluator*>(
        factory.create_evaluator(Token_Node_Ptr(tree, tree.tree[0].rhs), context, checker));
  }

  std::vector<std::string> all_errors() const {
    std::vector<std::string> result = errors.parse_errors;
    result.insert(result.end(), errors.static_errors.begin(), errors.static_errors.end());
    return result;
  }

  std::unique_ptr<Eval_Task> string_task() {
    context.reset();
    context.emplace(evaluator->request_context(), *evaluator, empty_runtime());
    return evaluator->get_string_task(*context, nullptr);
  }

  // The value without an element, or the first error.
  std::string value() {
    if (!evaluator || !all_errors().empty())
      return "error: " + (all_errors().empty() ? std::string("none built") : all_errors()[0]);
    auto task = string_task();
    return task ? task->eval(nullptr) : "no task";
  }

  Recording_Error_Output errors;
  Request_Scope scope{&errors};
  Parsed_Query settings;
  Statement::Factory factory{settings};
  Evaluator* evaluator = nullptr;
  std::optional<Prepare_Task_Context> context;
};

// A text as a quoted literal of the compact language.
inline std::string quoted(const std::string& text) {
  std::string result = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      result += '\\';
    result += c;
  }
  return result + "\"";
}

// The compact expression's value without an element, or "error: " and the
// first message.
inline std::string eval_ql(const std::string& text,
                           Statement::QL_Context context = Statement::once) {
  return Expression(text, context).value();
}

}  // namespace harness

#endif
