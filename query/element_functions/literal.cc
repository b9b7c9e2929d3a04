#include "query/element_functions/literal.h"

#include <cstdint>

#include "language/ql_literal.h"
#include "language/token_helpers.h"
#include "query/error_output.h"
#include "query/escaping.h"
#include "query/evaluators/const_eval_task.h"
#include "query/evaluators/operator_maker.h"
#include "query/number_to_text.h"
#include "query/value_rules.h"

namespace {

// A token is a constant when it is quoted or reads whole as a number; any
// other bare word would be a tag name the user forgot to quote.
class Literal_Maker : public Statement::Evaluator_Maker {
 public:
  Literal_Maker() { Statement::maker_by_token()[""].push_back(this); }
  Statement* create_evaluator(const Token_Node_Ptr& tree_it, Statement::QL_Context,
                              Statement::Factory&, Parsed_Query& settings,
                              Error_Output* error_output) override {
    if (tree_it->lhs || tree_it->rhs)
      return nullptr;
    const std::string& token = tree_it->token;
    int64_t integer = 0;
    double number = 0;
    const bool literal = !token.empty() && (token[0] == '"' || token[0] == '\'' ||
                                            read_integer(token, integer) ||
                                            read_number(token, number));
    if (!literal) {
      if (error_output)
        error_output->add_parse_error("Put quotation marks around \"" + token +
                                          "\" if it should be a constant and not a tag evaluation.",
                                      tree_it.line());
      return nullptr;
    }
    Statement::Attributes attributes;
    attributes["v"] = decode_json(token, error_output, 1);
    return new Evaluator_Fixed(tree_it.line(), attributes, settings);
  }
};

const Evaluator_Registration<Evaluator_Fixed, Literal_Maker> fixed_fn;

// The number's own text when the value reads back to exactly the same
// bytes; otherwise nothing, and the value is printed quoted so that a
// dump keeps "007" or "1.50" as the text it was.
bool prints_as_number(const std::string& value) {
  if (value.empty())
    return false;
  int64_t integer = 0;
  if (read_integer(value, integer))
    return to_string(static_cast<long long>(integer)) == value;
  double number = 0;
  return read_number(value, number) && to_string(number) == value;
}

}  // namespace

Evaluator_Fixed::Evaluator_Fixed(int line_number, const Statement::Attributes& attributes,
                                 Parsed_Query&)
    : Evaluator(line_number) {
  Statement::Attributes allowed{{"v", ""}};
  eval_attributes_array(element_name, allowed, attributes);
  value_ = allowed["v"];
}

std::string Evaluator_Fixed::dump_xml(const std::string& indent) const {
  return indent + "<eval-fixed v=\"" + xml_escaper(value_) + "\"/>\n";
}

std::string Evaluator_Fixed::dump_compact_ql(const std::string&) const {
  if (prints_as_number(value_))
    return value_;
  return "\"" + escape_ql_literal(value_) + "\"";
}

std::unique_ptr<Eval_Task> Evaluator_Fixed::get_string_task(Prepare_Task_Context&,
                                                            const std::string*) {
  return std::make_unique<Const_Eval_Task>(value_);
}
