/*
 * Builds statements for the parser from three sources: XML element names, query clause keywords
 * and expression tree nodes, each looked up in the registries of Statement. Every result is kept
 * in created_, so all of them live exactly as long as the factory. Expression nodes go through
 * create_evaluator, which picks the registry key from the node's shape and hands the makers to
 * stmt_from_tree_node. That helper refuses ambiguous nodes and checks the evaluator's return type.
 * Callers receive plain pointers they must not delete, and a failure comes back as null after a
 * message on the error output.
 */
#include "query/statement_factory.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "query/token_tree.h"
#include "query/error_output.h"
#include "query/evaluator.h"
#include "query/request_state.h"

namespace {

// True for "12" or "-3", and false for "-", "-x" or an empty token; a leading sign alone is no
// number.
bool begins_with_number(const std::string& token) {
  if (token.empty())
    return false;
  if (std::isdigit(static_cast<unsigned char>(token[0])))
    return true;
  return token.size() > 1 && token[0] == '-' && std::isdigit(static_cast<unsigned char>(token[1]));
}

}  // namespace

Statement::Factory::Factory(Parsed_Query& global_settings)
    : error_output_(Statement::error_output), global_settings_(global_settings) {}

Statement::Factory::~Factory() {
  // The parsed request's top-level statements are this factory's: they go
  // with it, so the request state never points into a factory that is gone.
  std::vector<Statement*>& stack = get_statement_stack();
  // Collected into a set, so each stack entry is checked in logarithmic time instead of by
  // scanning created_.
  std::set<const Statement*> owned;
  for (const auto& statement : created_) owned.insert(statement.get());
  stack.erase(std::remove_if(stack.begin(), stack.end(),
                             [&](const Statement* s) { return !s || owned.count(s); }),
              stack.end());
  // Creation order: an evaluator may refer to operands made before it.
  for (auto& statement : created_)
    statement.reset();
}

Statement* Statement::Factory::adopt(std::unique_ptr<Statement> statement) {
  created_.push_back(std::move(statement));
  return created_.back().get();
}

Statement* Statement::Factory::create_statement(const std::string& element, int line_number,
                                                const Attributes& attributes) {
  if (Statement_Maker* maker = Statement::maker_by_name().find(element)) {
    std::unique_ptr<Statement> statement(
        maker->create_statement(line_number, attributes, global_settings_));
    if (statement)
      return adopt(std::move(statement));
  }
  // A maker that returns null is reported like an unknown element name. The message goes to the
  // error output captured when the factory was made.
  if (error_output_)
    error_output_->add_static_error("Unknown tag \"" + element + "\" in line " +
                                        std::to_string(line_number) + ".",
                                    line_number);
  return nullptr;
}

Statement* Statement::Factory::create_criterion(const Token_Node_Ptr& tree_it,
                                                const std::string& type, bool& can_standalone,
                                                const std::string& into) {
  Token_Node_Ptr leftmost = find_leftmost_token(tree_it);
  int line = leftmost.line();
  std::string keyword = leftmost->token;
  if (begins_with_number(keyword))
    keyword = tree_it->token == "," ? "bbox" : "id";

  Criterion_Maker* maker = Statement::maker_by_ql_criterion().find(keyword);
  if (!maker) {
    if (Statement::error_output)
      Statement::error_output->add_parse_error("Unknown query clause", line);
    return nullptr;
  }
  // Set before creation, so it holds even when the maker then fails; it stays untouched when no
  // maker is known.
  can_standalone = maker->can_standalone(type);
  Statement* result = maker->create_criterion(tree_it, type, into, *this, global_settings_,
                                                   Statement::error_output);
  if (result)
    adopt(std::unique_ptr<Statement>(result));
  return result;
}

namespace {

Statement* evaluator_from_makers(const std::map<std::string, std::vector<Statement::Evaluator_Maker*>>& registry,
                                 const std::string& key, const Token_Node_Ptr& tree_it,
                                 Statement::QL_Context tree_context,
                                 const Statement::Return_Type_Checker& checker,
                                 Statement::Factory& factory, bool* accepted = nullptr) {
  auto it = registry.find(key);
  // An unregistered key returns null and leaves accepted as it was.
  if (it == registry.end())
    return nullptr;
  return stmt_from_tree_node(tree_it, tree_context, checker, it->second, factory,
                             factory.global_settings(), Statement::error_output, accepted);
}

}  // namespace

