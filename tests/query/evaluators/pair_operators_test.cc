// The twelve binary operators: value rules on pairs of texts, how they are
// built from both notations, and what they report.

#include "query/evaluators/pair_operators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/query/evaluators/expression_harness.h"
#include "tests/query/runtime_fakes.h"

namespace {

using harness::eval_ql;
using harness::Expression;
using harness::quoted;

// One row: the left text, the operator token, the right text, and the exact text expected.
struct Value_Case {
  const char* lhs;
  const char* op;
  const char* rhs;
  const char* value;
};

class Pair_Values : public testing::TestWithParam<Value_Case> {};

// Both operands are quoted and the operator is written between them with no spaces, so "5 " keeps
// its trailing space inside the quotes.
TEST_P(Pair_Values, follow_the_integer_number_and_text_rules) {
  const Value_Case& c = GetParam();
  EXPECT_EQ(eval_ql(quoted(c.lhs) + c.op + quoted(c.rhs)), c.value)
      << "\"" << c.lhs << "\" " << c.op << " \"" << c.rhs << "\"";
}

// A sum of two integers is an integer sum, and "010" reads as octal 8, so "010"+"1" is 9. With
// "1.0" on the right, both sides are read as decimals and give 11. A trailing space stops a text
// from reading as a number, so "5 "+"1" concatenates. Division gives 7/2 as 3.5 and 1/0 as inf,
// and 1/3 shows 14 significant digits. Comparisons are numeric when both sides read as numbers and
// bytewise otherwise, so "10"<"9a" holds. In logic "0 " is true because it is no number.
INSTANTIATE_TEST_SUITE_P(
    Table, Pair_Values,
    testing::Values(
        // Sums: integers, then numbers, else concatenation.
        Value_Case{"2", "+", "3", "5"}, Value_Case{"2.5", "+", "1", "3.5"},
        Value_Case{"a", "+", "b", "ab"}, Value_Case{"1", "+", "a", "1a"},
        Value_Case{"", "+", "", ""}, Value_Case{"010", "+", "1", "9"},
        Value_Case{"010", "+", "1.0", "11"}, Value_Case{"0.1", "+", "0.2", "0.3"},
        Value_Case{"5 ", "+", "1", "5 1"},
        // Integer arithmetic wraps around in 64 bits.
        Value_Case{"9223372036854775807", "+", "1", "-9223372036854775808"},
        Value_Case{"-9223372036854775808", "-", "1", "9223372036854775807"},
        Value_Case{"9223372036854775807", "*", "2", "-2"},
        Value_Case{"4294967296", "*", "4294967296", "0"},
        Value_Case{"99999999999999999999", "+", "0", "9223372036854775807"},
        // Differences, products and quotients of texts are no numbers.
        Value_Case{"5", "-", "a", "NaN"}, Value_Case{"3", "*", "4", "12"},
        Value_Case{"0x10", "*", "2", "32"}, Value_Case{"a", "/", "1", "NaN"},
        Value_Case{"7", "/", "2", "3.5"}, Value_Case{"6", "/", "3", "2"},
        Value_Case{"1", "/", "3", "0.33333333333333"}, Value_Case{"1", "/", "0", "inf"},
        Value_Case{"-1", "/", "0", "-inf"}, Value_Case{"1e14", "*", "1", "1e+14"},
        Value_Case{"0.00001", "*", "1", "1e-05"}, Value_Case{"NaN", "+", "1", "nan"},
        Value_Case{"0", "-", "0.0", "0"}, Value_Case{"-0.0", "*", "1", "-0"},
        // Comparisons.
        Value_Case{"010", "==", "8", "1"}, Value_Case{"0x10", "==", "16", "1"},
        Value_Case{"1.0", "==", "1", "1"}, Value_Case{"5", "==", "5.0", "1"},
        Value_Case{"abc", "==", "abc", "1"}, Value_Case{"", "==", "", "1"},
        Value_Case{"NaN", "==", "NaN", "0"}, Value_Case{"NaN", "!=", "NaN", "1"},
        Value_Case{"9223372036854775808", "==", "9223372036854775807", "1"},
        Value_Case{"a", "!=", "b", "1"}, Value_Case{"2", "!=", "2.0", "0"},
        Value_Case{"10", "<", "9", "0"}, Value_Case{"10", "<", "9a", "1"},
        Value_Case{"b", ">", "abc", "1"}, Value_Case{"ab", "<", "abc", "1"},
        Value_Case{"NaN", "<", "1", "0"}, Value_Case{"NaN", ">=", "1", "0"},
        Value_Case{"2", "<=", "2", "1"}, Value_Case{"2.5", ">=", "3", "0"},
        Value_Case{"\xc3\xa9", ">", "z", "1"}, Value_Case{"1e3", ">", "999", "1"},
        // Logic by the truth rule.
        Value_Case{"0", "&&", "x", "0"}, Value_Case{"0 ", "&&", "x", "1"},
        Value_Case{"", "||", "0.0", "0"}, Value_Case{"NaN", "||", "", "1"},
        Value_Case{"1", "&&", "0x0", "0"}, Value_Case{"abc", "&&", " 1", "1"}));

// width 3 gives number 3, and 3 times 2 is 6. Adding the tag text "3" to 6 is the integer sum 9,
// so both operands read the same element's tags.
TEST(Pair_Operators, operands_are_both_evaluated_for_the_same_element) {
  Expression expression("number(t[\"width\"])*2+t[\"width\"]", Statement::elem_eval);
  ASSERT_TRUE(expression.all_errors().empty()) << expression.all_errors()[0];
  auto task = expression.string_task();
  const Tag_List tags = {{"width", "3"}};
  const Node_Skeleton node(Uint64(7u), 0u);
  Element_With_Context<Node_Skeleton> data;
  data.element = &node;
  data.tags = &tags;
  EXPECT_EQ(task->eval(data, nullptr), "9");
  // Without the tag: number("") is "NaN", which reads as a number.
  EXPECT_EQ(task->eval(0u, Element_With_Context<Way_Skeleton>(), nullptr), "nan");
  // Reading t["width"] in the operands records tag usage on the evaluator's request context.
  EXPECT_EQ(expression.evaluator->request_context().pending_usage, Set_Usage::TAGS);
}

// Each row carries a name, which the lambda at the end of the instantiation turns into the test
// suffix. It also carries the QL context the expression is parsed in.
struct Error_Case {
  const char* name;
  const char* expression;
  Statement::QL_Context context;
  std::vector<std::string> errors;
};

class Pair_Errors : public testing::TestWithParam<Error_Case> {};

TEST_P(Pair_Errors, are_reported_once_each_at_the_operator_line) {
  const Error_Case& c = GetParam();
  EXPECT_EQ(Expression(c.expression, c.context).all_errors(), c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Pair_Errors,
    testing::Values(
        Error_Case{"MissingRightOperand", "1\n+", Statement::once,
                   {"2: \"+\" needs a right hand side argument"}},
        Error_Case{"EmptyParenthesesOnTheRight", "1+()", Statement::once,
                   {"1: Operator \"+\" needs a right-hand-side argument",
                    "1: Empty parentheses cannot be evaluated."}},
        Error_Case{"EmptyParenthesesOnTheLeft", "()<1", Statement::elem_eval,
                   {"1: Operator \"<\" needs a left-hand-side argument",
                    "1: Empty parentheses cannot be evaluated."}},
        Error_Case{"InAMakeItem", "1+2", Statement::make_item,
                   {"1: \"+\" cannot be used as binary operator"}},
        Error_Case{"InAConvertItem", "1&&2", Statement::convert_item,
                   {"1: \"&&\" cannot be used as binary operator"}},
        Error_Case{"PerMember", "1==2", Statement::member_eval, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds operator elements through the factory as an XML reader would, bypassing the QL parser.
// This lets the tests give an operator any count of operands, attributes and text.
class Xml_Pair : public testing::Test {
 protected:
  Statement* make(const std::string& element, const Statement::Attributes& attributes = {}) {
    return factory.create_statement(element, 4, attributes);
  }
  Evaluator* literal(const std::string& token) {
    return static_cast<Evaluator*>(
        factory.adopt(std::make_unique<harness::Literal>(5, token)));
  }
  // Prepares a task against an empty runtime and evaluates it with no element, so only the
  // operands' own texts matter.
  std::string value(Statement* statement) {
    auto* evaluator = static_cast<Evaluator*>(statement);
    Prepare_Task_Context context(evaluator->request_context(), *evaluator,
                                 harness::empty_runtime());
    return evaluator->get_string_task(context, nullptr)->eval(nullptr);
  }

  Recording_Error_Output errors;
  // Declared after errors, so the scope is constructed with the address of an already built
  // recorder, and static errors land there.
  Request_Scope scope{&errors};
  Parsed_Query settings;
  // Built from settings, which is declared earlier and is therefore constructed first.
  Statement::Factory factory{settings};
};

// Empty operand slots count as "". Plus alone gives "", and plus with one operand "1" gives "1";
// minus with "1" and "" gives NaN. The text passed to add_statement raises no error here.
TEST_F(Xml_Pair, a_missing_operand_counts_as_the_empty_text) {
  Statement* plus = make("eval-plus");
  EXPECT_EQ(value(plus), "");
  plus->add_statement(literal("1"), "ignored text");
  EXPECT_EQ(value(plus), "1");
  Statement* minus = make("eval-minus");
  minus->add_statement(literal("1"), "");
  EXPECT_EQ(value(minus), "NaN");
  EXPECT_TRUE(errors.static_errors.empty());
}

// The first two operands, 3 and 4, are kept and multiply to 12. The third and fourth evaluators
// each add one error, and the attribute, the plain statement and the final text add one each.
TEST_F(Xml_Pair, keeps_two_operands_and_refuses_the_rest) {
  Statement* times = make("eval-times", {{"k", "v"}});
  times->add_statement(literal("3"), "");
  times->add_statement(literal("4"), "");
  times->add_statement(literal("5"), "");
  times->add_statement(make("eval-number"), "");
  Statement* not_an_evaluator = factory.adopt(std::make_unique<Named_Statement>("plain", 6));
  times->add_statement(not_an_evaluator, "");
  times->add_final_text(" x ");
  EXPECT_EQ(value(times), "12");
  EXPECT_EQ(errors.static_errors,
            (std::vector<std::string>{
                "4: Unknown attribute \"k\" in element \"eval-times\".",
                "4: eval-times must have exactly two evaluator substatements.",
                "4: eval-times must have exactly two evaluator substatements.",
                "4: Element \"plain\" cannot be subelement of element \"eval-times\".",
                "4: Element \"eval-times\" must not contain text."}));
}

// With no operands, the compact form is only the operator and the XML element is empty.
TEST_F(Xml_Pair, prints_its_operands_inside_its_element) {
  Statement* divided = make("eval-divided-by");
  EXPECT_EQ(divided->dump_xml("  "), "  <eval-divided-by>\n  </eval-divided-by>\n");
  EXPECT_EQ(divided->dump_compact_ql(""), "/");
  divided->add_statement(literal("a"), "");
  divided->add_statement(literal("b"), "");
  EXPECT_EQ(divided->dump_xml(""),
            "<eval-divided-by>\n  <test-literal v=\"a\"/>\n  <test-literal v=\"b\"/>\n"
            "</eval-divided-by>\n");
  EXPECT_EQ(divided->dump_pretty_ql(""), "a/b");
  EXPECT_EQ(divided->dump_ql_in_query(""), "a/b");
  // A quotient has no result name. Asking it for a list or geometry task yields nullptr.
  EXPECT_EQ(divided->get_result_name(), "");
  auto* evaluator = static_cast<Evaluator*>(divided);
  Prepare_Task_Context context(evaluator->request_context(), *evaluator, harness::empty_runtime());
  EXPECT_EQ(evaluator->get_container_task(context, nullptr), nullptr);
  EXPECT_EQ(evaluator->get_geometry_task(context), nullptr);
}

}  // namespace
