// number, is_number, suffix, date and is_date on the texts tag values hold.

#include "query/evaluators/number_functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/query/evaluators/expression_harness.h"

namespace {

using harness::eval_ql;
using harness::Expression;
using harness::quoted;

// One row: the function name, its single argument as raw text, and the exact text expected.
struct Value_Case {
  const char* function;
  const char* argument;
  const char* value;
};

class Number_Values : public testing::TestWithParam<Value_Case> {};

TEST_P(Number_Values, read_the_leading_number_or_the_date_groups) {
  const Value_Case& c = GetParam();
  EXPECT_EQ(eval_ql(std::string(c.function) + "(" + quoted(c.argument) + ")"), c.value)
      << c.function << "(\"" << c.argument << "\")";
}

// number reads the leading number and ignores what follows. Leading spaces and "+" are allowed,
// "0x1A" is 26, "010" is octal 8 while "010.5" is 10.5, and a 20-digit integer clamps to
// 9223372036854775807. Out-of-range values such as "1e999" and "1e-310" give "NaN", and is_number
// rejects them. suffix is the text after the number and its spaces, or "" when there is no number.
// date gives "NaD" for month 13, a three-digit year or an empty text. is_date refuses 24:00:00.
INSTANTIATE_TEST_SUITE_P(
    Table, Number_Values,
    testing::Values(
        Value_Case{"number", "12", "12"}, Value_Case{"number", " 12", "12"},
        Value_Case{"number", "+5", "5"}, Value_Case{"number", "0x1A", "26"},
        Value_Case{"number", "010", "8"}, Value_Case{"number", "010.5", "10.5"},
        Value_Case{"number", "12abc", "12"}, Value_Case{"number", "3.50", "3.5"},
        Value_Case{"number", "1e3", "1000"}, Value_Case{"number", "1e999", "NaN"},
        Value_Case{"number", "1e-310", "NaN"}, Value_Case{"number", "abc", "NaN"},
        Value_Case{"number", "", "NaN"}, Value_Case{"number", "99999999999999999999",
                                                    "9223372036854775807"},
        Value_Case{"number", "12 m", "12"}, Value_Case{"number", "nan", "nan"},
        Value_Case{"is_number", "12abc", "1"}, Value_Case{"is_number", "abc", "0"},
        Value_Case{"is_number", "", "0"}, Value_Case{"is_number", " ", "0"},
        Value_Case{"is_number", "1e999", "0"}, Value_Case{"is_number", "-7", "1"},
        Value_Case{"suffix", "12abc", "abc"}, Value_Case{"suffix", "3.5 km/h", "km/h"},
        Value_Case{"suffix", "12", ""}, Value_Case{"suffix", "abc", ""},
        Value_Case{"suffix", "12   ", ""}, Value_Case{"suffix", "", ""},
        Value_Case{"suffix", "1e999 x", ""}, Value_Case{"suffix", "010 mph", "mph"},
        Value_Case{"date", "2017-01-01", "2017.064453125"},
        Value_Case{"date", "2017-03-30T14:05:09Z", "2017.2469531447"},
        Value_Case{"date", "2017", "2017"}, Value_Case{"date", "2017-13-01", "NaD"},
        Value_Case{"date", "999-01-01", "NaD"}, Value_Case{"date", "2017-02-31", "2017.185546875"},
        Value_Case{"date", "20170330", "20170330"}, Value_Case{"date", "", "NaD"},
        Value_Case{"date", "2017-03-30 23:59:60", "2017.2475547194"},
        Value_Case{"date", "4294967296-01-01", "NaD"},
        Value_Case{"is_date", "2017-03-30", "1"}, Value_Case{"is_date", "30.03.2017", "0"},
        Value_Case{"is_date", "2017-03-30 24:00:00", "0"}, Value_Case{"is_date", "x", "0"}));

// Each case lists the errors its call must report, with the line prefix 1.
TEST(Number_Functions, report_a_call_they_cannot_build) {
  struct Case {
    const char* expression;
    std::vector<std::string> errors;
  };
  // "date(1,2)" fails twice: the comma is refused as an operator, and date is then left without an
  // argument.
  const Case cases[] = {
      {"number()", {"1: number(...) must have one or more arguments"}},
      {"a.suffix(b)", {"1: suffix(...) cannot have an input set"}},
      {"is_number(())", {"1: is_number(...) needs an argument",
                         "1: Empty parentheses cannot be evaluated."}},
      {"date(1,2)", {"1: \",\" cannot be used as binary operator", "1: date(...) needs an argument"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> errors = Expression(c.expression).all_errors();
    // Errors are sorted on both sides before comparing, so only the set of messages is checked,
    // not the order they were reported in.
    std::sort(errors.begin(), errors.end());
    std::vector<std::string> expected = c.errors;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(errors, expected) << c.expression;
  }
}

// Printing keeps precedence, so a+b*c needs no parentheses, and the XML puts eval-times inside
// eval-plus.
TEST(Number_Functions, print_their_argument_inside_the_call) {
  Expression expression("number(a+b*c)");
  EXPECT_EQ(expression.evaluator->dump_compact_ql(""), "number(a+b*c)");
  EXPECT_EQ(expression.evaluator->dump_xml(""),
            "<eval-number>\n  <eval-plus>\n    <test-literal v=\"a\"/>\n    <eval-times>\n"
            "      <test-literal v=\"b\"/>\n      <test-literal v=\"c\"/>\n    </eval-times>\n"
            "  </eval-plus>\n</eval-number>\n");
}

}  // namespace
