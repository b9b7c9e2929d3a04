// The conditional: which branch a condition picks, that only that branch is
// evaluated, the three kinds of value it yields, building and printing.

#include "query/evaluators/ternary_operator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elements/simple_geometries.h"
#include "query/value_rules.h"
#include "tests/query/evaluators/expression_harness.h"

namespace {

using harness::eval_ql;
using harness::Expression;
using harness::quoted;

// Gives its argument back and counts how often it was evaluated.
class Counted : public Unary_Function_Syntax<Counted> {
 public:
  // element_name names the evaluator in XML and in type errors; function_name is the name QL
  // calls.
  static constexpr const char* element_name = "test-counted";
  static constexpr const char* function_name = "counted";
  using Unary_Function_Syntax::Unary_Function_Syntax;
  // Each evaluation bumps a counter shared by every Counted instance and returns the argument
  // unchanged, so tests reset the counter before counting.
  std::string process(const std::string& argument) const override {
    ++evaluations;
    return argument;
  }
  static int evaluations;
};
int Counted::evaluations = 0;
// A namespace-scope registration object, which makes counted(...) usable in QL expressions.
const Unary_Function_Registration<Counted> counted_fn;

// split(x): the ";"-separated items of x as a list.
class Split_Task : public Uniform_Eval_Container_Task<Split_Task> {
 public:
  // Takes ownership of the task that yields the text to split.
  explicit Split_Task(std::unique_ptr<Eval_Task> text) : text_(std::move(text)) {}
  // Appending ";" makes the last item end with a separator too, so each find yields one item.
  // "a;b" becomes "a;b;" and gives "a" and "b", while "" gives one empty item. The list evaluation
  // is not used.
  template <typename List_Evaluation, typename Text_Evaluation>
  std::vector<std::string> evaluate(List_Evaluation&&, Text_Evaluation&& text) const {
    std::vector<std::string> result;
    std::string all = text(*text_) + ";";
    for (std::size_t pos = 0, end; (end = all.find(';', pos)) != std::string::npos; pos = end + 1)
      result.push_back(all.substr(pos, end - pos));
    return result;
  }

 private:
  std::unique_ptr<Eval_Task> text_;
};

// spot(x): a point at latitude x.
class Spot_Task : public Uniform_Eval_Geometry_Task<Spot_Task> {
 public:
  // Takes ownership of the task that yields the latitude text.
  explicit Spot_Task(std::unique_ptr<Eval_Task> text) : text_(std::move(text)) {}
  template <typename Geometry_Evaluation, typename Text_Evaluation>
  Opaque_Geometry* evaluate(Geometry_Evaluation&&, Text_Evaluation&& text) const {
    // lat starts at 0 before read_number is given the text.
    double lat = 0;
    read_number(text(*text_), lat);
    // Returns a raw new Point_Geometry with 0 as its other coordinate. The caller takes ownership,
    // as the geometry test below does with unique_ptr.
    return new Point_Geometry(lat, 0);
  }

