// The aggregators fold a set once per task: the folding rules value by
// value, both notations, and hand-made sets of derived elements read through
// a stand-in tag function.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "elements/simple_geometries.h"
#include "query/aggregators/folding_states.h"
#include "query/aggregators/set_aggregators.h"
#include "tests/elements/built_database.h"
#include "tests/query/element_tag_stand_in.h"
#include "tests/query/evaluators/expression_harness.h"

namespace {

// One folding run: the aggregator's name, the values fed to it in order, and the text get_value
// must return.
struct Folding_Case {
  const char* aggregator;
  std::vector<std::string> values;
  std::string expected;
};

// The four named aggregators get their own state. Any other name, "set" included, falls through to
// the value set state.
std::unique_ptr<Value_Aggregator> state_named(const std::string& name) {
  if (name == "u") return make_union_state();
  if (name == "min") return make_minimum_state();
  if (name == "max") return make_maximum_state();
  if (name == "sum") return make_sum_state();
  return make_value_set_state();
}

TEST(Folding_States, fold_values_by_the_language_reading_of_texts) {
  // Worked readings: u skips empty values, so {"a","","a"} gives "a". min and max compare as
  // numbers only when every value reads as one, so adding "x" makes {"3","10","x"} compare as text
  // and give "10". Integers read with base 0, so "0x10" is 16 and "010" is 8. The set is sorted
  // and duplicate-free without the empty value.
  const Folding_Case cases[] = {
      {"u", {"a", "", "a"}, "a"},
      {"u", {"a", "b"}, "< multiple values found >"},
      {"u", {"a", "b", "< multiple values found >"}, "< multiple values found >"},
      {"u", {}, ""},
      {"u", {"", ""}, ""},
      {"min", {"3", "10"}, "3"},
      {"min", {"3", "10", "x"}, "10"},
      {"max", {"2.5", "10"}, "10"},
      {"max", {"2.5", "1"}, "2.5"},
      {"min", {"0x10", "17"}, "16"},
      {"max", {"010", "9"}, "9"},
      {"min", {"", "5"}, "5"},
      {"min", {}, ""},
      {"max", {" -4", "-7"}, "-4"},
      {"min", {"NaN", "2.5"}, "2.5"},
      {"max", {"0.1", "0.2", "1e300"}, "1e+300"},
      // Out of 64 bits: compared as numbers rather than as the saturated end.
      {"max", {"9223372036854775808", "9223372036854775807"}, "9.2233720368548e+18"},
      {"sum", {"1", "2"}, "3"},
      {"sum", {"1", "2.5"}, "3.5"},
      {"sum", {"1", ""}, "NaN"},
      {"sum", {"1", "x"}, "NaN"},
      {"sum", {"1", "x", "2"}, "NaN"},
      {"sum", {}, "0"},
      {"sum", {"0x10", "010", "-1"}, "23"},
      // An overflowing integer sum carries on as a number sum.
      {"sum", {"9223372036854775807", "1"}, "9.2233720368548e+18"},
      {"sum", {"99999999999999999999", "1"}, "1e+20"},
      {"set", {"b", "a", "b", ""}, "a;b"},
      {"set", {}, ""},
      {"set", {"b;c", "a"}, "a;b;c"},
  };
  // Each case gets a fresh state, so no value carries over between cases.
  for (const Folding_Case& c : cases) {
    auto state = state_named(c.aggregator);
    // Values are fed through update_value in order, and the result is read once afterwards.
    for (const std::string& value : c.values) state->update_value(value);
    // The pointer difference gives the case's index, which names the failing case in the message.
    EXPECT_EQ(state->get_value(), c.expected) << c.aggregator << " case " << (&c - cases);
  }
}

// A fresh state's move_value yields null, and a null input is skipped. The two points end up as
// the two components of one compound, in the order they were consumed.
TEST(Folding_States, concatenation_collects_geometries_in_order_and_skips_none) {
  auto state = make_concatenation_state();
  // The unique_ptr takes what move_value returns.
  std::unique_ptr<Opaque_Geometry> nothing(state->move_value());
  EXPECT_EQ(nothing, nullptr);
  state->consume_value(nullptr);
  // The points are handed over with new and are not deleted by the test.
  state->consume_value(new Point_Geometry(1, 2));
  state->consume_value(new Point_Geometry(3, 4));
  std::unique_ptr<Opaque_Geometry> result(state->move_value());
  ASSERT_NE(result, nullptr);
  ASSERT_NE(result->get_components(), nullptr);
  ASSERT_EQ(result->get_components()->size(), 2u);
  // Point_Geometry(3, 4) reports center_lat 3, so its first argument is the latitude and the
  // second component is the later point.
  EXPECT_EQ((*result->get_components())[1]->center_lat(), 3);
}

// The input text, its expected compact print, and its expected XML print. An empty XML string
// skips the XML check.
struct Notation_Case {
  std::string text;
  std::string compact;
  std::string xml;
};

TEST(Aggregator_Notations, print_back_in_both_forms) {
  // In XML, u prints as eval-union, max as eval-umax and gcat as eval-geom-concat, while count
  // becomes eval-set-count with a type attribute. Without a set prefix, "from" is "_".
  const Notation_Case cases[] = {
      {"u(\"a\")", "u(\"a\")",
       "<eval-union from=\"_\">\n  <test-literal v=\"\"a\"\"/>\n</eval-union>\n"},
      {"a.max(1)", "a.max(1)", "<eval-umax from=\"a\">\n  <test-literal v=\"1\"/>\n</eval-umax>\n"},
      {"min(1)", "min(1)", "<eval-min from=\"_\">\n  <test-literal v=\"1\"/>\n</eval-min>\n"},
      {"b.sum(2)", "b.sum(2)", "<eval-sum from=\"b\">\n  <test-literal v=\"2\"/>\n</eval-sum>\n"},
      {"set(3)", "set(3)", "<eval-set from=\"_\">\n  <test-literal v=\"3\"/>\n</eval-set>\n"},
      {"gcat(test_geom())", "gcat(test_geom())",
       "<eval-geom-concat from=\"_\">\n  <test-geom/>\n</eval-geom-concat>\n"},
      {"count(nodes)", "count(nodes)", "<eval-set-count from=\"_\" type=\"nodes\"/>\n"},
      {"a.count(deriveds)", "a.count(deriveds)",
       "<eval-set-count from=\"a\" type=\"deriveds\"/>\n"},
      {"count(nwr)", "count(nwr)", "<eval-set-count from=\"_\" type=\"nwr\"/>\n"},
      {"count(nw)", "count(nw)", "<eval-set-count from=\"_\" type=\"nw\"/>\n"},
      {"count(wr)", "count(wr)", "<eval-set-count from=\"_\" type=\"wr\"/>\n"},
      {"count(nr)", "count(nr)", "<eval-set-count from=\"_\" type=\"nr\"/>\n"},
      {"count(ways)+count(relations)", "count(ways)+count(relations)", ""},
  };
  for (const Notation_Case& c : cases) {
    harness::Expression expression(c.text);
    ASSERT_NE(expression.evaluator, nullptr) << c.text;
    EXPECT_EQ(expression.all_errors(), std::vector<std::string>{}) << c.text;
    EXPECT_EQ(expression.evaluator->dump_compact_ql(""), c.compact);
    // The sum of two counts has no single element to print, so its case only checks the compact
    // form.
    if (!c.xml.empty()) EXPECT_EQ(expression.evaluator->dump_xml(""), c.xml);
  }
}

TEST(Aggregator_Notations, refuse_missing_and_wrong_arguments) {
  // Each message starts with "1: ", the line of the expression. gcat(1) collects two errors: the
  // missing argument, and a string literal where a geometry is expected. Count types are matched
  // exactly, so "Nodes", the singular "way" and an arithmetic expression are all refused.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"u()", {"1: u(...) needs an argument"}},
      {"a.sum()", {"1: sum(...) needs an argument"}},
      {"gcat(1)",
       {"1: gcat(...) needs an argument",
        "1: Evaluator for geometry expected, but function \"test-literal\" is an evaluator for "
        "string."}},
      {"count(Nodes)",
       {"1: \"count\" accepts only one of \"nodes\", \"ways\", \"relations\", \"deriveds\", "
        "\"nwr\", \"nw\", \"wr\", or \"nr\" as type argument."}},
      {"count(way)",
       {"1: \"count\" accepts only one of \"nodes\", \"ways\", \"relations\", \"deriveds\", "
        "\"nwr\", \"nw\", \"wr\", or \"nr\" as type argument."}},
      {"count(1+2)",
       {"1: \"count\" accepts only one of \"nodes\", \"ways\", \"relations\", \"deriveds\", "
        "\"nwr\", \"nw\", \"wr\", or \"nr\" as type argument."}},
  };
  for (const auto& [text, expected] : cases) {
    harness::Expression expression(text);
    EXPECT_EQ(expression.all_errors(), expected) << text;
  }
}

