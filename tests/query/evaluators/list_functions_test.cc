// Lists kept in one text, items separated by ";": membership, intersection,
// union, greatest and smallest item.

#include "query/evaluators/list_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/query/evaluators/expression_harness.h"

namespace {

using harness::eval_ql;
using harness::Expression;
using harness::quoted;

// One table row: the list function to call, its arguments as raw texts, and the exact text the
// call must yield.
struct Value_Case {
  const char* function;
  std::vector<const char*> arguments;
  const char* value;
};

// Builds the QL call from a row and puts a comma only between arguments. {"lrs_in", {"a", ""}}
// becomes lrs_in, an opening parenthesis, quoted("a"), a comma, quoted("") and a closing
// parenthesis.
std::string call(const Value_Case& c) {
  std::string result = std::string(c.function) + "(";
  for (std::size_t i = 0; i < c.arguments.size(); ++i)
    result += (i == 0 ? "" : ",") + quoted(c.arguments[i]);
  return result + ")";
}

class List_Values : public testing::TestWithParam<Value_Case> {};

TEST_P(List_Values, compare_trimmed_items) {
  const Value_Case& c = GetParam();
  // All rows share one test name, so the streamed call is what identifies the failing row.
  EXPECT_EQ(eval_ql(call(c)), c.value) << call(c);
}

// Items are trimmed before comparing, so " b " finds "b". An empty item matches only where the
// list has one, as in "a;;b". Union and intersection come back sorted by bytes, which puts "B"
// before "a" and puts the empty item from "a;" first. lrs_max and lrs_min compare as numbers only
// when every item is a number: "1;10;9" gives 10, but the "-" in "9;10;-" makes the comparison
// bytewise, which gives "9". NaN items are skipped next to numbers, and a 20-digit integer is
// clamped.
INSTANTIATE_TEST_SUITE_P(
    Table, List_Values,
    testing::Values(
        Value_Case{"lrs_in", {"a", ""}, "0"}, Value_Case{"lrs_in", {" b ", "a; b ;c"}, "1"},
        Value_Case{"lrs_in", {"b", "a;bc"}, "0"}, Value_Case{"lrs_in", {"", "a;;b"}, "1"},
        Value_Case{"lrs_in", {"", "a;b"}, "0"}, Value_Case{"lrs_in", {"  ", "a; ;b"}, "1"},
        Value_Case{"lrs_in", {"c", "a;b;c"}, "1"},
        Value_Case{"lrs_union", {"c;a", "b;a"}, "a;b;c"},
        Value_Case{"lrs_union", {"", ""}, ""}, Value_Case{"lrs_union", {"a;", "b"}, ";a;b"},
        Value_Case{"lrs_isect", {"c;a;b", "b;d;c"}, "b;c"},
        Value_Case{"lrs_isect", {"a", "b"}, ""}, Value_Case{"lrs_isect", {"B;a", "a;B"}, "B;a"},
        Value_Case{"lrs_isect", {"a; ;b", "b;;c"}, ";b"},
        Value_Case{"lrs_max", {"1;10;9"}, "10"}, Value_Case{"lrs_max", {"9;10;-"}, "9"},
        Value_Case{"lrs_max", {"1;2.5"}, "2.5"}, Value_Case{"lrs_max", {"1.50;1"}, "1.5"},
        Value_Case{"lrs_max", {" 7 ; 12 "}, "12"}, Value_Case{"lrs_max", {"3;0x10"}, "16"},
        Value_Case{"lrs_min", {"3;0x10"}, "3"},
        Value_Case{"lrs_max", {"99999999999999999999;1"}, "9223372036854775807"},
        Value_Case{"lrs_max", {"010;9.5"}, "10"}, Value_Case{"lrs_min", {"-5;-7;2"}, "-7"},
        // A list with no number but not-a-number has no greatest number.
        Value_Case{"lrs_max", {"nan"}, "NaN"}, Value_Case{"lrs_min", {"nan"}, "NaN"},
        Value_Case{"lrs_max", {"nan;NaN"}, "NaN"}, Value_Case{"lrs_max", {"nan;2;1.5"}, "2"},
        Value_Case{"lrs_max", {"-1.7976931348623157e308"}, "-1.7976931348623e+308"},
        Value_Case{"lrs_max", {""}, ""}, Value_Case{"lrs_min", {""}, ""},
        Value_Case{"lrs_max", {"b;a;;c"}, "c"}, Value_Case{"lrs_min", {"b; ;a"}, "a"},
        Value_Case{"lrs_min", {";"}, ""}, Value_Case{"lrs_min", {"10;9;x"}, "10"}));

// members yields the distinct trimmed items sorted by bytes. A trailing ";" or a blank item yields
// the empty item, which sorts first. trim strips space, tab, newline, vertical tab, form feed and
// carriage return from both ends only, so the inner space of "a b" stays.
TEST(List_Functions, members_are_the_distinct_trimmed_items_in_byte_order) {
  EXPECT_EQ(members("b;a;b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(members(""), (std::vector<std::string>{}));
  EXPECT_EQ(members("a;"), (std::vector<std::string>{"", "a"}));
  EXPECT_EQ(members(" \t;x; "), (std::vector<std::string>{"", "x"}));
  EXPECT_EQ(trim(" \t a b\n\v\f\r"), "a b");
  EXPECT_EQ(trim(" \t "), "");
}

TEST(List_Functions, report_calls_without_their_arguments) {
  struct Case {
    const char* expression;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"lrs_union(a)", {"1: lrs_union(...) needs two arguments"}},
      {"lrs_in(a,())", {"1: Second argument of lrs_in(...) must be an evualator",
                        "1: Empty parentheses cannot be evaluated."}},
      {"lrs_isect((),a)", {"1: First argument of lrs_isect(...) must be an evualator",
                           "1: Empty parentheses cannot be evaluated."}},
      {"lrs_max(())", {"1: lrs_max(...) needs an argument",
                       "1: Empty parentheses cannot be evaluated."}},
      {"lrs_min()", {"1: lrs_min(...) must have one or more arguments"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Expression(c.expression).all_errors(), c.errors) << c.expression;
  // The evaluator is still built when an argument is missing, and the missing slot prints as
  // nothing between the parentheses.
  Expression one_argument("lrs_union(a)");
  EXPECT_EQ(one_argument.evaluator->dump_compact_ql(""), "lrs_union(,)");
}

// The compact dump gives the input back unchanged. The XML dump nests each argument one level, two
// spaces, deeper.
TEST(List_Functions, print_two_arguments_with_a_comma_between) {
  Expression expression("lrs_in(a+b,lrs_max(c))");
  EXPECT_EQ(expression.evaluator->dump_compact_ql(""), "lrs_in(a+b,lrs_max(c))");
  EXPECT_EQ(expression.evaluator->dump_xml(""),
            "<eval-lrs-in>\n  <eval-plus>\n    <test-literal v=\"a\"/>\n"
            "    <test-literal v=\"b\"/>\n  </eval-plus>\n  <eval-lrs-max>\n"
            "    <test-literal v=\"c\"/>\n  </eval-lrs-max>\n</eval-lrs-in>\n");
}

}  // namespace