 private:
  std::unique_ptr<Eval_Task> text_;
};

// Gives a unary test function a fixed return kind. Its string value is always "<kind>", and only
// the task of the matching kind is built, from the argument's string task.
template <typename T, Statement::Eval_Return_Type kind>
class Kind_Function : public Unary_Function_Syntax<T> {
 public:
  using Unary_Function_Syntax<T>::Unary_Function_Syntax;
  std::string process(const std::string&) const override { return "<kind>"; }
  Statement::Eval_Return_Type return_type() const override { return kind; }
  std::unique_ptr<Eval_Container_Task> get_container_task(Prepare_Task_Context& context,
                                                          const std::string* key) override {
    // if constexpr discards the make_unique for other kinds at compile time. Spot therefore
    // returns nullptr here, and Split returns nullptr for geometry.
    if constexpr (kind == Statement::container)
      return std::make_unique<Split_Task>(this->argument()->get_string_task(context, key));
    return nullptr;
  }
  std::unique_ptr<Eval_Geometry_Task> get_geometry_task(Prepare_Task_Context& context) override {
    if constexpr (kind == Statement::geometry)
      return std::make_unique<Spot_Task>(this->argument()->get_string_task(context, nullptr));
    return nullptr;
  }
};

// Split yields lists, so a ternary whose first branch is split(...) becomes a container evaluator.
class Split : public Kind_Function<Split, Statement::container> {
 public:
  static constexpr const char* element_name = "test-split";
  static constexpr const char* function_name = "split";
  using Kind_Function::Kind_Function;
};
const Unary_Function_Registration<Split> split_fn;

// Spot yields geometries, which lets tests check ternary geometry results and kind mismatches.
class Spot : public Kind_Function<Spot, Statement::geometry> {
 public:
  static constexpr const char* element_name = "test-spot";
  static constexpr const char* function_name = "spot";
  using Kind_Function::Kind_Function;
};
const Unary_Function_Registration<Spot> spot_fn;

// One row: the condition text and the branch text it must pick.
struct Branch_Case {
  const char* condition;
  const char* value;
};

class Ternary_Branches : public testing::TestWithParam<Branch_Case> {};

// Exactly one evaluation of counted shows that the branch not taken is never evaluated.
TEST_P(Ternary_Branches, the_condition_picks_one_branch_which_alone_is_evaluated) {
  const Branch_Case& c = GetParam();
  Counted::evaluations = 0;
  EXPECT_EQ(eval_ql(quoted(c.condition) + "?counted(first):counted(second)"), c.value)
      << "\"" << c.condition << "\"";
  EXPECT_EQ(Counted::evaluations, 1);
}

// The condition follows the same truth rule as "!". The empty text and texts reading as zero,
// "0x0" and "-0" included, choose the second branch. "nan", "abc", " 1" and "0 " choose the first.
INSTANTIATE_TEST_SUITE_P(
    Table, Ternary_Branches,
    testing::Values(Branch_Case{"0", "second"}, Branch_Case{"0.0", "second"},
                    Branch_Case{"-0", "second"}, Branch_Case{"0x0", "second"},
                    Branch_Case{"", "second"}, Branch_Case{"nan", "first"},
                    Branch_Case{"abc", "first"}, Branch_Case{" 1", "first"},
                    Branch_Case{"0 ", "first"}));

// Each of the three eval forms picks one branch. A node tagged k=1 gives "a", a relation without
// tags reads "" and gives "b", and evaluation without an element gives "b" too. The count of 3 is
// one evaluation per call.
TEST(Ternary, every_operation_of_a_task_evaluates_only_the_chosen_branch) {
  Expression expression("t[\"k\"]?counted(a):counted(b)", Statement::member_eval);
  auto task = expression.string_task();
  const Tag_List tags = {{"k", "1"}};
  Element_With_Context<Node_Skeleton> tagged;
  tagged.tags = &tags;
  Counted::evaluations = 0;
  EXPECT_EQ(task->eval(tagged, nullptr), "a");
  EXPECT_EQ(task->eval(3u, Element_With_Context<Relation_Skeleton>(), nullptr), "b");
  EXPECT_EQ(task->eval(nullptr), "b");
  EXPECT_EQ(Counted::evaluations, 3);
  // The condition's t["k"] records tag usage on the request context.
  EXPECT_EQ(expression.evaluator->request_context().pending_usage, Set_Usage::TAGS);
}

// The first branch decides the kind, so this ternary is a container evaluator. The literal
// condition "c" is true and yields split("a;b"). With condition "", the second branch splits "d"
// into the single item "d".
TEST(Ternary, yields_a_list_when_its_first_branch_does) {
  Expression expression("c?split(\"a;b\"):split(d)");
  ASSERT_TRUE(expression.all_errors().empty()) << expression.all_errors()[0];
  EXPECT_EQ(expression.evaluator->return_type(), Statement::container);
  Prepare_Task_Context context(expression.evaluator->request_context(), *expression.evaluator,
                               harness::empty_runtime());
  auto task = expression.evaluator->get_container_task(context, nullptr);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->eval(nullptr), (std::vector<std::string>{"a", "b"}));
  Expression other("\"\"?split(\"a;b\"):split(d)");
  Prepare_Task_Context other_context(other.evaluator->request_context(), *other.evaluator,
                                     harness::empty_runtime());
  EXPECT_EQ(other.evaluator->get_container_task(other_context, nullptr)->eval(
                Element_With_Context<Area_Skeleton>(), nullptr),
            (std::vector<std::string>{"d"}));
}