// A substatement for the XML-built aggregators.
TEST(Aggregator_Notations, xml_forms_check_attributes_and_substatements) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  // Statements are made straight from XML attributes, and the second argument is the line that
  // prefixes their errors. The bad type "way" is reported, but the statement is still created and
  // prints type "nothing".
  Statement* count = factory.create_statement("eval-set-count", 3, {{"type", "way"}});
  EXPECT_EQ(count->dump_xml(""), "<eval-set-count from=\"_\" type=\"nothing\"/>\n");
  Statement* max = factory.create_statement("eval-umax", 4, {{"from", "a&b"}});
  max->add_statement(factory.create_statement("eval-set-count", 5, {{"type", "nodes"}}), "");
  max->add_statement(factory.create_statement("eval-set-count", 6, {{"type", "ways"}}), "");
  // The "&" of the set name comes back as "&amp;" in the attribute.
  EXPECT_EQ(max->dump_xml(""),
            "<eval-umax from=\"a&amp;b\">\n  <eval-set-count from=\"_\" type=\"nodes\"/>\n"
            "</eval-umax>\n");
  EXPECT_EQ(factory.create_statement("eval-max", 7, {}), nullptr);
  EXPECT_EQ(errors.static_errors,
            (std::vector<std::string>{
                "3: For the attribute \"type\" of the element \"eval-set-count\" the only "
                "allowed values are \"nodes\", \"ways\", \"relations\", \"deriveds\", \"nwr\", "
                "\"nw\", \"wr\", or \"nr\" strings.",
                "4: eval-umax must have exactly one evaluator substatements.",
                "7: Unknown tag \"eval-max\" in line 7."}));
}

