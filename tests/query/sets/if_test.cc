// The condition statement: the truth of the condition text, which branch
// runs, how children are sorted into branches, the errors of its XML form
// and its prints.

#include <gtest/gtest.h>

#include "language/request_parser.h"
#include "tests/query/runtime_fakes.h"
#include "tests/query/sets/block_fixture.h"
#include "tests/query/sets/stand_in_evaluators.h"

namespace {

// Block fixture for the condition statement; children are added in the order the statement sorts
// them: condition first, then-branch, else marker, else-branch.
class If : public Block_Test {
 protected:
  // Builds a condition whose result is the fixed text, declared as the given evaluator kind; the
  // factory takes ownership so it lives as long as the statements using it, and a raw pointer is
  // returned for add_statement.
  Value_Table* condition(const std::string& text,
                         Statement::Eval_Return_Type kind = Statement::string) {
    auto owned = std::make_unique<Value_Table>(Value_Table::Table{}, kind, text);
    Value_Table* result = owned.get();
    factory.adopt(std::move(owned));
    return result;
  }
  // Writes its own name under "ran", so the branch that ran is visible.
  Scripted* branch(const std::string& name) {
    // The lambda copies the name and appends it to ran on each execution.
    return scripted("ran", [this, name](Resource_Manager&, Scripted&) { ran.push_back(name); });
  }

  // Names of the branches that ran, in run order; cleared before each case in the table tests.
  Texts ran;
};

TEST_F(If, runs_the_then_branch_exactly_when_the_condition_text_is_true) {
  struct Case {
    const char* text;
    bool is_true;
  };
  const Case cases[] = {
      // False: empty, or the whole text reads as the number zero.
      {"", false}, {"0", false}, {"0.0", false}, {"-0", false}, {"+0", false}, {"0e5", false},
      {"0x0", false}, {" 0", false}, {"1e-400", false},
      // True: anything else, text left over included.
      {"0 ", true}, {"   ", true}, {"1", true}, {"-1", true}, {"0.5", true}, {"abc", true},
      {"0a", true}, {"nan", true}, {"inf", true},
  };
  // Each case builds a fresh statement with one branch on each side, so exactly one name ends in
  // ran. A leading space still reads as zero while a trailing one makes the text true, and
  // "1e-400" reads as zero.
  for (const Case& c : cases) {
    ran.clear();
    Statement* statement = make("if");
    statement->add_statement(condition(c.text), "");
    statement->add_statement(branch("then"), "");
    statement->add_statement(make("else"), "");
    statement->add_statement(branch("else"), "");
    statement->execute(rman);
    EXPECT_EQ(ran, Texts{c.is_true ? "then" : "else"}) << '"' << c.text << '"';
  }
}

TEST_F(If, sorts_children_into_branches_at_the_first_else) {
  Statement* statement = make("if");
  statement->add_statement(condition("0"), "");
  statement->add_statement(branch("a"), "");
  statement->add_statement(make("else"), "");
  statement->add_statement(branch("b"), "");
  statement->add_statement(make("else"), "");
  // Neither the second else marker nor the null child splits or errors: with condition "0", b and
  // c both run as the else-branch and no static error is recorded.
  statement->add_statement(nullptr, "");
  statement->add_statement(branch("c"), "");
  statement->execute(rman);
  EXPECT_EQ(ran, (Texts{"b", "c"}));
  EXPECT_EQ(errors.static_errors, std::vector<std::string>{});
}

TEST_F(If, runs_the_branch_in_the_current_frame) {
  Statement* statement = make("if");
  statement->add_statement(condition("1"), "");
  statement->add_statement(writer("a", node_set({3})), "");
  statement->execute(rman);
  // The branch writes "a" into the caller's set frame, and the if itself names no result set.
  EXPECT_EQ(get("a"), Texts{"n3"});
  EXPECT_EQ(statement->get_result_name(), "");
}

TEST_F(If, without_a_condition_or_its_text_counts_as_false) {
  struct Case {
    const char* what;
    Value_Table* condition;
  };
  const Case cases[] = {
      {"no condition", nullptr},
      {"a condition with no text task", condition("1", Statement::container)},
  };
  for (const Case& c : cases) {
    ran.clear();
    Statement* statement = make("if");
    // Without a condition the then-branch becomes the first child, and then neither branch runs; a
    // condition of container kind, which gives no text, sends control to the else-branch.
    if (c.condition) statement->add_statement(c.condition, "");
    statement->add_statement(branch("then"), "");
    statement->add_statement(make("else"), "");
    statement->add_statement(branch("else"), "");
    statement->execute(rman);
    EXPECT_EQ(ran, c.condition ? Texts{"else"} : Texts{}) << c.what;
  }
}

TEST_F(If, reports_children_before_the_condition_and_other_errors_of_its_xml_form) {
  struct Case {
    const char* what;
    const char* xml;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"else before the condition",
       "<if><else/><test-literal v=\"1\"/><print/></if>",
       {"1: An If statement must have an Evaluator as first sub-statement."}},
      {"a child of else",
       "<if><test-literal v=\"1\"/><else><print/></else></if>",
       {"1: Element \"print\" cannot be subelement of element \"else\"."}},
      {"an attribute",
       "<if a=\"1\"><test-literal v=\"1\"/></if>",
       {"1: Unknown attribute \"a\" in element \"if\"."}},
      {"a condition that gives no text",
       "<if><test-container/></if>",
       {"1: Evaluator for string expected, but element \"test-container\" is an evaluator for "
        "container."}},
      {"attributes of else are accepted", "<if><test-literal v=\"1\"/><else x=\"1\"/></if>", {}},
  };
  for (const Case& c : cases) {
    // Each XML case gets its own recorder, scope, settings and factory, so parse and static errors
    // are gathered per case and the fixture's recorder stays untouched.
    Recording_Error_Output xml_errors;
    Request_Scope xml_scope(&xml_errors);
    Parsed_Query xml_settings;
    Statement::Factory xml_factory(xml_settings);
    parse_and_validate(xml_factory, xml_settings,
                       std::string("<osm-script>") + c.xml + "</osm-script>", &xml_errors,
                       parser_execute);
    // Parse errors come before static errors in the compared list.
    std::vector<std::string> reported = xml_errors.parse_errors;
    reported.insert(reported.end(), xml_errors.static_errors.begin(),
                    xml_errors.static_errors.end());
    EXPECT_EQ(reported, c.errors) << c.what;
  }
}