// Condition "1" picks spot(5) and "0" picks spot(7), so the center latitude shows which branch
// built the geometry.
TEST(Ternary, yields_a_geometry_when_its_first_branch_does) {
  for (const auto& [condition, lat] : {std::pair<const char*, double>{"1", 5}, {"0", 7}}) {
    Expression expression(std::string(condition) + "?spot(5):spot(7)");
    ASSERT_TRUE(expression.all_errors().empty()) << expression.all_errors()[0];
    EXPECT_EQ(expression.evaluator->return_type(), Statement::geometry);
    Prepare_Task_Context context(expression.evaluator->request_context(),
                                 *expression.evaluator, harness::empty_runtime());
    auto task = expression.evaluator->get_geometry_task(context);
    // The task returns a raw pointer that this test owns and frees through unique_ptr.
    std::unique_ptr<Opaque_Geometry> geometry(task->eval(Element_With_Context<Way_Skeleton>()));
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->center_lat(), lat);
  }
}

// One row: a name for the test suffix, the expression, and the errors it must report in order.
struct Error_Case {
  const char* name;
  const char* expression;
  std::vector<std::string> errors;
};

class Ternary_Errors : public testing::TestWithParam<Error_Case> {};

TEST_P(Ternary_Errors, name_the_missing_or_mismatched_part) {
  const Error_Case& c = GetParam();
  EXPECT_EQ(Expression(c.expression).all_errors(), c.errors);
}

// A "?" without ":" is one error. If the second branch differs in kind from the first, both the
// ternary and the type check of b report an error. A geometry condition is reported as a missing
// left-hand-side argument together with a type error.
INSTANTIATE_TEST_SUITE_P(
    Table, Ternary_Errors,
    testing::Values(
        Error_Case{"NoColon", "c?a", {"1: Operator \"?\" must have a \":\" operator as "
                                      "right-hand-side argument"}},
        Error_Case{"MissingCondition", "()?a:b",
                   {"1: Operator \"?\" needs a left-hand-side argument",
                    "1: Empty parentheses cannot be evaluated."}},
        Error_Case{"MissingFirstBranch", "c?():b",
                   {"1: Operator \":\" of operator \"?\" needs a left-hand-side argument",
                    "1: Empty parentheses cannot be evaluated."}},
        Error_Case{"SecondBranchOfAnotherKind", "c?spot(1):b",
                   {"1: Operator \":\" of operator \"?\" needs a right-hand-side argument with "
                    "the same return type as the left-hand-side argument",
                    "1: Evaluator for geometry expected, but function \"test-literal\" is an "
                    "evaluator for string."}},
        Error_Case{"ConditionOfAnotherKind", "spot(1)?a:b",
                   {"1: Operator \"?\" needs a left-hand-side argument",
                    "1: Evaluator for string expected, but function \"test-spot\" is an "
                    "evaluator for geometry."}}),
    [](const auto& info) { return std::string(info.param.name); });

// An eval-ternary built through the factory with no operands evaluates to "0" as text and to no
// geometry.
TEST(Ternary_Xml, missing_parts_yield_zero_the_empty_text_or_no_geometry) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  auto* ternary = static_cast<Evaluator*>(factory.create_statement("eval-ternary", 3, {}));
  auto value = [&] {
    Prepare_Task_Context context(ternary->request_context(), *ternary, harness::empty_runtime());
    return ternary->get_string_task(context, nullptr)->eval(nullptr);
  };
  auto geometry = [&] {
    Prepare_Task_Context context(ternary->request_context(), *ternary, harness::empty_runtime());
    return std::unique_ptr<Opaque_Geometry>(ternary->get_geometry_task(context)->eval());
  };
  EXPECT_EQ(value(), "0");
  EXPECT_EQ(geometry(), nullptr);
  EXPECT_EQ(ternary->dump_xml(""), "<eval-ternary>\n</eval-ternary>\n");
  auto literal = [&](const char* token) {
    return factory.adopt(std::make_unique<harness::Literal>(3, token));
  };
  // With condition "0" and only a first branch, the empty second slot is picked and yields "".
  ternary->add_statement(literal("0"), "");
  ternary->add_statement(literal("a"), "");
  EXPECT_EQ(value(), "");
  // Once "b" fills the second branch, the false condition returns it.
  ternary->add_statement(literal("b"), "");
  EXPECT_EQ(value(), "b");
  // A fourth operand is refused with a single error, the only one this test records.
  ternary->add_statement(literal("c"), "");
  EXPECT_EQ(errors.static_errors,
            (std::vector<std::string>{
                "3: eval-ternary must have exactly three evaluator substatements."}));
}

}  // namespace
