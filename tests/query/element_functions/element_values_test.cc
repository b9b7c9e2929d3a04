// Constants, ids, types, tags and metadata of hand-made elements of every
// kind, read through the front end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/query/element_functions/element_contexts.h"

namespace {

using namespace element_test;

// Ids: node (1<<40)+5 = 1099511627781, way 4294967295, derived 1<<35 = 34359738368. The derived
// type is its own name "stats", and its only tag is k=v. t["empty"] is empty even where the tag
// exists, and is_tag() tells the two apart. The area has no metadata, so its metadata fields stay
// empty. A single-quoted text and "007" stay literal text.
TEST(Element_Values, give_per_kind_what_the_element_carries) {
  const Elements e;
  struct Case {
    const char* expression;
    const char* by_kind;  // node|attic node|way|attic way|relation|attic relation|area|derived
  };
  const Case cases[] = {
      {"id()", "1099511627781|1099511627781|4294967295|4294967295|12|12|2400000012|34359738368"},
      {"type()", "node|node|way|way|relation|relation|area|stats"},
      {"t[\"name\"]", "Foo|Foo|Foo|Foo|Foo|Foo|Foo|"},
      {"t[\"k\"]", "|||||||v"},
      {"t[\"na\"+\"me\"]", "Foo|Foo|Foo|Foo|Foo|Foo|Foo|"},
      {"t[\"empty\"]", "|||||||"},
      {"is_tag(\"empty\")", "1|1|1|1|1|1|1|0"},
      {"is_tag(name)", "1|1|1|1|1|1|1|0"},
      {"is_tag(\"missing\")", "0|0|0|0|0|0|0|0"},
      {"version()", "3|3|4|4|4|4||"},
      {"timestamp()", "2019-04-01T12:00:05Z|2019-04-01T12:00:05Z|2019-04-01T12:00:05Z|"
                      "2019-04-01T12:00:05Z|2019-04-01T12:00:05Z|2019-04-01T12:00:05Z||"},
      {"changeset()", "42|42|43|43|43|43||"},
      {"uid()", "7|7|8|8|8|8||"},
      {"user()", "alice|alice|alice|alice|alice|alice||"},
      {"::", "|||||||"},
      {"'abc'", "abc|abc|abc|abc|abc|abc|abc|abc"},
      {"007", "007|007|007|007|007|007|007|007"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(values_by_kind(c.expression, e), c.by_kind) << c.expression;
}

// Only constants yield text with no element; escapes are decoded ("a\nb") and "1.50" keeps its
// trailing zero.
TEST(Element_Values, are_empty_without_element_except_constants) {
  for (const char* text : {"id()", "type()", "t[\"name\"]", "is_tag(\"name\")", "version()",
                           "timestamp()", "changeset()", "uid()", "user()", "::"})
    EXPECT_EQ(value_without_element(text), "") << text;
  EXPECT_EQ(value_without_element("\"a\\nb\""), "a\nb");
  EXPECT_EQ(value_without_element("1.50"), "1.50");
}

// A context holding only the element yields empty tags and metadata, and is_tag gives "0". With
// metadata but no user name, uid() still reads 7. A default derived context with no element yields
// empty type and id.
TEST(Element_Values, are_empty_where_the_holder_requested_nothing) {
  Elements e;
  Element_With_Context<Node_Skeleton> bare;
  bare.element = &e.node;
  for (const char* text : {"t[\"name\"]", "version()", "timestamp()", "changeset()", "uid()",
                           "user()"})
    EXPECT_EQ(value_of(text, bare), "") << text;
  EXPECT_EQ(value_of("is_tag(\"name\")", bare), "0");
  // Metadata whose user id has no name.
  Element_With_Context<Node_Skeleton> nameless = e.node_context();
  nameless.user_name = nullptr;
  EXPECT_EQ(value_of("user()", nameless), "");
  EXPECT_EQ(value_of("uid()", nameless), "7");
  Element_With_Context<Derived_Structure> no_record;
  EXPECT_EQ(value_of("type()", no_record), "");
  EXPECT_EQ(value_of("id()", no_record), "");
}

// "::" reads the tag whose key the caller passes; a null key or no element gives the empty text.
TEST(Element_Values, generic_value_reads_the_key_the_holder_hands_in) {
  const Elements e;
  harness::Expression expression("::", Statement::elem_eval);
  auto task = string_task(expression);
  const std::string key = "highway";
  EXPECT_EQ(task->eval(e.way_context(), &key), "primary");
  EXPECT_EQ(task->eval(e.way_context(), nullptr), "");
  EXPECT_EQ(task->eval(&key), "");
}

// A second "a" is added, yet keys() lists it once, sorted by bytes; an empty context and no
// element both give an empty list, and a container evaluator offers no string task.
TEST(Element_Values, keys_lists_each_key_once_in_byte_order) {
  Elements e;
  e.tags.push_back({"a", "again"});
  harness::Expression expression("keys()", Statement::elem_eval);
  ASSERT_TRUE(expression.all_errors().empty());
  EXPECT_EQ(expression.evaluator->return_type(), Statement::container);
  Prepare_Task_Context& context = expression.context.emplace(
      expression.evaluator->request_context(), *expression.evaluator, harness::empty_runtime());
  auto task = expression.evaluator->get_container_task(context, nullptr);
  const std::vector<std::string> sorted = {"a", "b", "empty", "highway", "name"};
  EXPECT_EQ(task->eval(e.way_context(), nullptr), sorted);
  EXPECT_EQ(task->eval(e.derived_context(), nullptr), std::vector<std::string>{"k"});
  EXPECT_EQ(task->eval(Element_With_Context<Node_Skeleton>{}, nullptr),
            std::vector<std::string>{});
  EXPECT_EQ(task->eval(nullptr), std::vector<std::string>{});
  EXPECT_EQ(expression.evaluator->get_string_task(*expression.context, nullptr), nullptr);
}

// Each function requests only the usage its task reads: nested t[t["a"]] still needs only TAGS,
// user() alone also needs user names, and a constant requests nothing (0).
TEST(Element_Values, request_what_their_tasks_read) {
  struct Case {
    const char* expression;
    uint32_t usage;
    bool user_names;
  };
  const Case cases[] = {
      {"id()", Set_Usage::SKELETON, false},      {"type()", Set_Usage::SKELETON, false},
      {"t[\"a\"]", Set_Usage::TAGS, false},      {"is_tag(a)", Set_Usage::TAGS, false},
      {"keys()", Set_Usage::TAGS, false},        {"::", Set_Usage::TAGS, false},
      {"version()", Set_Usage::META, false},     {"user()", Set_Usage::META, true},
      {"t[t[\"a\"]]", Set_Usage::TAGS, false},   {"'x'", 0, false},
  };
  for (const Case& c : cases) {
    harness::Expression expression(c.expression, Statement::elem_eval);
    ASSERT_NE(expression.evaluator, nullptr) << c.expression;
    const Requested_Context request = expression.evaluator->request_context();
    EXPECT_EQ(request.pending_usage, c.usage) << c.expression;
    EXPECT_EQ(request.user_names, c.user_names) << c.expression;
  }
}

TEST(Element_Values, refuse_malformed_calls_with_their_messages) {
  struct Case {
    const char* expression;
    const char* first_error;
  };
  const Case cases[] = {
      {"abc", "1: Put quotation marks around \"abc\" if it should be a constant and not a tag "
              "evaluation."},
      {"s[\"name\"]", "1: Tag evaulation needs function name \"t\" before the left bracket"},
      {"is_tag(\"a\"+\"b\")", "1: is_tag(key) needs a simple string as argument"},
      {"version(1)", "1: version(...) does not accept any arguments"},
  };
  // Here the first message must match exactly, unlike the geometry test, which searches the list.
  for (const Case& c : cases) {
    const std::vector<std::string> errors = errors_of(c.expression);
    ASSERT_FALSE(errors.empty()) << c.expression;
    EXPECT_EQ(errors.front(), c.first_error) << c.expression;
  }
  // Element functions fail in the once context while "::" does not; "inf" and "nan" parse as
  // constants.
  EXPECT_FALSE(errors_of("id()", Statement::once).empty());
  EXPECT_FALSE(errors_of("is_tag()").empty());
  EXPECT_TRUE(errors_of("inf").empty());
  EXPECT_TRUE(errors_of("nan").empty());
  EXPECT_TRUE(errors_of("::", Statement::once).empty());
}

// An unknown attribute is reported but the statement is still returned. eval-fixed without v dumps
// as an empty quoted text. A second child of eval-value is reported and left out of both dumps.
// With no key child, eval-value reads the tag whose key is empty.
TEST(Element_Values, xml_forms_check_attributes_and_substatements) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  auto* id = factory.create_statement("eval-id", 3, {{"v", "1"}});
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(errors.static_errors, std::vector<std::string>{
                                      "3: Unknown attribute \"v\" in element \"eval-id\"."});
  errors.static_errors.clear();
  auto* fixed = factory.create_statement("eval-fixed", 4, {});
  EXPECT_EQ(fixed->dump_compact_ql(""), "\"\"");
  auto* value = static_cast<Evaluator*>(factory.create_statement("eval-value", 5, {}));
  value->add_statement(factory.create_statement("eval-fixed", 6, {{"v", "name"}}), "");
  value->add_statement(factory.create_statement("eval-fixed", 7, {{"v", "x"}}), "");
  EXPECT_EQ(errors.static_errors,
            std::vector<std::string>{
                "5: eval-value must have exactly one evaluator substatement."});
  EXPECT_EQ(value->dump_compact_ql(""), "t[\"name\"]");
  EXPECT_EQ(value->dump_xml("  "),
            "  <eval-value>\n    <eval-fixed v=\"name\"/>\n  </eval-value>\n");
  // Without key evaluator the empty key is read.
  auto* keyless = static_cast<Evaluator*>(factory.create_statement("eval-value", 8, {}));
  Elements e;
  e.tags.push_back({"", "no key"});
  Prepare_Task_Context context(keyless->request_context(), *keyless, harness::empty_runtime());
  EXPECT_EQ(keyless->get_string_task(context, nullptr)->eval(e.way_context(), nullptr), "no key");
}

// A literal prints bare only when that reads back to the very same text.
TEST(Element_Values, literals_print_back_to_their_value) {
  struct Case {
    const char* expression;
    const char* compact;
    const char* xml;
  };
  const Case cases[] = {
      {"42", "42", "<eval-fixed v=\"42\"/>\n"},
      {"1.5", "1.5", "<eval-fixed v=\"1.5\"/>\n"},
      {"007", "\"007\"", "<eval-fixed v=\"007\"/>\n"},
      {"1.50", "\"1.50\"", "<eval-fixed v=\"1.50\"/>\n"},
      {"2e3", "\"2e3\"", "<eval-fixed v=\"2e3\"/>\n"},
      {"'x'", "\"x\"", "<eval-fixed v=\"x\"/>\n"},
      {"\"a<b\"", "\"a<b\"", "<eval-fixed v=\"a&lt;b\"/>\n"},
      {"\"a\\nb\"", "\"a\\nb\"", "<eval-fixed v=\"a&#x0a;b\"/>\n"},
      {"\"q\\\"q\"", "\"q\\\"q\"", "<eval-fixed v=\"q&quot;q\"/>\n"},
      {"t[\"007\"]", "t[\"007\"]", "<eval-value>\n  <eval-fixed v=\"007\"/>\n</eval-value>\n"},
  };
  // Compact and pretty dumps must agree for these literals, and XML escapes <, newline and the
  // double quote.
  for (const Case& c : cases) {
    harness::Expression expression(c.expression, Statement::elem_eval);
    ASSERT_NE(expression.evaluator, nullptr) << c.expression;
    EXPECT_EQ(expression.evaluator->dump_compact_ql(""), c.compact) << c.expression;
    EXPECT_EQ(expression.evaluator->dump_pretty_ql(""), c.compact) << c.expression;
    EXPECT_EQ(expression.evaluator->dump_xml(""), c.xml) << c.expression;
  }
}

}  // namespace