// Builds a derived element of type "d" with the given id and tags. The geometry pointer, which may
// be null, is wrapped in a unique_ptr passed to the element.
Derived_Structure derived(uint64_t id, std::vector<std::pair<std::string, std::string>> tags,
                          Opaque_Geometry* geometry = nullptr) {
  return Derived_Structure("d", Uint64(id), std::move(tags),
                           std::unique_ptr<Opaque_Geometry>(geometry));
}

// Evaluates expressions over sets the test stores in the runtime of a
// database with one node, so that tags can be prepared.
class Aggregators_Over_Sets : public testing::Test {
 protected:
  // The database is built once per suite from an OSM file holding a single node. The tests only
  // use its resource manager, which tag preparation needs.
  static void SetUpTestSuite() {
    database = new Built_Database;
    const std::string file = database->dir.file("one.osm");
    std::ofstream(file) << "<osm version=\"0.6\"><node id=\"1\" lat=\"1\" lon=\"1\" "
                           "version=\"1\" timestamp=\"2020-01-01T00:00:00Z\"/></osm>\n";
    database->build_from_file(file);
  }
  static void TearDownTestSuite() { delete database; }
  Resource_Manager& rman() { return *database->rman; }
  void store(const std::string& name, Set set) { rman().swap_set(name, set); }
  // Every stored set is cleared after each test, so a set such as "mixed" cannot reach the next
  // test.
  void TearDown() override { rman().clear_sets(); }

  std::unique_ptr<Eval_Task> task_of(harness::Expression& expression) {
    // The context is emplaced into the expression itself, so it outlives this call along with the
    // task built from it.
    expression.context.emplace(expression.evaluator->request_context(), *expression.evaluator,
                               rman());
    return expression.evaluator->get_string_task(*expression.context, nullptr);
  }

  std::string value(const std::string& text) {
    harness::Expression expression(text);
    if (!expression.evaluator) return "not built";
    auto task = task_of(expression);
    if (!task) return "no task";
    // The task is evaluated once with an unrelated element (id 99, no tags) and once with none.
    Derived_Structure element = derived(99, {});
    Element_With_Context<Derived_Structure> data;
    data.element = &element;
    const std::string with_element = task->eval(data, nullptr);
    // The value does not depend on the element it is asked for.
    EXPECT_EQ(with_element, task->eval(nullptr)) << text;
    return with_element;
  }

  // One database is shared by all tests of the suite, and it is deleted in TearDownTestSuite.
  static inline Built_Database* database = nullptr;
};

