// The has-kv and query statements as the request builds them: attribute
// checks, the filter list each tag filter lands in, and the printed forms.

#include <gtest/gtest.h>

#include <regex.h>

#include <memory>
#include <string>
#include <vector>

#include "language/request_parser.h"
#include "query/area_usage_flags.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"
#include "query/tags/has_kv_statement.h"
#include "query/tags/query_statement.h"
#include "query/tags/regular_expression.h"
#include "tests/query/recording_error_output.h"

namespace {

// errors is declared before scope, so it is constructed first and already exists when scope takes
// its address; each test gets a fresh set of all four members.
class Tag_Statements : public ::testing::Test {
 protected:
  // The factory reads settings, so it is built in SetUp after the settings member exists.
  void SetUp() override { factory = std::make_unique<Statement::Factory>(settings); }

  // The top statement of the XML request, or null on a parse error.
  Statement* parse(const std::string& text) {
    // Errors of the parse land in the fixture's errors; a request that leaves anything but exactly
    // one top statement gives null.
    parse_and_validate(*factory, settings, text, &errors, parser_execute);
    if (get_statement_stack().size() != 1) return nullptr;
    return get_statement_stack().front();
  }
  // Gives null both on a parse error and when the top statement is not a query.
  Query_Statement* parse_query(const std::string& text) {
    return dynamic_cast<Query_Statement*>(parse(text));
  }

