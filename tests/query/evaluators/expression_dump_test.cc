// Printed expressions read back to the same tree: parentheses stand exactly
// where the front end would otherwise group differently.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/query/evaluators/expression_harness.h"

namespace {

using harness::Expression;

// The tree as its XML form shows it, and the compact form it prints.
struct Printed {
  std::string xml;
  std::string compact;
};

Printed print(const std::string& text) {
  Expression expression(text);
  if (!expression.evaluator || !expression.all_errors().empty())
    return {"not built: " + (expression.all_errors().empty() ? std::string()
                                                              : expression.all_errors()[0]),
            ""};
  return {expression.evaluator->dump_xml(""), expression.evaluator->dump_compact_ql("")};
}

TEST(Expression_Dump, prints_these_as_written) {
  const char* const cases[] = {"a-(b-c)", "a*(-b)",  "(-a)*b",  "c?a:(b?d:e)", "a+b*c",
                               "(a+b)*c", "a&&(b||c)", "a-b-c", "a/(b/c)",     "a==(b==c)",
                               "c?(a?b:x):d", "c?a:b?d:e", "a&&-b",  "-a+b",  "a*!b",
                               "!a*b",    "a||b?c:d", "a--5",  "number(a-(b-c))"};
  for (const char* text : cases)
    EXPECT_EQ(print(text).compact, text);
}

TEST(Expression_Dump, drops_parentheses_that_change_nothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"(a-b)-c", "a-b-c"}, {"a+(b*c)", "a+b*c"}, {"(a*b)+c", "a*b+c"},
      {"-(a)", "-a"},       {"(!a)", "!a"},       {"c?(a||b):(d&&e)", "c?a||b:d&&e"},
      {"(c?a:b)?d:e", "c?a:b?d:e"},               {"lrs_in((a),(b))", "lrs_in(a,b)"}};
  for (const auto& [text, compact] : cases)
    EXPECT_EQ(print(text).compact, compact) << text;
}

// Every pair of operators, each nested as the left and as the right operand
// of the other (and as each part of a conditional): printing and reading
// again gives the same tree and the same text.
TEST(Expression_Dump, reading_a_printed_expression_again_is_a_fixed_point) {
  const std::vector<std::string> binary = {"&&", "||", "==", "!=", "<", "<=", ">",
                                           ">=", "+",  "-",  "*",  "/"};
  std::vector<std::string> inner;
  for (const std::string& op : binary) inner.push_back("(b" + op + "c)");
  for (const char* prefix : {"!", "-"}) {
    inner.push_back(std::string("(") + prefix + "b)");
    inner.push_back(std::string("(") + prefix + "(b+c))");
    inner.push_back(std::string("(") + prefix + "(" + prefix + "b))");
  }
  inner.push_back("(b?c:d)");
  inner.push_back("number(b)");

  std::vector<std::string> corpus;
  for (const std::string& part : inner) {
    for (const std::string& op : binary) {
      corpus.push_back("a" + op + part);
      corpus.push_back(part + op + "a");
      corpus.push_back("(" + part + op + "a)" + op + part);
    }
    for (const char* prefix : {"!", "-"}) corpus.push_back(prefix + part);
    corpus.push_back(part + "?x:y");
    corpus.push_back("x?" + part + ":y");
    corpus.push_back("x?y:" + part);
    corpus.push_back(part + "?" + part + ":" + part);
  }
  for (const std::string& text : corpus) {
    const Printed first = print(text);
    ASSERT_NE(first.compact, "") << text << ": " << first.xml;
    const Printed second = print(first.compact);
    EXPECT_EQ(second.xml, first.xml) << text << " printed as " << first.compact;
    EXPECT_EQ(second.compact, first.compact) << text;
  }
}

}  // namespace
