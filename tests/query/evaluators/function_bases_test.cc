// The task default chains, the constant tasks, and the one- and two-argument
// function bases as the XML form builds them.

#include "query/evaluators/function_bases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elements/simple_geometries.h"
#include "query/evaluators/const_eval_task.h"
#include "tests/query/evaluators/expression_harness.h"

namespace {

// Every operation a statement may call on a text task, with empty elements.
std::vector<std::string> all_operations(const Eval_Task& task, const std::string* key) {
  // Results come in a fixed order: the element-less call, then one per element kind, then one per
  // member kind at position 2, as the two macros list them. The tests below count on 13 entries in
  // that order.
  std::vector<std::string> result = {task.eval(key)};
#define ELEMENT(Kind) result.push_back(task.eval(Element_With_Context<Kind>(), key));
  TESSEL_EACH_ELEMENT_KIND(ELEMENT)
#undef ELEMENT
#define MEMBER(Kind) result.push_back(task.eval(2u, Element_With_Context<Kind>(), key));
  TESSEL_EACH_MEMBER_KIND(MEMBER)
#undef MEMBER
  return result;
}

// Knows only elements: ways and relations by kind, everything else by name.
class Element_Only_Task : public Eval_Task {
 public:
  using Eval_Task::eval;
  // Overrides only the element-less call, ways and old relations. The second test shows that the
  // other kinds answer like the element-less call, and that each member kind answers like its way
  // or relation.
  std::string eval(const std::string*) const override { return "none"; }
  std::string eval(const Element_With_Context<Way_Skeleton>&, const std::string*) const override {
    return "way";
  }
  std::string eval(const Element_With_Context<Attic<Relation_Skeleton>>&,
                   const std::string*) const override {
    return "old relation";
  }
};

TEST(Task_Defaults, a_task_of_the_value_without_element_answers_every_operation) {
  const std::string key = "k";
  EXPECT_EQ(all_operations(Const_Eval_Task("v"), &key), std::vector<std::string>(13, "v"));
}

TEST(Task_Defaults, a_member_position_falls_back_to_its_way_or_relation) {
  EXPECT_EQ(all_operations(Element_Only_Task(), nullptr),
            (std::vector<std::string>{"none", "none", "none", "way", "none", "none",
                                      "old relation", "none", "none", "way", "none", "none",
                                      "old relation"}));
}

// Each eval returns a fresh object owned by the caller, both with and without an element; a task
// made from null returns null.
TEST(Task_Defaults, a_constant_geometry_task_hands_out_a_new_copy_each_time) {
  Const_Eval_Geometry_Task task(std::make_unique<Point_Geometry>(1.5, 2.5));
  std::unique_ptr<Opaque_Geometry> first(task.eval());
  std::unique_ptr<Opaque_Geometry> second(task.eval(Element_With_Context<Derived_Structure>()));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(second->center_lon(), 2.5);
  EXPECT_EQ(std::unique_ptr<Opaque_Geometry>(Const_Eval_Geometry_Task(nullptr).eval()), nullptr);
}

// center(g) as the geometry base makes it: keeps the argument's centre.
class Centre : public Unary_Function_Syntax<Centre, Evaluator_Geometry_Unary_Function> {
 public:
  static constexpr const char* element_name = "test-centre";
  static constexpr const char* function_name = "centre";
  using Unary_Function_Syntax::Unary_Function_Syntax;
  // The base hands over ownership of the argument, so it is wrapped and freed on every path. calls
  // counts invocations, to show that process runs once even when there is no argument and it
  // receives null.
  Opaque_Geometry* process(Opaque_Geometry* argument, const Value_Watch&) const override {
    std::unique_ptr<Opaque_Geometry> owned(argument);
    ++calls;
    return owned ? new Point_Geometry(owned->center_lat(), owned->center_lon()) : nullptr;
  }
  static int calls;
};
int Centre::calls = 0;

class Xml_Functions : public testing::Test {
 protected:
  Evaluator* make(const std::string& element) {
    return static_cast<Evaluator*>(factory.create_statement(element, 8, {}));
  }
  std::string value(Evaluator* evaluator) {
    Prepare_Task_Context context(evaluator->request_context(), *evaluator,
                                 harness::empty_runtime());
    return evaluator->get_string_task(context, nullptr)->eval(nullptr);
  }
  Statement* literal(const char* token) {
    return factory.adopt(std::make_unique<harness::Literal>(8, token));
  }

  Recording_Error_Output errors;
  Request_Scope scope{&errors};
  Parsed_Query settings;
  Statement::Factory factory{settings};
};

TEST_F(Xml_Functions, missing_arguments_are_the_empty_text) {
  struct Case {
    const char* element;
    std::vector<const char*> children;
    const char* value;
    const char* compact;
  };
  // A missing argument acts as empty text: the number of it is NaN, and lrs_union sorts "b;a" with
  // the empty text to "a;b". The compact form keeps the empty slot after the comma, and the
  // priority is the largest int.
  const Case cases[] = {
      {"eval-number", {}, "NaN", "number()"},
      {"eval-is-date", {}, "0", "is_date()"},
      {"eval-lrs-in", {"a"}, "0", "lrs_in(a,)"},
      {"eval-lrs-union", {"b;a"}, "a;b", "lrs_union(b;a,)"},
      {"eval-lrs-max", {}, "", "lrs_max()"},
  };
  for (const Case& c : cases) {
    Evaluator* function = make(c.element);
    ASSERT_NE(function, nullptr) << c.element;
    for (const char* child : c.children) function->add_statement(literal(child), "");
    EXPECT_EQ(value(function), c.value) << c.element;
    EXPECT_EQ(function->dump_compact_ql(""), c.compact) << c.element;
    EXPECT_EQ(function->get_operator_priority(), 2147483647);
  }
  EXPECT_TRUE(errors.static_errors.empty());
}

TEST_F(Xml_Functions, refuse_surplus_children_attributes_and_text) {
  Evaluator* date = make("eval-date");
  date->add_statement(literal("2017"), "");
  date->add_statement(literal("2018"), "");
  Evaluator* isect = make("eval-lrs-isect");
  for (const char* child : {"a", "a;b", "b"}) isect->add_statement(literal(child), "");
  factory.create_statement("eval-suffix", 9, {{"from", "x"}});
  EXPECT_EQ(value(date), "2017");
  EXPECT_EQ(value(isect), "a");
  EXPECT_EQ(errors.static_errors,
            (std::vector<std::string>{
                "8: eval-date must have exactly one evaluator substatement.",
                "8: eval-lrs-isect must have exactly two evaluator substatements.",
                "9: Unknown attribute \"from\" in element \"eval-suffix\"."}));
}

TEST_F(Xml_Functions, a_geometry_function_has_no_text_task_and_takes_its_argument_over) {
  // Built directly with no argument, so the geometry task passes null to process, which returns
  // null after one call.
  Centre centre(8, {}, settings);
  Prepare_Task_Context context(centre.request_context(), centre, harness::empty_runtime());
  EXPECT_EQ(centre.get_string_task(context, nullptr), nullptr);
  EXPECT_EQ(centre.return_type(), Statement::geometry);
  Centre::calls = 0;
  EXPECT_EQ(std::unique_ptr<Opaque_Geometry>(centre.get_geometry_task(context)->eval()), nullptr);
  EXPECT_EQ(Centre::calls, 1);
  EXPECT_EQ(centre.dump_compact_ql(""), "centre()");
}

}  // namespace
