// The prefix operators "!" and "-": value rules, building and printing.

#include "query/evaluators/prefix_operators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/query/evaluators/expression_harness.h"

namespace {

using harness::eval_ql;
using harness::Expression;
using harness::quoted;

// One row: the prefix token, the operand as raw text, and the exact text expected.
struct Value_Case {
  const char* op;
  const char* operand;
  const char* value;
};

class Prefix_Values : public testing::TestWithParam<Value_Case> {};

// The token is glued to the quoted operand, so the operand's leading and trailing spaces stay part
// of its text.
TEST_P(Prefix_Values, follow_the_truth_and_number_rules) {
  const Value_Case& c = GetParam();
  EXPECT_EQ(eval_ql(c.op + quoted(c.operand)), c.value) << c.op << "\"" << c.operand << "\"";
}

// "!" gives 1 for the empty text and for any text that reads as zero, including " 0", "-0" and
// "0x0". It gives 0 for nan and for "0 " and "   ", which are no numbers and not empty. "-" reads
// hex and octal, so "010" is 8, yet "08" is decimal 8, and "0.0" negates to "-0". Trailing
// characters make the operand no number, which gives NaN. "1e999" gives "-inf" here rather than
// NaN. "9223372036854775808" is first clamped to the largest integer, then negated.
INSTANTIATE_TEST_SUITE_P(
    Table, Prefix_Values,
    testing::Values(
        Value_Case{"!", "", "1"}, Value_Case{"!", "0", "1"}, Value_Case{"!", "0.0", "1"},
        Value_Case{"!", "-0", "1"}, Value_Case{"!", " 0", "1"}, Value_Case{"!", "0x0", "1"},
        Value_Case{"!", "abc", "0"}, Value_Case{"!", "5", "0"}, Value_Case{"!", "-3", "0"},
        Value_Case{"!", "inf", "0"}, Value_Case{"!", "nan", "0"}, Value_Case{"!", "0 ", "0"},
        Value_Case{"!", "   ", "0"},
        Value_Case{"-", "5", "-5"}, Value_Case{"-", "-5", "5"}, Value_Case{"-", "0", "0"},
        Value_Case{"-", "0x10", "-16"}, Value_Case{"-", "010", "-8"},
        Value_Case{"-", "08", "-8"}, Value_Case{"-", "0.0", "-0"},
        Value_Case{"-", "1e3", "-1000"}, Value_Case{"-", "", "NaN"},
        Value_Case{"-", "abc", "NaN"}, Value_Case{"-", "5 ", "NaN"},
        Value_Case{"-", "1,5", "NaN"}, Value_Case{"-", "1e999", "-inf"},
        Value_Case{"-", "9223372036854775808", "-9223372036854775807"},
        // The smallest integer has no 64-bit negation: its double is written.
        Value_Case{"-", "-9223372036854775808", "9.2233720368548e+18"},
        Value_Case{"-", "-9223372036854775809", "9.2233720368548e+18"}));

// One row: a name for the test suffix, the expression, the QL context, the expected evaluator
// name, and the expected errors.
struct Build_Case {
  const char* name;
  const char* expression;
  Statement::QL_Context context;
  const char* built;  // the class made, or "" for none
  std::vector<std::string> errors;
};

class Prefix_Building : public testing::TestWithParam<Build_Case> {};

// The evaluator may be null, so its name is compared only when it exists and "" stands for none.
TEST_P(Prefix_Building, takes_only_a_right_operand_in_value_contexts) {
  const Build_Case& c = GetParam();
  Expression expression(c.expression, c.context);
  EXPECT_EQ(expression.evaluator ? expression.evaluator->get_name() : "", c.built);
  EXPECT_EQ(expression.all_errors(), c.errors);
}

// In make_item and convert_item the operator is refused with an error, and a test-literal is built
// instead. "a-b" has a left operand, so it becomes binary minus.
INSTANTIATE_TEST_SUITE_P(
    Table, Prefix_Building,
    testing::Values(
        Build_Case{"Not", "!1", Statement::once, "eval-not", {}},
        Build_Case{"Negate", "-a", Statement::member_eval, "eval-negate", {}},
        Build_Case{"MinusWithLeftOperand", "a-b", Statement::elem_eval, "eval-minus", {}},
        Build_Case{"NotInAMakeItem", "!a", Statement::make_item, "test-literal",
                   {"1: \"!\" cannot be used as unary operator"}},
        Build_Case{"NegateInAConvertItem", "-a", Statement::convert_item, "test-literal",
                   {"1: \"-\" cannot be used as unary operator"}},
        Build_Case{"EmptyParentheses", "!()", Statement::once, "eval-not",
                   {"1: Operator \"!\" needs a right-hand-side argument",
                    "1: Empty parentheses cannot be evaluated."}}),
    [](const auto& info) { return std::string(info.param.name); });

// One row: the QL to parse and the compact text it must print back.
struct Dump_Case {
  const char* expression;
  const char* compact;
};

class Prefix_Dumps : public testing::TestWithParam<Dump_Case> {};

// Both the compact and the pretty form must match the input exactly, with no indent taken from the
// "  " argument.
TEST_P(Prefix_Dumps, enclose_an_operand_only_where_it_would_read_differently) {
  const Dump_Case& c = GetParam();
  Expression expression(c.expression);
  ASSERT_NE(expression.evaluator, nullptr);
  EXPECT_EQ(expression.evaluator->dump_compact_ql("  "), c.compact);
  EXPECT_EQ(expression.evaluator->dump_pretty_ql("  "), c.compact);
}

// Binary and ternary operands keep their parentheses, a function call needs none. A "-" inside "-"
// or "!" keeps parentheses, and so does "!" inside "!". "!" directly after "-" needs none.
INSTANTIATE_TEST_SUITE_P(Table, Prefix_Dumps,
                         testing::Values(Dump_Case{"!(a||b)", "!(a||b)"},
                                         Dump_Case{"-(a*b)", "-(a*b)"},
                                         Dump_Case{"-(c?a:b)", "-(c?a:b)"},
                                         Dump_Case{"!number(a)", "!number(a)"},
                                         Dump_Case{"-!a", "-!a"}, Dump_Case{"!(-a)", "!(-a)"},
                                         Dump_Case{"-(-a)", "-(-a)"},
                                         Dump_Case{"!(!a)", "!(!a)"}));

// Each operator is made through the factory with no operand. Its compact form is the token alone,
// its priority is 13, and it evaluates on the empty text, so "!" gives 1 and "-" gives NaN.
TEST(Prefix_Xml, an_operator_without_operand_works_on_the_empty_text) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  for (const auto& [element, token, value] :
       {std::tuple<const char*, const char*, const char*>{"eval-not", "!", "1"},
        {"eval-negate", "-", "NaN"}}) {
    auto* op = static_cast<Evaluator*>(factory.create_statement(element, 2, {}));
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->dump_compact_ql(""), token);
    EXPECT_EQ(op->dump_xml(""), std::string("<") + element + ">\n</" + element + ">\n");
    EXPECT_EQ(op->get_operator_priority(), 13);
    Prepare_Task_Context context(op->request_context(), *op, harness::empty_runtime());
    EXPECT_EQ(op->get_string_task(context, nullptr)->eval(nullptr), value);
    // The first added operand is accepted. The second exceeds the single slot and yields exactly
    // one error per operator, as listed below.
    op->add_statement(factory.create_statement("eval-number", 2, {}), "");
    op->add_statement(factory.create_statement("eval-number", 2, {}), "");
  }
  EXPECT_EQ(errors.static_errors,
            (std::vector<std::string>{"2: eval-not must have exactly one evaluator substatement.",
                                      "2: eval-negate must have exactly one evaluator "
                                      "substatement."}));
}

}  // namespace