  Recording_Error_Output errors;
  Request_Scope scope{&errors};
  Parsed_Query settings;
  std::unique_ptr<Statement::Factory> factory;
};

// Shortcut patterns such as "." must still behave as a pattern would: false on the empty text,
// true on any non-empty text even when its bytes form no character.
TEST(Regular_Expression_Matching, shortcuts_case_and_syntax) {
  struct Case {
    const char* pattern;
    bool match_case;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {".", true, "x", true},       {".", true, "", false},
      // "." selects every non-empty text, also bytes that form no character
      {".", true, "\xff\xfe", true}, {".", false, "\xff\xfe", true},
      {".", true, "\xed\xa0\x80", true}, {".", false, "", false},
      {".*", true, "", true},       {"^A", true, "Avenue", true},
      {"^A", true, "avenue", false}, {"^A", false, "avenue", true},
      {"^(a|b)+$", true, "abba", true}, {"^(a|b)+$", true, "abc", false},
      {"^é$", false, "É", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Regular_Expression(c.pattern, c.match_case).matches(c.text), c.matches)
        << c.pattern << " on " << c.text;
}

// Every metacharacter of value is made literal and the whole text anchored, so a changed "."
// position fails, a trailing "x" fails, and with match_case false the upper-case spelling still
// matches.
TEST(Regular_Expression_Matching, exact_pattern_matches_only_the_text_itself) {
  const std::string value = "a.b*(c)[d]{1}|^$\\+?";
  Regular_Expression exact(Regular_Expression::exact_pattern(value), false);
  EXPECT_TRUE(exact.matches(value));
  EXPECT_TRUE(exact.matches("A.B*(C)[D]{1}|^$\\+?"));
  EXPECT_FALSE(exact.matches("axb*(c)[d]{1}|^$\\+?"));
  EXPECT_FALSE(exact.matches(value + "x"));
}

// A backslash and a digit count only outside brackets: "\\\\1" is an escaped backslash followed by
// a plain 1, and inside "[...]" the backslash is a literal.
TEST(Regular_Expression_Matching, back_references_are_found_outside_brackets_only) {
  EXPECT_TRUE(has_back_reference("(a)\\1"));
  EXPECT_TRUE(has_back_reference("^(.)(.)\\2$"));
  EXPECT_FALSE(has_back_reference("\\\\1"));
  EXPECT_FALSE(has_back_reference("[\\1]"));
  EXPECT_FALSE(has_back_reference("[]\\1]"));
  EXPECT_FALSE(has_back_reference("a\\.b"));
}

// a{1000} still compiles while a{32767} and nested counts multiplying to 10^8 are refused as
// too_large; (ab){40000} is rejected with the separate code REG_ESIZE.
TEST(Regular_Expression_Matching, stacked_and_nested_repetitions_compile_or_are_refused_as_too_large) {
  // 0: compiles; otherwise the error code.
  constexpr int compiles = 0;
  constexpr int too_large = Regular_Expression_Error::too_large;
  struct Case {
    const char* pattern;
    int outcome;
  };
  const Case cases[] = {
      {"", compiles},
      {"abc", compiles},
      {"a*b?", compiles},
      {"a*****", compiles},
      {"a?*", compiles},
      {"a+", compiles},
      {"a+++", compiles},
      {"(ab)+", compiles},
      {"((a+)+)+", compiles},
      {"(a|bc){3}", compiles},
      {"a{2,5}", compiles},
      {"a{4,}", compiles},
      {"a{,3}", compiles},
      {"x(a{10}){10}", compiles},
      {"[a+]{3}", compiles},
      {"[]+]+", compiles},
      {"\\++", compiles},
      {"a{x}", REG_BADBR},
      {"(a", REG_EPAREN},
      {"a+++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++", compiles},
      {"^(primay|sw*/**************/****/******+++++++++++`++++\f\\u5ar~y)$", compiles},
      {"a{1000}", compiles},
      {"a{32767}", too_large},
      {"((((a{100}){100}){100}){100})", too_large},
      {"(ab){40000}", REG_ESIZE},
  };
  // The constructor reports failure only by throwing, so the outcome stays at compiles unless the
  // catch replaces it with the error's code.
  for (const Case& c : cases) {
    int outcome = compiles;
    try {
      Regular_Expression pattern(c.pattern, true);
    } catch (const Regular_Expression_Error& error) {
      outcome = error.error_no;
    }
    EXPECT_EQ(outcome, c.outcome) << c.pattern;
  }
}

// Each expected message starts with "1:", the line of the element in the one-line request.
TEST_F(Tag_Statements, has_kv_attribute_errors) {
  struct Case {
    const char* attributes;
    std::vector<std::string> errors;
  };
  const std::string k_error =
      "1: For the attribute \"k\" of the element \"has-kv\" the only allowed values are "
      "non-empty strings.";
  const std::string k_regk = "1: In the element \"has-kv\" only one of the attributes \"k\" and \"regk\" can be nonempty.";
  const std::string regk_regv = "1: In the element \"has-kv\" the attribute \"regk\" must be combined with \"regv\".";
  const std::string v_regv = "1: In the element \"has-kv\" only one of the attributes \"v\" and \"regv\" can be nonempty.";
  const std::string negated_key = "1: In the element \"has-kv\" regular expressions on keys cannot be combined with negation.";
  const std::string modv = "1: In the element \"has-kv\" the attribute \"modv\" can only be empty or std::set to \"not\".";
  const std::string case_error = "1: For the attribute \"case\" of the element \"has-kv\" the only allowed values are \"sensitive\" or \"ignore\".";
  const Case cases[] = {
      {"k=\"a\"", {}},
      {"", {k_error}},
      {"k=\"\" regk=\"\"", {k_error}},
      {"k=\"a\" regk=\"b\" regv=\"c\"", {k_regk}},
      {"regk=\"b\"", {regk_regv}},
      {"regk=\"b\" v=\"c\"", {regk_regv}},
      {"regk=\"b\" v=\"c\" regv=\"d\"", {v_regv}},
      {"regk=\"b\" regv=\"d\" modv=\"not\"", {negated_key}},
      {"k=\"a\" modv=\"NOT\"", {modv}},
      {"k=\"a\" modv=\"no\"", {modv}},
      {"k=\"a\" regv=\"x\" case=\"IGNORE\"", {case_error}},
      {"k=\"a\" regv=\".\"", {}},
      {"k=\"a\" regv=\".*\"", {}},
      {"k=\"a\" regv=\"(\"", {"1: Invalid regular expression: \"(\""}},
      {"regk=\"(\" regv=\"[\"",
       {"1: Invalid regular expression: \"(\"", "1: Invalid regular expression: \"[\""}},
      {"k=\"a\" regv=\"(x)\\1\"",
       {"1: Back-references are not supported in regular expressions: \"(x)\\1\""}},
      {"k=\"a\" other=\"1\"",
       {"1: Unknown attribute \"other\" in element \"has-kv\"."}},
      // Stacked repetitions, as a fuzzed request had them, compile at once;
      // nested counts beyond the matcher's limits are refused.
      {"k=\"a\" regv=\"ar++++++++++++++++++++++++++++++++++++++++\"", {}},
      {"k=\"a\" regv=\"(a{0,255}){0,255}\"",
       {"1: The regular expression is too large (repetition counts up to 1000, 8 MB to "
        "compile): \"(a{0,255}){0,255}\""}},
      {"k=\"a\" regv=\"\\bx\"",
       {"1: Word boundaries are not supported in regular expressions: \"\\bx\""}},
  };
  // Each case gets its own error output, scope and factory, so its errors never mix with the
  // fixture's or with another case's.
  for (const Case& c : cases) {
    Recording_Error_Output local;
    Request_Scope local_scope(&local);
    Statement::Factory own_factory(settings);
    parse_and_validate(own_factory, settings, std::string("<has-kv ") + c.attributes + "/>",
                       &local, parser_execute);
    EXPECT_EQ(local.static_errors, c.errors) << c.attributes;
  }
}

// For a single has-kv the compact and the pretty form are the same text; XML escapes in the
// attributes come back escaped in XML and as backslash escapes in the QL forms.
TEST_F(Tag_Statements, has_kv_prints_back) {
  struct Case {
    const char* attributes;
    const char* xml;
    const char* compact;
  };
  const Case cases[] = {
      {"k=\"highway\" v=\"primary\"", "<has-kv k=\"highway\" v=\"primary\"/>\n",
       "[\"highway\"=\"primary\"]"},
      {"k=\"name\" regv=\"^A\" modv=\"not\" case=\"ignore\"",
       "<has-kv k=\"name\" regv=\"^A\" modv=\"not\" case=\"ignore\"/>\n",
       "[\"name\"!~\"^A\",i]"},
      {"regk=\"^addr:\" regv=\".\"", "<has-kv regk=\"^addr:\" regv=\".\"/>\n",
       "[~\"^addr:\"~\".\"]"},
      {"k=\"a\" modv=\"not\"", "<has-kv k=\"a\" modv=\"not\"/>\n", "[!\"a\"]"},
      // Both spellings of "key absent" print alike; so does a negated
      // key pattern, which is refused but still prints as written.
      {"k=\"a\" regv=\".*\" modv=\"not\"", "<has-kv k=\"a\" regv=\".*\" modv=\"not\"/>\n",
       "[!\"a\"]"},
      {"k=\"a\" regv=\".*\" modv=\"not\" case=\"ignore\"",
       "<has-kv k=\"a\" regv=\".*\" modv=\"not\" case=\"ignore\"/>\n", "[\"a\"!~\".*\",i]"},
      {"regk=\"^a\" regv=\"x\" modv=\"not\"", "<has-kv regk=\"^a\" regv=\"x\" modv=\"not\"/>\n",
       "[~\"^a\"!~\"x\"]"},
      {"k=\"q&quot;\\\" v=\"&lt;x&gt;\"", "<has-kv k=\"q&quot;\\\" v=\"&lt;x&gt;\"/>\n",
       "[\"q\\\"\\\\\"=\"<x>\"]"},
  };
  for (const Case& c : cases) {
    Statement* statement = parse(std::string("<has-kv ") + c.attributes + "/>");
    ASSERT_NE(statement, nullptr) << c.attributes;
    EXPECT_EQ(statement->dump_xml(""), c.xml);
    EXPECT_EQ(statement->dump_compact_ql(""), c.compact);
    EXPECT_EQ(statement->dump_pretty_ql(""), c.compact);
    // Clearing the stack is needed before the next parse, whose check for exactly one top
    // statement would otherwise fail.
    get_statement_stack().clear();
  }
}

// The element types form a bit set, node 1, way 2, relation 4, derived 8 and area 16, so a
// combination is their sum, e.g. "nwr" is 1 + 2 + 4 = 7.
TEST_F(Tag_Statements, query_types_and_type_errors) {
  struct Case {
    const char* type;
    int bits;
    const char* word;
  };
  const Case cases[] = {{"node", 1, "node"}, {"way", 2, "way"},     {"relation", 4, "relation"},
                        {"derived", 8, "derived"}, {"nwr", 7, "nwr"}, {"nw", 3, "nw"},
                        {"wr", 6, "wr"},     {"nr", 5, "nr"},       {"area", 16, "area"}};
  for (const Case& c : cases) {
    Query_Statement* query = parse_query(std::string("<query type=\"") + c.type + "\"/>");
    ASSERT_NE(query, nullptr) << c.type;
    EXPECT_EQ(query->get_element_types(), c.bits);
    EXPECT_EQ(query->dump_xml(""), std::string("<query type=\"") + c.word + "\">\n</query>\n");
    EXPECT_EQ(query->dump_compact_ql(""), std::string(c.word) + ";");
    get_statement_stack().clear();
  }
  // Parsing the "area" query must leave this flag set.
  EXPECT_TRUE(area_usage_flags().area_type_query_built);
  EXPECT_TRUE(errors.static_errors.empty());

  // The empty type, a plural and a capitalized spelling are all refused with the same message.
  for (const char* type : {"", "nodes", "Node"}) {
    Recording_Error_Output local;
    Request_Scope local_scope(&local);
    Statement::Factory own_factory(settings);
    parse_and_validate(own_factory, settings, std::string("<query type=\"") + type + "\"/>",
                       &local, parser_execute);
    EXPECT_EQ(local.static_errors,
              std::vector<std::string>{
                  "1: For the attribute \"type\" of the element \"query\" the only allowed "
                  "values are \"node\", \"way\", \"relation\", \"nwr\", \"nw\", \"wr\", \"nr\", "
                  "or \"area\"."})
        << type;
  }
}

// The case of k8 shows that a value with case="ignore" becomes an anchored pattern in
// key_regex_filters, matching "v8" but not "v88"; k7 without a value lands among the negations as
// a pattern that matches even the empty value, and k9 among them as a case-folding pattern.
TEST_F(Tag_Statements, query_sorts_tag_filters_into_their_lists) {
  Query_Statement* query = parse_query(
      "<query type=\"node\">"
      "<has-kv k=\"k1\"/>"
      "<has-kv k=\"k2\" v=\"v2\"/>"
      "<has-kv k=\"k3\" regv=\"r3\"/>"
      "<has-kv regk=\"rk4\" regv=\"r4\"/>"
      "<has-kv k=\"k5\" v=\"v5\" modv=\"not\"/>"
      "<has-kv k=\"k6\" regv=\"r6\" modv=\"not\"/>"
      "<has-kv k=\"k7\" modv=\"not\"/>"
      "<has-kv k=\"k8\" v=\"V8\" case=\"ignore\"/>"
      "<has-kv k=\"k9\" v=\"v9\" modv=\"not\" case=\"ignore\"/>"
      "</query>");
  ASSERT_NE(query, nullptr);
  EXPECT_TRUE(errors.static_errors.empty());
  const Tag_Filters& filters = query->get_filters();
  EXPECT_EQ(filters.key_filters, std::vector<std::string>{"k1"});
  EXPECT_EQ(filters.key_value_filters, (std::vector<Tag_Filters::Key_Value>{{"k2", "v2"}}));
  ASSERT_EQ(filters.key_regex_filters.size(), 2u);
  EXPECT_EQ(filters.key_regex_filters[0].first, "k3");
  EXPECT_EQ(filters.key_regex_filters[1].first, "k8");
  EXPECT_TRUE(filters.key_regex_filters[1].second->matches("v8"));
  EXPECT_FALSE(filters.key_regex_filters[1].second->matches("v88"));
  ASSERT_EQ(filters.regkey_regex_filters.size(), 1u);
  EXPECT_EQ(filters.key_value_negations, (std::vector<Tag_Filters::Key_Value>{{"k5", "v5"}}));
  ASSERT_EQ(filters.key_regex_negations.size(), 3u);
  EXPECT_EQ(filters.key_regex_negations[0].first, "k6");
  EXPECT_EQ(filters.key_regex_negations[1].first, "k7");
  EXPECT_TRUE(filters.key_regex_negations[1].second->matches(""));
  EXPECT_EQ(filters.key_regex_negations[2].first, "k9");
  EXPECT_TRUE(filters.key_regex_negations[2].second->matches("V9"));
}

// The text and the nested query are each reported, in the order they appear.
TEST_F(Tag_Statements, query_refuses_text_and_foreign_substatements) {
  parse("<query type=\"node\">x<has-kv k=\"a\"/><query type=\"way\"/></query>");
  EXPECT_EQ(errors.static_errors,
            (std::vector<std::string>{
                "1: Element \"query\" must not contain text.",
                "1: Element \"query\" cannot be subelement of element \"query\"."}));
}

// In XML, into prints before type and its quote stays escaped; the compact form appends the target
// as "->.x".
TEST_F(Tag_Statements, query_prints_back_with_its_filters_and_escaped_set_name) {
  Query_Statement* query = parse_query(
      "<query type=\"nw\" into=\"a&quot;b\"><has-kv k=\"amenity\" v=\"pub\"/>"
      "<has-kv k=\"name\"/></query>");
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(query->dump_xml(""),
            "<query into=\"a&quot;b\" type=\"nw\">\n"
            "  <has-kv k=\"amenity\" v=\"pub\"/>\n"
            "  <has-kv k=\"name\"/>\n"
            "</query>\n");
  get_statement_stack().clear();
  query = parse_query(
      "<query type=\"node\" into=\"x\"><has-kv k=\"amenity\" v=\"pub\"/>"
      "<has-kv k=\"name\"/></query>");
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(query->dump_compact_ql(""), "node[\"amenity\"=\"pub\"][\"name\"]->.x;");
  EXPECT_EQ(query->dump_pretty_ql(""),
            "node\n  [\"amenity\"=\"pub\"]\n  [\"name\"]\n  ->.x;");
}

}  // namespace
