// The grouping loop: group order and content, what each pass sees, which
// sets survive the loop, the expression kinds it takes, and its prints.

#include <gtest/gtest.h>

#include "query/sets/for_statement.h"
#include "tests/query/runtime_fakes.h"
#include "tests/query/sets/block_fixture.h"
#include "tests/query/sets/stand_in_evaluators.h"

namespace {

using Kind = Statement::Eval_Return_Type;

class For : public Block_Test {
 protected:
  // Same as the filter fixture's helper: the factory owns the table and the pointer stays valid.
  Value_Table* values(Value_Table::Table table, Kind kind = Statement::string) {
    auto owned = std::make_unique<Value_Table>(std::move(table), kind);
    Value_Table* result = owned.get();
    factory.adopt(std::move(owned));
    return result;
  }
  // A body statement recording each pass as "value: elements" and writing
  // the pass's elements under "x".
  Scripted* recorder(const std::string& name) {
    return scripted("x", [this, name](Resource_Manager& rman, Scripted& self) {
      const std::string* value = rman.get_value(name, "val");
      std::string pass = (value ? *value : "<none>") + ":";
      for (const std::string& text : texts(rman.get_set(name))) pass += " " + text;
      passes.push_back(pass);
      const Set* bound = rman.get_set(name);
      self.write(rman, bound ? *bound : Set());
    });
  }
  // The key is added first, so it becomes the expression, and the recorder reads the output name.
  Statement* loop(Statement* key, const std::string& from = "_", const std::string& into = "_") {
    Statement* result = make("for", {{"from", from}, {"into", into}});
    result->add_statement(key, "");
    result->add_statement(recorder(into), "");
    return result;
  }

