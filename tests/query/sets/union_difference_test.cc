// Union and difference of substatement results, the sets their
// substatements leave behind, and their static errors and dumps.

#include <gtest/gtest.h>

#include "tests/query/runtime_fakes.h"
#include "tests/query/sets/block_fixture.h"

namespace {

// A statement without a result set, such as an evaluator.
class Resultless : public Named_Statement {
 public:
  // It has a name but an empty result name, so union and difference reject it as a subelement.
  Resultless() : Named_Statement("eval-fixed", 1) {}
  std::string get_result_name() const override { return ""; }
};

class Set_Algebra : public Block_Test {};

TEST_F(Set_Algebra, union_gathers_each_result_once_and_keeps_the_other_sets) {
  // The union runs its substatements in order. Each one writes its own set, and the union gathers
  // every element once into "r".
  Statement* all = make("union", {{"into", "r"}});
  all->add_statement(writer("_", node_set({1, 2})), "");
  all->add_statement(writer("a", merged(node_set({2, 3}), way_set({5}))), "");
  all->add_statement(scripted("_", [](Resource_Manager& rman, Scripted& self) {
    // A substatement sees "_" as the previous one left it.
    Set seen = *rman.get_set("_");
    // "_" still holds n1 and n2 from the first writer here, so this writes n1, n2 and n4.
    self.write(rman, merged(seen, node_set({4})));
  }), "");
  all->execute(rman);
  EXPECT_EQ(get("r"), (Texts{"n1", "n2", "n3", "n4", "w5"}));
  EXPECT_EQ(get("a"), (Texts{"n2", "n3", "w5"}));
  EXPECT_EQ(get("_"), (Texts{"n1", "n2", "n4"}));
  // The stack depth is unchanged, so running the block leaves no frame behind.
  EXPECT_EQ(rman.stack_depth(), 1u);
}

TEST_F(Set_Algebra, union_substatements_read_the_result_as_it_was_before) {
  put("_", node_set({9}));
  Texts seen;
  Statement* all = make("union");
  all->add_statement(scripted("b", [&seen](Resource_Manager& rman, Scripted& self) {
    seen = texts(rman.get_set("_"));
    self.write(rman, node_set({1}));
  }), "");
  all->execute(rman);
  EXPECT_EQ(seen, Texts{"n9"});
  // The union's output replaces n9 rather than adding to it, even though the substatement saw n9.
  EXPECT_EQ(get("_"), Texts{"n1"});  // not united with the earlier content
}

TEST_F(Set_Algebra, empty_union_empties_the_result_of_its_block) {
  put("_", node_set({9}));
  make("union")->execute(rman);
  EXPECT_EQ(get("_"), Texts{});
  // A result that lives further out is not touched.
  put("r", node_set({9}));
  // In the new frame, "r" resolves to a set that is not in the current frame, and an empty union
  // must leave it as it is.
  rman.push_stack_frame();
  make("union", {{"into", "r"}})->execute(rman);
  EXPECT_EQ(get("r"), Texts{"n9"});
}

TEST_F(Set_Algebra, difference_takes_the_second_result_from_the_first) {
  struct Case {
    const char* what;
    int operands;
    bool first_exists;
    Texts result;
  };
  // With two operands, {n1, n2, n3, w5, w6} minus {n2, n4, w5} leaves {n1, n3, w6}. With one
  // operand the first result is copied unchanged.
  const Case cases[] = {
      {"two operands", 2, true, {"n1", "n3", "w6"}},
      {"one operand copies", 1, true, {"n1", "n2", "n3", "w5", "w6"}},
      {"no operand leaves the result alone", 0, true, {"n77"}},
      {"missing first result", 2, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Sets from the previous case are cleared, and "r" is preset to n77, so each case shows
    // whether the difference overwrote it.
    rman.clear_sets();
    put("r", node_set({77}));
    Statement* minus = make("difference", {{"into", "r"}});
    if (c.operands >= 1) {
      minus->add_statement(
          c.first_exists ? writer("a", merged(node_set({1, 2, 3}), way_set({5, 6})))
                         : scripted("missing", [](Resource_Manager&, Scripted&) {}),
          "");
    }
    if (c.operands >= 2) minus->add_statement(writer("b", merged(node_set({2, 4}), way_set({5}))), "");
    minus->execute(rman);
    EXPECT_EQ(get("r"), c.result);
  }
}

TEST_F(Set_Algebra, second_operand_of_a_difference_sees_the_first_result) {
  Texts seen;
  Statement* minus = make("difference", {{"into", "r"}});
  minus->add_statement(writer("a", node_set({1, 2})), "");
  minus->add_statement(scripted("b", [&seen](Resource_Manager& rman, Scripted& self) {
    // While the second operand runs, "r" already holds the first operand's result.
    seen = texts(rman.get_set("r"));
    self.write(rman, node_set({1}));
  }), "");
  minus->execute(rman);
  EXPECT_EQ(seen, (Texts{"n1", "n2"}));
  EXPECT_EQ(get("r"), Texts{"n2"});
  // "a" still holds the first operand's full set after the difference.
  EXPECT_EQ(get("a"), (Texts{"n1", "n2"}));
}

TEST_F(Set_Algebra, refuse_children_without_a_result_and_extra_operands) {
  Resultless evaluator;
  Named_Statement newer("newer", 1);
  Statement* all = make("union", {{"from", "x"}});
  all->add_statement(&evaluator, "");
  all->add_statement(&newer, "");
  Statement* minus = make("difference");
  minus->add_statement(&evaluator, "");
  for (int i = 0; i < 3; ++i) minus->add_statement(writer("_", Set()), "");
  // Errors appear in the order the statements were built and added. The operand-count message
  // appears only once, even though three writers follow the rejected evaluator.
  EXPECT_EQ(errors.static_errors,
            (std::vector<std::string>{
                "1: Unknown attribute \"from\" in element \"union\".",
                "1: Element \"eval-fixed\" cannot be subelement of element \"union\".",
                "1: \"newer\" can appear only inside \"query\" statements.",
                "1: Element \"eval-fixed\" cannot be subelement of element \"difference\".",
                "1: A set difference always requires exactly two substatements: the set of "
                "elements to copy to the result minus the set of elements to leave out in the "
                "result."}));
}

TEST_F(Set_Algebra, print_their_operands_in_each_notation) {
  struct Case {
    const char* element;
    const char* into;
    int operands;
    const char* xml;
    const char* compact;
    const char* pretty;
  };
  // An output into "_" prints no into attribute and no "->" suffix. A name like "<&>" is escaped
  // in XML but printed as written in both QL forms. A difference separates its operands with "- "
  // in compact form and with a "-" line in pretty form.
  const Case cases[] = {
      {"union", "_", 0, "<union>\n</union>\n", "();", "(\n);"},
      {"union", "x", 2, "<union into=\"x\">\n  <item from=\"a\"/>\n  <item from=\"b\"/>\n</union>\n",
       "(.a;.b;)->.x;", "(\n  .a;\n  .b;\n)->.x;"},
      {"difference", "x", 2,
       "<difference into=\"x\">\n  <item from=\"a\"/>\n  <item from=\"b\"/>\n</difference>\n",
       "(.a;- .b;)->.x;", "(\n  .a;\n  -\n  .b;\n)->.x;"},
      {"difference", "_", 1, "<difference>\n  <item from=\"a\"/>\n</difference>\n", "(.a;);",
       "(\n  .a;\n);"},
      {"union", "<&>", 0, "<union into=\"&lt;&amp;&gt;\">\n</union>\n", "()->.<&>;",
       "(\n)->.<&>;"},
  };
  for (const Case& c : cases) {
    Statement* block = make(c.element, {{"into", c.into}});
    const char* names[] = {"a", "b"};
    for (int i = 0; i < c.operands; ++i) block->add_statement(make("item", {{"from", names[i]}}), "");
    EXPECT_EQ(block->dump_xml(""), c.xml);
    EXPECT_EQ(block->dump_compact_ql(""), c.compact);
    EXPECT_EQ(block->dump_pretty_ql(""), c.pretty);
  }
}

}  // namespace
