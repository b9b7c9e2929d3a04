// Counts of tags and members of hand-made elements, and the values
// statements attach to sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/query/element_functions/element_contexts.h"

namespace {

using namespace element_test;

// Role ids: "a" is 0, "b" is 1 in the test database.
Relation_Skeleton mixed_relation() {
  // Node 1 appears three times, with roles a, b and a, and way 1 once with role a; distinct counts
  // take a type and id as one element, so this relation has two distinct members and two distinct
  // members with role a.
  Relation_Skeleton relation(Uint32_Index(3));
  relation.members = {{Uint64(1), Relation_Entry::NODE, 0},
                      {Uint64(1), Relation_Entry::NODE, 1},
                      {Uint64(1), Relation_Entry::WAY, 0},
                      {Uint64(1), Relation_Entry::NODE, 0}};
  return relation;
}

TEST(Property_Counts, count_the_members_of_relations) {
  const Relation_Skeleton relation = mixed_relation();
  Element_With_Context<Relation_Skeleton> data;
  data.element = &relation;
  struct Case {
    const char* expression;
    const char* count;
  };
  const Case cases[] = {
      {"count_members()", "4"},
      {"count_members(nodes)", "3"},
      {"count_members(ways)", "1"},
      {"count_members(rels)", "0"},
      {"count_members(relations)", "0"},
      // Node 1 with two roles is one element.
      {"count_distinct_members()", "2"},
      {"count_distinct_members(nodes)", "1"},
      {"count_by_role(\"a\")", "3"},
      {"count_by_role(a,ways)", "1"},
      {"count_by_role(\"b\",nodes)", "1"},
      {"count_distinct_by_role(\"a\")", "2"},
      {"count_distinct_by_role(\"a\",nodes)", "1"},
      {"count_by_role(\"nowhere\")", "0"},
      {"count_tags()", "0"},
  };
  // No tags are set in this context, so count_tags() gives 0.
  for (const Case& c : cases)
    EXPECT_EQ(value_of(c.expression, data), c.count) << c.expression;
}

TEST(Property_Counts, count_per_kind) {
  Elements e;
  // Node 1 repeats at both ends, so the way has four members but three distinct ones.
  e.way.nds = {Uint64(1), Uint64(2), Uint64(3), Uint64(1)};
  // The attic copy is rebuilt from the changed way; only then do the third and fourth kinds both
  // show 4 and 3.
  e.attic_way = Attic<Way_Skeleton>(e.way, e.when);
  struct Case {
    const char* expression;
    const char* by_kind;
  };
  const Case cases[] = {
      {"count_tags()", "5|5|5|5|5|5|5|1"},
      {"count_members()", "0|0|4|4|3|3|0|0"},
      {"count_distinct_members()", "0|0|3|3|3|3|0|0"},
      {"count_members(nodes)", "0|0|0|0|1|1|0|0"},
      {"count_distinct_members(ways)", "0|0|0|0|1|1|0|0"},
      {"count_by_role(\"x\")", "0|0|0|0|0|0|0|0"},
      {"count_by_role(\"a\")", "0|0|0|0|3|3|0|0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(values_by_kind(c.expression, e), c.by_kind) << c.expression;
  // Without an element every count, including a role count, is "0" rather than empty.
  for (const Case& c : cases)
    EXPECT_EQ(value_without_element(c.expression), "0") << c.expression;
  // A node context with no tags counts 0 tags.
  Element_With_Context<Node_Skeleton> untagged;
  untagged.element = &e.node;
  EXPECT_EQ(value_of("count_tags()", untagged), "0");
}

TEST(Property_Counts, parse_checks_and_dumps) {
  struct Case {
    const char* expression;
    const char* error;
  };
  const Case cases[] = {
      {"count_members(\"nodes\")",
       "1: count_members(...) can only have one of the words nodes, ways, or relations as an "
       "argument"},
      {"count_members(nodes,ways)",
       "1: count_members(...) can only have one of the words nodes, ways, or relations as an "
       "argument"},
      {"count_by_role()", "1: count_by_role() must have the name of the wanted role as argument"},
      {"count_by_role(\"a\"+\"b\")",
       "1: count_by_role() needs a single literal expression as argument for the wanted role"},
      {"count_by_role(\"a\",\"ways\")",
       "1: count_by_role(...) can only have one of the words nodes, ways, or relations as second "
       "argument"},
      {"count_tags(1)", "1: count_tags(...) does not accept any arguments"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> errors = errors_of(c.expression);
    EXPECT_NE(std::find(errors.begin(), errors.end(), c.error), errors.end())
        << c.expression << ": " << (errors.empty() ? "no error" : errors.front());
  }
  // Compact QL is normalised: rels becomes relations, and bare or single-quoted roles become
  // double-quoted strings.
  const std::pair<const char*, const char*> dumps[] = {
      {"count_members(rels)", "count_members(relations)"},
      {"count_by_role(outer)", "count_by_role(\"outer\")"},
      {"count_distinct_by_role('stop',nodes)", "count_distinct_by_role(\"stop\",nodes)"},
      {"count_tags()", "count_tags()"},
  };
  for (const auto& [text, compact] : dumps) {
    harness::Expression expression(text, Statement::elem_eval);
    ASSERT_NE(expression.evaluator, nullptr) << text;
    EXPECT_EQ(expression.evaluator->dump_compact_ql(""), compact);
  }
}

TEST(Property_Counts, xml_form_checks_its_attributes) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  // Without attributes the type check fails; with type members, an unknown members_type fails;
  // both messages carry their statement's line number, in order.
  factory.create_statement("eval-prop-count", 2, {});
  factory.create_statement("eval-prop-count", 3, {{"type", "members"}, {"members_type", "x"}});
  EXPECT_EQ(errors.static_errors,
            (std::vector<std::string>{
                "2: For the attribute \"type\" of the element \"eval-prop-count\" the only "
                "allowed values are \"tags\", \"members\", \"distinct_members\", \"by_role\", or "
                "\"distinct_by_role\" strings.",
                "3: For the attribute \"members_type\" of the element \"eval-prop-count\" the "
                "only allowed values are \"all\", \"nodes\", \"ways\", or \"relations\" "
                "strings."}));
  Statement* by_role = factory.create_statement(
      "eval-prop-count", 4, {{"type", "by_role"}, {"role", "inner"}, {"members_type", "ways"}});
  EXPECT_EQ(by_role->dump_xml("  "),
            "  <eval-prop-count type=\"by_role\" role=\"inner\" members_type=\"ways\"/>\n");
  EXPECT_EQ(by_role->dump_compact_ql(""), "count_by_role(\"inner\",ways)");
  Statement* all = factory.create_statement("eval-prop-count", 5,
                                            {{"type", "members"}, {"members_type", "all"}});
  // members_type all is the default, so the XML dump leaves it out and compact QL has no argument.
  EXPECT_EQ(all->dump_xml(""), "<eval-prop-count type=\"members\"/>\n");
  EXPECT_EQ(all->dump_compact_ql(""), "count_members()");
}

TEST(Set_Key, reads_the_value_once_from_the_innermost_frame) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  Resource_Manager& rman = runtime();
  rman.set_value("_", "val", "group 1");
  // Builds a set-key expression and evaluates it once, with no element; an expression the factory
  // refuses yields "not built".
  auto value = [&](const std::string& text) {
    harness::Expression expression(text, Statement::once);
    if (!expression.evaluator)
      return std::string("not built");
    Requested_Context request = expression.evaluator->request_context();
    Prepare_Task_Context context(request, *expression.evaluator, rman);
    return expression.evaluator->get_string_task(context, nullptr)->eval(nullptr);
  };
  EXPECT_EQ(value("_.val"), "group 1");
  // An unknown key and an unknown set both give the empty text.
  EXPECT_EQ(value("_.other"), "");
  EXPECT_EQ(value("a.val"), "");
  // A frame holding a set of that name but no values hides the outer ones.
  rman.push_stack_frame();
  Set empty;
  // The empty set now stands under "_" in the inner frame; popping the frame brings back the one
  // with the value.
  rman.swap_set("_", empty);
  EXPECT_EQ(value("_.val"), "");
  rman.pop_stack_frame();
  EXPECT_EQ(value("_.val"), "group 1");

  Statement* xml = factory.create_statement("eval-set-key", 6, {{"key", "a&b"}});
  // A missing from attribute is dumped as "_"; the ampersand is escaped in XML but left raw in
  // compact QL.
  EXPECT_EQ(xml->dump_xml(""), "<eval-set-key from=\"_\" key=\"a&amp;b\"/>\n");
  EXPECT_EQ(xml->dump_compact_ql(""), "_.a&b");
  factory.create_statement("eval-set-key", 7, {{"from", "a"}});
  EXPECT_EQ(errors.static_errors,
            std::vector<std::string>{
                "7: \"eval-set-key\" needs a nonempty key in attribute \"key\" to evaluate."});
  harness::Expression in_make("_.val", Statement::make_item);
  // A set key cannot be built for the make_item context at all.
  EXPECT_EQ(in_make.evaluator, nullptr);
}

}  // namespace
