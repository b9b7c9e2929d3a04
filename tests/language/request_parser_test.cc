// The XML request form: statements from elements, texts, errors, chunks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "query/area_usage_flags.h"
#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/statement_factory.h"
#include "tests/query/recording_error_output.h"
#include "tests/query/unprinted_statement.h"

namespace {

// Records what the parser hands over: children with their leading text and
// the final text.
class Recording_Statement : public Unprinted<Statement> {
 public:
  // Keeps all attributes as given, so tests can compare them as a whole.
  Recording_Statement(int line, const Attributes& attributes, Parsed_Query&)
      : Unprinted(line), attributes(attributes) {}
  void add_statement(Statement* child, std::string text) override {
    // The cast holds because only "rec" elements can become statements in these tests; unknown
    // tags are never added as children.
    children.push_back(static_cast<Recording_Statement*>(child));
    texts.push_back(text);
  }
  // Receives the text after the last child; texts[i] holds the text before child i.
  void add_final_text(std::string text) override { final_text = text; }
  std::string get_name() const override { return "rec"; }
  std::string get_result_name() const override { return ""; }
  void execute(Resource_Manager&) override {}

  Attributes attributes;
  std::vector<Recording_Statement*> children;
  std::vector<std::string> texts;
  std::string final_text;
};

// Makes "<rec>" the one element known to the XML parser here.
Generic_Statement_Maker<Recording_Statement> recording_maker("rec");

class Xml_Form : public ::testing::Test {
 protected:
  // The factory takes the error output installed when it is made.
  void SetUp() override { factory = std::make_unique<Statement::Factory>(settings); }
  // Returns false when parsing or validation reported an error; the outcome is read from the
  // statement stack and the recorded errors.
  bool parse(const std::string& text) {
    return parse_and_validate(*factory, settings, text, &errors, parser_execute);
  }
  Recording_Statement* root() {
    // Every parse is expected to leave exactly one top statement, the root element.
    EXPECT_EQ(get_statement_stack().size(), 1u);
    return static_cast<Recording_Statement*>(get_statement_stack().front());
  }

  // Declaration order matters: errors must exist before the scope that points to it, and the
  // factory is made in SetUp only after the scope is installed.
  Recording_Error_Output errors;
  Request_Scope scope{&errors};
  Parsed_Query settings;
  std::unique_ptr<Statement::Factory> factory;
};

TEST_F(Xml_Form, elements_become_statements_with_lines_attributes_and_texts) {
  // The expected texts keep their whitespace as written: "\n  " before the first child, "\n  tail"
  // before the second, and "end\n" after the last.
  ASSERT_TRUE(parse("<rec a=\"1\">\n  <rec b=\"2\">in</rec>\n  tail<rec/>end\n</rec>"));
  Recording_Statement* top = root();
  EXPECT_EQ(top->get_line_number(), 1);
  EXPECT_EQ(top->attributes, (Statement::Attributes{{"a", "1"}}));
  ASSERT_EQ(top->children.size(), 2u);
  EXPECT_EQ(top->children[0]->get_line_number(), 2);
  EXPECT_EQ(top->children[0]->final_text, "in");
  EXPECT_EQ(top->children[1]->get_line_number(), 3);
  EXPECT_EQ(top->texts, (std::vector<std::string>{"\n  ", "\n  tail"}));
  EXPECT_EQ(top->final_text, "end\n");
}

TEST_F(Xml_Form, unknown_elements_are_reported_and_stop_the_request) {
  EXPECT_FALSE(parse("<rec>\n<nothing><rec/></nothing>\n</rec>"));
  EXPECT_EQ(errors.static_errors,
            std::vector<std::string>{"2: Unknown tag \"nothing\" in line 2."});
  EXPECT_TRUE(root()->children.empty());
}

TEST_F(Xml_Form, syntax_errors_are_reported_with_the_line_where_the_parser_stopped) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"<rec>\n<rec>\n</rec>", "3: no element found"},
      {"<rec>\n\n<rec a=1/></rec>", "3: not well-formed (invalid token)"},
      {"<rec></other>", "1: mismatched tag"},
  };
  // Each case gets its own error output, scope and factory, so errors from one case do not show up
  // in the next.
  for (const Case& c : cases) {
    Recording_Error_Output local;
    Request_Scope local_scope(&local);
    Statement::Factory own_factory(settings);
    EXPECT_FALSE(parse_and_validate(own_factory, settings, c.text, &local, parser_execute));
    EXPECT_EQ(local.parse_errors, std::vector<std::string>{c.error}) << c.text;
  }
}