Statement* Statement::Factory::create_evaluator(const Token_Node_Ptr& tree_it,
                                                QL_Context tree_context,
                                                const Return_Type_Checker& checker) {
  Error_Output* out = Statement::error_output;
  const int line = tree_it.line();
  const std::string& token = tree_it->token;
  Statement* result = nullptr;

  if (token.empty()) {
    if (out)
      out->add_parse_error("Evaluator expected, but empty token found.", line);
    return nullptr;
  }

  if (token == ".") {
    // This is the form x.f(...): a dot whose right side is a call takes its function name from
    // that call. Any other dot goes to the makers of the dot token.
    if (tree_it->lhs && tree_it->rhs && tree_it.rhs()->token == "(" && tree_it.rhs()->lhs) {
      const std::string function = tree_it.rhs().lhs()->token;
      if (!Statement::maker_by_func_name().count(function)) {
        if (out)
          out->add_parse_error("Function \"" + function + "\" not known", line);
        return nullptr;
      }
      result = evaluator_from_makers(Statement::maker_by_func_name(), function, tree_it,
                                     tree_context, checker, *this);
    } else {
      result = evaluator_from_makers(Statement::maker_by_token(), ".", tree_it, tree_context,
                                     checker, *this);
    }
  } else if (token == "(") {
    if (!tree_it->lhs) {
      // A bare parenthesis evaluates its content. The recursive call adopts that result, so it is
      // returned here without being adopted twice.
      if (tree_it->rhs)
        return create_evaluator(tree_it.rhs(), tree_context, checker);
      if (out)
        out->add_static_error("Empty parentheses cannot be evaluated.", line);
      return nullptr;
    }
    const std::string function = tree_it.lhs()->token;
    if (!Statement::maker_by_func_name().count(function)) {
      if (out)
        out->add_parse_error("Function \"" + function + "\" not known", line);
      return nullptr;
    }
    result = evaluator_from_makers(Statement::maker_by_func_name(), function, tree_it,
                                   tree_context, checker, *this);
  } else {
    bool accepted = false;
    result = evaluator_from_makers(Statement::maker_by_token(), token, tree_it, tree_context,
                                   checker, *this, &accepted);
    // Makers under the empty key are tried for any token that the specific makers did not accept.
    if (!result && !accepted)
      result = evaluator_from_makers(Statement::maker_by_token(), "", tree_it, tree_context,
                                     checker, *this, &accepted);
    // A node a maker accepted but the checker refused has been reported.
    if (!result && accepted)
      return nullptr;
    if (!result) {
      const bool has_lhs = tree_it->lhs != 0;
      const bool has_rhs = tree_it->rhs != 0;
      if (!has_lhs && has_rhs) {
        if (out)
          out->add_parse_error("\"" + token + "\" cannot be used as unary operator", line);
        // After the report, the operand is still evaluated so that its own errors are found too.
        // What it yields was already adopted by the recursive call.
        return create_evaluator(tree_it.rhs(), tree_context, checker);
      }
      if (out) {
        if (!has_lhs)
          out->add_parse_error("Token \"" + token + "\" has not been recognized as statement",
                               line);
        else if (!has_rhs)
          out->add_parse_error("\"" + token + "\" needs a right hand side argument", line);
        else
          out->add_parse_error("\"" + token + "\" cannot be used as binary operator", line);
      }
      return nullptr;
    }
  }

  // Only results from the maker lookups reach here; the makers hand over raw pointers, and the
  // factory takes ownership of them.
  if (result)
    adopt(std::unique_ptr<Statement>(result));
  return result;
}

Statement* stmt_from_tree_node(const Token_Node_Ptr& tree_it, Statement::QL_Context tree_context,
                               const Statement::Return_Type_Checker& checker,
                               const std::vector<Statement::Evaluator_Maker*>& makers,
                               Statement::Factory& stmt_factory, Parsed_Query& global_settings,
                               Error_Output* error_output, bool* accepted) {
  const int line = tree_it.line();
  auto report = [&](const std::string& message) {
    if (error_output)
      error_output->add_static_error(message, line);
  };

  auto maker = makers.begin();
  std::unique_ptr<Statement> candidate;
  // The first maker that returns a statement wins. ++maker runs once more before the condition
  // stops the loop, so the scan below starts at the next maker.
  for (; maker != makers.end() && !candidate; ++maker)
    candidate.reset((*maker)->create_evaluator(tree_it, tree_context, stmt_factory,
                                               global_settings, error_output));
  if (!candidate)
    return nullptr;
  if (accepted)
    *accepted = true;

  // The candidate's name is kept so that every later match of an ambiguous
  // node is reported against it, and the candidate is deleted exactly once.
  const std::string candidate_name = candidate->get_name();
  bool ambiguous = false;
  // Every further maker that also accepts the node is reported, and its statement is deleted at
  // once. The whole node is then refused, with accepted already true.
  for (; maker != makers.end(); ++maker) {
    std::unique_ptr<Statement> further((*maker)->create_evaluator(
        tree_it, tree_context, stmt_factory, global_settings, error_output));
    if (!further)
      continue;
    report("Function name \"" + tree_it.lhs()->token + "\" has ambiguous resolutions to \"" +
           candidate_name + "\" and \"" + further->get_name() + "\".");
    ambiguous = true;
  }
  if (ambiguous)
    return nullptr;

  // A checker that needs no evaluator takes any statement, and ownership passes to the caller.
  if (!checker.eval_required())
    return candidate.release();

  const auto* evaluator = dynamic_cast<const Evaluator*>(candidate.get());
  if (!evaluator) {
    report("Evaluator expected, but function \"" + tree_it.lhs()->token +
           "\" is not an evaluator.");
    return nullptr;
  }
  const Statement::Eval_Return_Type type = evaluator->return_type();
  if (checker.matches(type))
    return candidate.release();
  // For example, the for-statement checker given a geometry evaluator reports that a string or
  // container was expected but found an evaluator for geometry.
  report("Evaluator for " + checker.expectation() + " expected, but function \"" +
         candidate->get_name() + "\" is an evaluator for " + Statement::eval_to_string(type) +
         ".");
  return nullptr;
}

Statement::Attributes convert_c_pairs(const char** attributes) {
  Statement::Attributes result;
  // Pairs are read until a null name, and a null value becomes an empty string.
  for (unsigned i = 0; attributes[i]; i += 2)
    result[attributes[i]] = attributes[i + 1] ? attributes[i + 1] : "";
  return result;
}