  Texts passes;
};

// Trace: n6 has no entry, so it joins n5 under "". In byte order, "" < "10" < "9" < "B" < "a". The
// historic node an7 shares "10" with n2, and w8 shares "a" with n3.
TEST_F(For, runs_one_pass_per_value_in_byte_order_with_the_value_as_val) {
  Set input = node_set({1, 2, 3, 4, 5, 6});
  input.ways[Uint31_Index(5u)].emplace_back(Uint32_Index(8u));
  input.attic_nodes[Uint32_Index(1u)].emplace_back(Node_Skeleton(Uint64(7u), 0u), 100u);
  put("_", input);
  loop(values({{"n1", {"9"}},
               {"n2", {"10"}},
               {"n3", {"a"}},
               {"n4", {"B"}},
               {"n5", {""}},
               {"w8", {"a"}},
               {"an7", {"10"}}}))
      ->execute(rman);
  // The empty value first, texts by bytes: "10" before "9", "B" before
  // "a"; a node with no entry has the empty value; a group holds several
  // kinds under their own indexes.
  EXPECT_EQ(passes, (Texts{": n5 n6", "10: n2 an7@100", "9: n1", "B: n4", "a: n3 w8"}));
  // "x" holds the last pass's group, the one for "a".
  EXPECT_EQ(get("x"), (Texts{"n3", "w8"}));
}

TEST_F(For, a_list_value_puts_an_element_into_each_of_its_groups) {
  put("_", node_set({1, 2, 3}));
  // Lists: n1 goes to both "a" and "b", while n3 enters "a" once per listing.
  loop(values({{"n1", {"b", "a"}}, {"n2", {}}, {"n3", {"a", "a"}}}, Statement::container))
      ->execute(rman);
  // n2 with its empty list joins no group; n3, listed twice, is in "a" twice.
  EXPECT_EQ(passes, (Texts{"a: n1 n3 n3", "b: n1"}));
}

TEST_F(For, leaves_the_output_empty_and_the_body_results_of_the_last_pass) {
  struct Case {
    const char* what;
    const char* from;
    const char* into;
    bool input_exists;
    bool input_empty;
    Texts passes;
    Texts x_after;  // "x" held "n100" before the loop
  };
  // `x_after` is the last group when any pass ran; otherwise it is the untouched n100. The n50
  // entry never shows in a pass: it is either overwritten by the input, or it sits in the output,
  // which is not looped over.
  const Case cases[] = {
      {"default names", "_", "_", true, false, {"1: n1", "2: n2"}, {"n2"}},
      {"input and output differ", "a", "b", true, false, {"1: n1", "2: n2"}, {"n2"}},
      {"empty input", "a", "b", true, true, {}, {"n100"}},
      {"missing input runs no pass", "a", "b", false, false, {}, {"n100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    passes.clear();
    rman.clear_sets();
    put("x", node_set({100}));
    put(c.into, node_set({50}));  // never grouped, whatever the names
    rman.set_value(c.into, "val", "outer");
    // When `from` equals `into`, this overwrites the n50 set put just above.
    if (c.input_exists) put(c.from, c.input_empty ? Set() : node_set({1, 2}));
    loop(values({{"n1", {"1"}}, {"n2", {"2"}}, {"n50", {"5"}}}), c.from, c.into)->execute(rman);
    EXPECT_EQ(passes, c.passes);
    // After the loop the output is empty and its "val" is gone, even though it was set to "outer"
    // before.
    EXPECT_EQ(get(c.into), Texts{});
    EXPECT_EQ(rman.get_value(c.into, "val"), nullptr);
    EXPECT_EQ(get("x"), c.x_after);
    // When the names differ, the input keeps its elements.
    if (std::string(c.from) != c.into && c.input_exists)
      EXPECT_EQ(get(c.from).size(), c.input_empty ? 0u : 2u);
    // Depth 1 shows the loop's frame is closed again.
    EXPECT_EQ(rman.stack_depth(), 1u);
  }
}

TEST_F(For, runs_nothing_and_changes_nothing_without_an_expression) {
  put("_", node_set({1}));
  Statement* without = make("for");
  without->execute(rman);
  // Unlike the geometry case below, this expression-less loop does not even empty the output.
  EXPECT_EQ(get("_"), Texts{"n1"});  // not even the output is emptied
}

TEST_F(For, an_expression_without_a_task_forms_no_group) {
  put("_", node_set({1}));
  // A geometry expression gives no task, so no groups form, yet the output is emptied.
  Value_Table* geometry = values({{"n1", {"1"}}}, Statement::geometry);
  loop(geometry)->execute(rman);
  EXPECT_EQ(passes, Texts{});
  EXPECT_EQ(get("_"), Texts{});
  EXPECT_EQ(geometry->tasks_given, 1);  // asked once, for the whole set
}

TEST_F(For, takes_the_first_evaluator_as_expression_and_reports_what_comes_before) {
  // Expected errors: the "ref" attribute, one evaluator error for each of the two statements ahead
  // of the table, and the "newer" child. The table then serves as the expression, and the recorder
  // runs as the body.
  Statement* statement = make("for", {{"ref", "1"}});
  statement->add_statement(nullptr, "");
  statement->add_statement(make("item", {{"from", "a"}}), "");
  statement->add_statement(values({{"n1", {"k"}}}), "");
  Named_Statement newer("newer", 3);
  statement->add_statement(&newer, "");
  statement->add_statement(recorder("_"), "  ");
  EXPECT_EQ(
      errors.static_errors,
      (std::vector<std::string>{"1: Unknown attribute \"ref\" in element \"for\".",
                                "1: A For statement must have an Evaluator as first sub-statement.",
                                "1: A For statement must have an Evaluator as first sub-statement.",
                                "1: \"newer\" can appear only inside \"query\" statements."}));
  put("_", node_set({1}));
  statement->execute(rman);
  EXPECT_EQ(passes, Texts{"k: n1"});
}

TEST_F(For, refuses_an_xml_expression_that_gives_neither_text_nor_list) {
  struct Case {
    const char* element;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"test-geometry",
       {"1: Evaluator for string or container expected, but element \"test-geometry\" is an "
        "evaluator for geometry."}},
      {"test-container", {}},
  };
  for (const Case& c : cases) {
    errors.static_errors.clear();
    Statement* statement = make("for");
    statement->add_statement(make(c.element), "");
    EXPECT_EQ(errors.static_errors, c.errors) << c.element;
  }
}

// A body that makes no check of its own, over many groups: the loop checks
// the limits itself, so the time limit ends it long before its last pass,
// while its frame is still open.
TEST_F(For, passes_whose_body_makes_no_check_stop_at_the_time_limit) {
  // The fake clock starts inside the one-unit limit; the first pass moves it to 2, past the limit.
  uint64_t now = 0;
  rman.set_clock([&now] { return now; });
  rman.max_allowed_time = 1;
  std::vector<uint64_t> ids;
  Value_Table::Table table;
  for (uint64_t id = 1; id <= 40000; ++id) {
    ids.push_back(id);
    table["n" + std::to_string(id)] = {std::to_string(id)};
  }
  put("_", node_set(ids));
  Statement* statement = make("for");
  statement->add_statement(values(std::move(table)), "");
  statement->add_statement(scripted("x", [&now](Resource_Manager&, Scripted&) { now = 2; }), "");
  // The throw comes from the loop's own check between passes, and it leaves the loop's frame open
  // at depth 2.
  EXPECT_THROW(statement->execute(rman), Resource_Error);
  ASSERT_EQ(rman.stack_depth(), 2u);
  EXPECT_LT(rman.top_frame()->loop_count, 40000u);
}

TEST_F(For, prints_names_only_when_they_are_not_the_default) {
  struct Case {
    const char* from;
    const char* into;
    const char* xml;
    const char* compact;
    const char* pretty;
  };
  // Default "_" names are left out of the prints. A quote and "<" in a name are escaped in XML but
  // printed raw in the QL forms.
  const Case cases[] = {
      {"_", "_", "<for>\n  <test-tag k=\"k\"/>\n  <item from=\"a\"/>\n</for>\n",
       "for(t[\"k\"]){.a;}", "for(t[\"k\"]){\n  .a;\n}"},
      {"__", "b",
       "<for from=\"__\" into=\"b\">\n  <test-tag k=\"k\"/>\n  <item from=\"a\"/>\n</for>\n",
       "for.__->.b(t[\"k\"]){.a;}", "for.__->.b(t[\"k\"]){\n  .a;\n}"},
      {"a\"<", "_",
       "<for from=\"a&quot;&lt;\">\n  <test-tag k=\"k\"/>\n  <item from=\"a\"/>\n</for>\n",
       "for.a\"<(t[\"k\"]){.a;}", "for.a\"<(t[\"k\"]){\n  .a;\n}"},
  };
  for (const Case& c : cases) {
    Statement* statement = make("for", {{"from", c.from}, {"into", c.into}});
    statement->add_statement(make("test-tag", {{"k", "k"}}), "");
    statement->add_statement(make("item", {{"from", "a"}}), "");
    EXPECT_EQ(statement->dump_xml(""), c.xml);
    EXPECT_EQ(statement->dump_compact_ql(""), c.compact);
    EXPECT_EQ(statement->dump_pretty_ql(""), c.pretty);
    // The form inside a query equals the compact print.
    EXPECT_EQ(statement->dump_ql_in_query(""), c.compact);
  }
  // An empty loop still prints its tags in XML, and empty parentheses and braces in compact form.
  EXPECT_EQ(make("for")->dump_xml("  "), "  <for>\n  </for>\n");
  EXPECT_EQ(make("for")->dump_compact_ql(""), "for(){}");
}

}  // namespace
