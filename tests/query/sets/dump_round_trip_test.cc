// Every block and set statement prints itself back so that reading the
// print gives the same statement again: the XML print read as XML, and the
// compact and pretty prints read through the compact front end. Expressions
// are the harness's stand-ins, which have an XML element here.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"
#include "tests/query/recording_error_output.h"
#include "tests/query/sets/front_end_print.h"
#include "tests/query/sets/stand_in_evaluators.h"

namespace {

// Each element is one statement shape. They include default and explicit names, nesting, empty
// blocks, the upper maxnum bound, id ranges and lists, else branches, and filters inside queries.
const std::vector<std::string> kElements = {
    R"(<id-query type="node" ref="1"/>)",
    R"(<id-query type="way" ref="3" ref_1="1" ref_2="2" into="w"/>)",
    R"(<id-query type="relation" lower="5" upper="7"/>)",
    R"(<item from="a" into="b"/>)",
    R"(<item set="s"/>)",
    R"(<union><id-query type="node" ref="1"/><id-query type="way" ref="2"/></union>)",
    R"(<union into="u"><item from="a"/><query type="node"><item from="b"/><id-query type="node" ref="4"/></query></union>)",
    R"(<difference into="d"><id-query type="node" ref="1" ref_1="2"/><id-query type="node" ref="2"/></difference>)",
    R"(<difference><union><item from="a"/><item from="b"/></union><item from="c"/></difference>)",
    R"(<foreach><item from="a"/></foreach>)",
    R"(<foreach from="a" into="b"><item from="b"/><union into="acc"><item from="acc"/><item from="b"/></union></foreach>)",
    R"(<foreach from="a"><foreach from="b" into="c"><item from="c"/></foreach></foreach>)",
    R"(<complete><union><item/><id-query type="node" ref="1"/></union></complete>)",
    R"(<complete from="a" into="b" maxnum="10"><item from="b" into="a"/></complete>)",
    R"(<complete maxnum="1048576"/>)",
    R"(<union/>)",
    R"(<for><test-tag k="a"/><item from="a"/></for>)",
    R"(<for from="a" into="b"><test-tag k="x"/><foreach from="b"><item from="b" into="c"/></foreach><item from="d"/></for>)",
    R"(<for><eval-plus><test-tag k="a"/><test-literal v="1"/></eval-plus></for>)",
    R"(<if><test-literal v="1"/><item from="a"/></if>)",
    R"(<if><eval-greater><test-literal v="2"/><test-literal v="1"/></eval-greater><item from="a"/><else/><item from="b"/><foreach/><item from="c"/></if>)",
    R"(<if><test-literal v="1"/><if><test-literal v="0"/><item from="x"/><else/><item from="y"/></if><else/><for><test-tag k="a"/></for></if>)",
    R"(<query type="node"><has-kv k="a"/><filter><test-is-tag k="b"/></filter></query>)",
    R"(<query type="way"><item from="s"/><filter><eval-or><test-tag k="a"/><test-literal v="0"/></eval-or></filter></query>)",
};

TEST(Set_Statement_Prints, read_back_to_the_same_statement) {
  for (const std::string& element : kElements) {
    SCOPED_TRACE(element);
    // A statement must first parse with no errors and print a nonempty compact form; only then is
    // its read-back checked.
    const Prints original = statement_prints(element);
    ASSERT_EQ(original.errors, std::vector<std::string>{});
    ASSERT_FALSE(original.compact.empty());
    expect_prints_read_back(original);
  }
}

TEST(Set_Statement_Prints, requests_with_errors_are_refused_in_both_forms) {
  struct Case {
    const char* request;
    const char* first_error;
  };
  // Compact and XML requests are mixed. Only the first reported error is compared, so each case
  // pins which check fires first. 4294967296 is one past the largest allowed way id, and 1 to
  // 2000000 spans more than a million ids.
  const Case cases[] = {
      {"(node(1); - node(2); node(3););", "1: difference always requires two operands"},
      {"complete(0){}",
       "1: Maximum loop number for complete must be an integer between \"1\" and \"1048576\"."},
      {"<difference><item/><item/><item/></difference>",
       "1: A set difference always requires exactly two substatements: the set of elements to "
       "copy to the result minus the set of elements to leave out in the result."},
      {"<foreach from=\"a\" ref=\"1\"/>", "1: Unknown attribute \"ref\" in element \"foreach\"."},
      {"<for><test-geometry/></for>",
       "1: Evaluator for string or container expected, but element \"test-geometry\" is an "
       "evaluator for geometry."},
      {"<for><item/></for>", "1: A For statement must have an Evaluator as first sub-statement."},
      {"<if><else/></if>", "1: An If statement must have an Evaluator as first sub-statement."},
      {"<query type=\"node\"><has-kv k=\"a\"/><filter><test-container/></filter></query>",
       "1: Evaluator for string expected, but element \"test-container\" is an evaluator for "
       "container."},
      {"way(id:1,4294967296);",
       "1: For the attribute \"ref\" of the element \"id-query\" the ids of ways, relations and "
       "areas must not exceed 4294967295."},
      {"<id-query type=\"way\" lower=\"1\" upper=\"2000000\"/>",
       "1: For the attributes \"lower\" and \"upper\" of the element \"id-query\" the range "
       "must not hold more than 1000000 ids."},
  };
  for (const Case& c : cases) {
    // Declared before the scope that receives its address, so it is destroyed after the scope. A
    // fresh set per case keeps errors from carrying over.
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    // The request must be refused, and it must report at least one error explaining why.
    EXPECT_FALSE(parse_and_validate(factory, settings, c.request, &errors, parser_execute));
    const std::vector<std::string> reported = all_errors(errors);
    ASSERT_FALSE(reported.empty()) << c.request;
    EXPECT_EQ(reported.front(), c.first_error) << c.request;
  }
}

}  // namespace