TEST_F(Aggregators_Over_Sets, fold_the_tag_values_of_every_element) {
  Set numbers;
  // The v values "010", "0x10" and "9" read as 8, 16 and 9, giving a min of 8, a max of 16 and a
  // sum of 33. Only two elements carry w, with "b" and "a", so set gives "a;b" and u gives the
  // multiple-values marker.
  numbers.deriveds[Uint31_Index(0u)].push_back(derived(1, {{"v", "010"}, {"w", "b"}}));
  numbers.deriveds[Uint31_Index(0u)].push_back(derived(2, {{"v", "0x10"}, {"w", "a"}}));
  numbers.deriveds[Uint31_Index(0u)].push_back(derived(3, {{"v", "9"}}));
  store("_", numbers);
  Set areas;
  // The area pushed here is counted by count(deriveds) along with the derived element, which is
  // why "mixed" counts 2.
  areas.areas[Uint31_Index(5u)].emplace_back(7u, std::vector<Uint31_Index>{});
  areas.deriveds[Uint31_Index(0u)].push_back(derived(4, {{"v", "x"}}));
  store("mixed", areas);

  const std::pair<std::string, std::string> cases[] = {
      {"min(test_tag(\"v\"))", "8"},
      {"max(test_tag(\"v\"))", "16"},
      {"sum(test_tag(\"v\"))", "33"},
      {"set(test_tag(\"w\"))", "a;b"},
      {"u(test_tag(\"w\"))", "< multiple values found >"},
      {"u(test_tag(\"none\"))", ""},
      {"sum(test_tag(\"w\"))", "NaN"},
      {"count(deriveds)", "3"},
      {"count(nwr)", "0"},
      {"mixed.count(deriveds)", "2"},
      {"mixed.set(test_tag(\"v\"))", "x"},
      {"count(deriveds) + mixed.count(deriveds)", "5"},
      // A set that does not exist: count gives 0, an aggregator no task.
      {"missing.count(nodes)", "0"},
      {"missing.u(1)", "no task"},
      {"u(test_geom())", "no task"},
  };
  // The geometry argument builds, but u over it gives no string task.
  for (const auto& [text, expected] : cases) EXPECT_EQ(value(text), expected) << text;
}

// Historic versions are counted on top of the current ones even when they share an id. Node 1
// appears twice, so nodes count 3, nw 4 (3+1), nr 4 (3+1), wr 2 (1+1) and nwr 5.
TEST_F(Aggregators_Over_Sets, count_adds_historic_versions_to_the_current_ones) {
  Set set;
  set.nodes[Uint32_Index(1u)].emplace_back(Uint64(uint64_t(1)), 0u);
  set.nodes[Uint32_Index(2u)].emplace_back(Uint64(uint64_t(2)), 0u);
  set.attic_nodes[Uint32_Index(1u)].emplace_back(Node_Skeleton(Uint64(uint64_t(1)), 0u), 5u);
  set.ways[Uint31_Index(1u)].emplace_back(Uint32_Index(3u));
  set.relations[Uint31_Index(1u)].emplace_back(Uint32_Index(4u));
  store("_", set);
  const std::pair<std::string, std::string> cases[] = {
      {"count(nodes)", "3"}, {"count(ways)", "1"}, {"count(relations)", "1"},
      {"count(nw)", "4"},    {"count(wr)", "2"},   {"count(nr)", "4"},
      {"count(nwr)", "5"},   {"count(deriveds)", "0"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(value(text), expected) << text;
}

TEST_F(Aggregators_Over_Sets, gcat_gives_a_new_compound_copy_per_evaluation) {
  Set set;
  set.deriveds[Uint31_Index(0u)].push_back(derived(1, {}, new Point_Geometry(1, 2)));
  set.deriveds[Uint31_Index(0u)].push_back(derived(2, {}));
  set.deriveds[Uint31_Index(0u)].push_back(derived(3, {}, new Point_Geometry(3, 4)));
  store("_", set);
  store("empty", Set());
  // Element 2 has no geometry and is skipped, so the compound holds the two points in set order,
  // with longitudes 2 and 4.
  harness::Expression expression("gcat(test_geom())");
  expression.context.emplace(expression.evaluator->request_context(), *expression.evaluator,
                             rman());
  auto task = expression.evaluator->get_geometry_task(*expression.context);
  ASSERT_NE(task, nullptr);
  std::unique_ptr<Opaque_Geometry> first(task->eval());
  std::unique_ptr<Opaque_Geometry> second(task->eval());
  ASSERT_NE(first, nullptr);
  // Each evaluation returns a separate object, and each is freed by its own unique_ptr.
  EXPECT_NE(first.get(), second.get());
  ASSERT_EQ(first->get_components()->size(), 2u);
  EXPECT_EQ((*first->get_components())[0]->center_lon(), 2);
  EXPECT_EQ((*first->get_components())[1]->center_lon(), 4);
  // gcat only yields a geometry task; asking it for a string gives null.
  EXPECT_EQ(expression.evaluator->get_string_task(*expression.context, nullptr), nullptr);

  harness::Expression over_empty("empty.gcat(test_geom())");
  over_empty.context.emplace(over_empty.evaluator->request_context(), *over_empty.evaluator,
                             rman());
  auto empty_task = over_empty.evaluator->get_geometry_task(*over_empty.context);
  ASSERT_NE(empty_task, nullptr);
  // Over an empty set, the task exists but evaluates to null.
  EXPECT_EQ(std::unique_ptr<Opaque_Geometry>(empty_task->eval()), nullptr);
}

}  // namespace