TEST_F(Xml_Form, long_requests_are_read_in_chunks_without_losing_a_split_tag) {
  // Children padded so that start tags straddle the 8191-byte chunk borders.
  std::string text = "<rec>";
  int children = 0;
  while (text.size() < 20000) {
    // Each child takes 61 bytes; that does not divide the 8191-byte chunk size, so some tags are
    // cut at chunk borders.
    text += std::string(37, ' ') + "<rec attribute=\"value\"/>";
    ++children;
  }
  text += "</rec>";
  ASSERT_TRUE(parse(text));
  // Every child survives the chunking, so no tag split across a border was lost or doubled.
  EXPECT_EQ(root()->children.size(), static_cast<size_t>(children));
}

// Nested elements, one per line, below the root: the innermost is a
// statement at depth `depth`.
std::string nested_request(int depth) {
  std::string text = "<rec>";
  for (int i = 0; i <= depth; ++i)
    text += "\n<rec>";
  for (int i = 0; i <= depth; ++i)
    text += "</rec>";
  return text + "</rec>";
}

TEST_F(Xml_Form, statements_nest_as_deep_as_in_the_compact_form_and_no_deeper) {
  // A dump of the deepest valid request would fill the test log.
  const std::pair<Debug_Level, std::vector<int>> runs[] = {
      {parser_execute, {1023, 1024, 40000}}, {parser_dump_xml, {1024, 40000}}};
  // Both the execute mode and the XML dump mode must apply the same limit.
  for (const auto& [mode, depths] : runs) {
    for (const int depth : depths) {
      Recording_Error_Output local;
      Request_Scope local_scope(&local);
      Statement::Factory own_factory(settings);
      const bool valid =
          parse_and_validate(own_factory, settings, nested_request(depth), &local, mode);
      if (depth == 1023) {
        EXPECT_TRUE(valid) << depth;
        EXPECT_TRUE(local.parse_errors.empty()) << depth;
      } else {
        EXPECT_FALSE(valid) << depth;
        EXPECT_EQ(local.parse_errors,
                  std::vector<std::string>{"1026: Nesting of statements is limited to 1023 levels"})
            << depth;
      }
    }
  }
}

TEST_F(Xml_Form, blank_requests_go_to_the_compact_form) {
  // The compact form makes an empty root of a blank request (whose default
  // output format is not linked into this test).
  parse("  \n ");
  ASSERT_EQ(get_statement_stack().size(), 1u);
  EXPECT_EQ(get_statement_stack().front()->get_name(), "osm-script");
  EXPECT_TRUE(errors.parse_errors.empty());
}

TEST(Area_Level, follows_the_request_and_the_statements_built) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Area_Usage_Flags& flags = area_usage_flags();
  // With no flags set, level 0 stays 0. Once an area query is built, the level rises to 1. With
  // make-area built, a requested level of 2 is kept.
  EXPECT_EQ(determine_area_level(&errors, 0), 0);
  flags.area_query_built = true;
  EXPECT_EQ(determine_area_level(&errors, 0), 1);
  flags.make_area_built = true;
  EXPECT_EQ(determine_area_level(&errors, 2), 2);
  // make-area built while level 0 is requested throws Exit_Error, after recording a runtime error
  // that explains the rule requirement.
  EXPECT_THROW(determine_area_level(&errors, 0), Exit_Error);
  EXPECT_EQ(errors.runtime_errors,
            std::vector<std::string>{
                "Specify --rules to execute a rule. make-area can only appear in rules."});
}

}  // namespace