TEST_F(If, refuses_newer_in_a_branch) {
  Statement* statement = make("if");
  statement->add_statement(condition("1"), "");
  Named_Statement newer("newer", 3);
  statement->add_statement(&newer, "");
  EXPECT_EQ(errors.static_errors,
            std::vector<std::string>{"1: \"newer\" can appear only inside \"query\" statements."});
}

TEST_F(If, prints_both_branches_alike) {
  Statement* statement = make("if");
  statement->add_statement(make("test-literal", {{"v", "1"}}), "");
  statement->add_statement(make("item", {{"from", "a"}}), "");
  statement->add_statement(make("else"), "");
  statement->add_statement(make("item", {{"from", "b"}}), "");
  statement->add_statement(make("foreach"), "");
  // Both branches print at the same depth with the else marker between them; without an
  // else-branch nothing of else appears. The marker alone prints with its indent in XML and pretty
  // form, while the compact form drops the indent and ends with a newline.
  EXPECT_EQ(statement->dump_xml(""),
            "<if>\n  <test-literal v=\"1\"/>\n  <item from=\"a\"/>\n  <else/>\n"
            "  <item from=\"b\"/>\n  <foreach>\n  </foreach>\n</if>\n");
  EXPECT_EQ(statement->dump_compact_ql(""), "if(1){.a;}else{.b;foreach{}}");
  EXPECT_EQ(statement->dump_pretty_ql(""), "if (1)\n{\n  .a;\n}\nelse\n{\n  .b;\n  foreach{\n}\n}");
  Statement* then_only = make("if");
  then_only->add_statement(make("test-literal", {{"v", "0"}}), "");
  then_only->add_statement(make("item", {{"from", "a"}}), "");
  EXPECT_EQ(then_only->dump_compact_ql(""), "if(0){.a;}");
  EXPECT_EQ(then_only->dump_xml(""),
            "<if>\n  <test-literal v=\"0\"/>\n  <item from=\"a\"/>\n</if>\n");
  Statement* marker = make("else");
  EXPECT_EQ(marker->dump_xml("  "), "  <else/>\n");
  EXPECT_EQ(marker->dump_compact_ql("  "), "else\n");
  EXPECT_EQ(marker->dump_pretty_ql("  "), "  else\n");
}

}  // namespace
