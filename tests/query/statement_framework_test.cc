// The statement base, the factory and its registries.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "query/token_tree.h"
#include "query/evaluator.h"
#include "query/parsed_query.h"
#include "query/area_usage_flags.h"
#include "query/request_state.h"
#include "query/statement_factory.h"
#include "tests/query/recording_error_output.h"
#include "tests/query/unprinted_statement.h"

namespace {

// Smallest possible statement: no result name, nothing to execute. It is used both as a parent and
// as a child in the tests below.
class Plain_Statement : public Unprinted<Statement> {
 public:
  Plain_Statement(int line, const Attributes&, Parsed_Query&) : Unprinted(line) {}
  std::string get_name() const override { return "plain"; }
  std::string get_result_name() const override { return ""; }
  void execute(Resource_Manager&) override {}
};

// Global maker; creating the tag "plain-for-test" through a factory yields a Plain_Statement, as
// the factory test below shows.
Generic_Statement_Maker<Plain_Statement> plain_maker("plain-for-test");

// Fills allowed from the given attributes the way real statements read theirs, so the test can
// inspect the outcome.
class Checked_Statement : public Unprinted<Statement> {
 public:
  Checked_Statement(int line, const Attributes& given, Parsed_Query&) : Unprinted(line) {
    // allowed must hold the defaults before the call: keys not given keep their default, and keys
    // absent from it are reported as unknown.
    allowed = {{"into", "_"}, {"type", ""}};
    eval_attributes_array(get_name(), allowed, given);
  }
  std::string get_name() const override { return "checked"; }
  std::string get_result_name() const override { return ""; }
  void execute(Resource_Manager&) override {}
  // Public so the test can read the values after construction.
  Attributes allowed;
};

// Sets the output name only, so the result-name dump helpers can be tested on their own.
class Named_Output : public Unprinted<Output_Statement> {
 public:
  Named_Output(const std::string& name) : Unprinted(1) { set_output(name); }
  std::string get_name() const override { return "named"; }
  void execute(Resource_Manager&) override {}
};

// An evaluator of a fixed name and type; counts live objects so that tests
// can see every candidate deleted exactly once.
class Test_Evaluator : public Unprinted<Evaluator> {
 public:
  Test_Evaluator(std::string name, Eval_Return_Type type)
      : Unprinted(1), name_(std::move(name)), type_(type) {
    // Every construction is matched by the decrement in the destructor; the resolution test
    // expects the count back at 0.
    ++alive;
  }
  ~Test_Evaluator() override { --alive; }
  std::string get_name() const override { return name_; }
  std::string get_result_name() const override { return ""; }
  void execute(Resource_Manager&) override {}
  Eval_Return_Type return_type() const override { return type_; }
  Requested_Context request_context() const override { return {}; }
  // Returns no task; these tests only resolve evaluators and never run them.
  std::unique_ptr<Eval_Task> get_string_task(Prepare_Task_Context&, const std::string*) override {
    return nullptr;
  }
  static int alive;

 private:
  std::string name_;
  Eval_Return_Type type_;
};
// One count shared by all resolution cases; if a candidate is deleted twice or not at all, the
// count stays off 0.
int Test_Evaluator::alive = 0;

// A statement that does not derive from Evaluator, so resolution that expects an evaluator has to
// refuse it.
class Not_An_Evaluator : public Unprinted<Statement> {
 public:
  Not_An_Evaluator() : Unprinted(1) {}
  std::string get_name() const override { return "plain"; }
  std::string get_result_name() const override { return ""; }
  void execute(Resource_Manager&) override {}
};

// Accepts every node and makes an evaluator of its name and type.
class Test_Maker : public Statement::Evaluator_Maker {
 public:
  // Passing false makes the maker return a Not_An_Evaluator.
  Test_Maker(std::string name, Statement::Eval_Return_Type type, bool evaluator = true)
      : name_(std::move(name)), type_(type), evaluator_(evaluator) {}
  // Ignores the node and the context, so every maker registered for a name offers a candidate.
  Statement* create_evaluator(const Token_Node_Ptr&, Statement::QL_Context, Statement::Factory&,
                              Parsed_Query&, Error_Output*) override {
    if (!evaluator_)
      return new Not_An_Evaluator();
    return new Test_Evaluator(name_, type_);
  }

 private:
  std::string name_;
  Statement::Eval_Return_Type type_;
  bool evaluator_;
};

// errors is declared before scope, so the scope is built after it and torn down before it; the
// scope never points at a destroyed recorder.
class Statement_Framework : public ::testing::Test {
 protected:
  Recording_Error_Output errors;
  Request_Scope scope{&errors};
  Parsed_Query settings;
};

// alpha and zeta are unknown and reported in key order, not in the order given; the known type and
// into keep their values without an error.
TEST_F(Statement_Framework, attributes_take_given_values_and_report_unknown_ones_in_key_order) {
  Checked_Statement statement(3, {{"zeta", "1"}, {"type", ""}, {"alpha", "2"}}, settings);
  EXPECT_EQ(statement.allowed.at("type"), "");
  EXPECT_EQ(statement.allowed.at("into"), "_");
  EXPECT_EQ(errors.static_errors,
            (std::vector<std::string>{
                "3: Unknown attribute \"alpha\" in element \"checked\".",
                "3: Unknown attribute \"zeta\" in element \"checked\"."}));
}

// Whitespace alone (space, tab, newline, carriage return, vertical tab, form feed) is accepted.
// Any visible character gives exactly one error, so "  x  y " with two letters still yields one.
TEST_F(Statement_Framework, text_is_refused_once_when_any_character_is_visible) {
  struct Case {
    const char* text;
    size_t errors;
  };
  const Case cases[] = {{"", 0}, {" \t\n\r\v\f", 0}, {"  x  y ", 1}, {"\n.", 1}};
  for (const Case& c : cases) {
    // A local recorder per case, so the error count of one case does not add to the next.
    Recording_Error_Output local;
    Request_Scope local_scope(&local);
    Plain_Statement statement(7, {}, settings);
    statement.add_final_text(c.text);
    EXPECT_EQ(local.static_errors.size(), c.errors) << "text: " << c.text;
  }
}

TEST_F(Statement_Framework, a_statement_without_children_refuses_each_child) {
  Plain_Statement parent(2, {}, settings);
  Plain_Statement child(3, {}, settings);
  parent.add_statement(&child, "word");
  EXPECT_EQ(errors.static_errors,
            (std::vector<std::string>{
                "2: Element \"plain\" must not contain text.",
                "2: Element \"plain\" cannot be subelement of element \"plain\"."}));
}

// "_" is the default result name and prints nothing in either form; a quote and a less-than sign
// are escaped only in the XML form.
TEST_F(Statement_Framework, result_names_appear_in_dumps_only_when_not_the_default) {
  EXPECT_EQ(Named_Output("_").dump_xml_result_name(), "");
  EXPECT_EQ(Named_Output("_").dump_ql_result_name(), "");
  EXPECT_EQ(Named_Output("a").dump_ql_result_name(), "->.a");
  EXPECT_EQ(Named_Output("a\"<b").dump_xml_result_name(), " into=\"a&quot;&lt;b\"");
}

// An unknown tag gives nullptr and one error that names the line twice, as prefix and in the text.
TEST_F(Statement_Framework, factory_makes_registered_statements_and_reports_unknown_tags) {
  Statement::Factory factory(settings);
  EXPECT_NE(factory.create_statement("plain-for-test", 4, {}), nullptr);
  EXPECT_EQ(factory.create_statement("nowhere", 12, {}), nullptr);
  EXPECT_EQ(errors.static_errors,
            (std::vector<std::string>{"12: Unknown tag \"nowhere\" in line 12."}));
}

// The array is read as name/value pairs up to the first null name, so "ignored" is never read. A
// later k replaces the earlier one, and the resulting map is ordered by key.
TEST(Convert_C_Pairs, later_duplicate_wins_and_null_name_ends) {
  const char* pairs[] = {"k", "1", "v", "2", "k", "3", nullptr, "ignored"};
  EXPECT_EQ(convert_c_pairs(pairs), (Statement::Attributes{{"k", "3"}, {"v", "2"}}));
}

// A node "f(x)": token "(" with the function name on its left.
Token_Tree call_tree(const std::string& name) {
  Token_Tree tree;
  tree.tree.push_back(Token_Node{"(", {5, 1}, 2, 3});
  tree.tree.push_back(Token_Node{name, {5, 1}, 0, 0});
  tree.tree.push_back(Token_Node{"x", {5, 3}, 0, 0});
  return tree;
}

struct Resolution_Case {
  const char* name;
  // Fields: the case name, one (return type, is evaluator) pair per maker registered for "f" in
  // order, the type the checker requires, whether resolution must succeed, and the exact static
  // errors.
  std::vector<std::pair<Statement::Eval_Return_Type, bool>> makers;  // type, is evaluator
  Statement::Eval_Return_Type required;
  bool resolves;
  std::vector<std::string> messages;
};

class Evaluator_Resolution : public Statement_Framework,
                             public ::testing::WithParamInterface<Resolution_Case> {};

TEST_P(Evaluator_Resolution, makers_of_one_function_decide_together) {
  const Resolution_Case& c = GetParam();
  // The makers are owned here and outlive the factory; the registry only holds raw pointers to
  // them.
  std::vector<std::unique_ptr<Test_Maker>> makers;
  std::vector<Statement::Evaluator_Maker*>& registered = Statement::maker_by_func_name()["f"];
  // Emptied first so only this case's makers compete for "f".
  registered.clear();
  for (size_t i = 0; i < c.makers.size(); ++i) {
    makers.push_back(std::make_unique<Test_Maker>("e" + std::to_string(i), c.makers[i].first,
                                                  c.makers[i].second));
    registered.push_back(makers.back().get());
  }
  const Token_Tree tree = call_tree("f");
  {
    // The factory lives in its own block so it is gone before the count is checked. A count of 0
    // then needs every evaluator made for the case, including a returned one, to be deleted by
    // that time.
    Statement::Factory factory(settings);
    Statement::Single_Return_Type_Checker checker(c.required);
    Statement* result = factory.create_evaluator(Token_Node_Ptr(tree, 1), Statement::once,
                                                 checker);
    EXPECT_EQ(result != nullptr, c.resolves);
    EXPECT_EQ(errors.static_errors, c.messages);
  }
  // Removed so no later test finds a maker for "f" pointing at the makers destroyed with this
  // test.
  Statement::maker_by_func_name().erase("f");
  EXPECT_EQ(Test_Evaluator::alive, 0);
}

// Makers are named e0, e1, … in order. With three matches the first stays the candidate and is
// reported against each later one in turn (e0/e1, then e0/e2). A wrong type names the maker's
// evaluator and both types. A non-evaluator names the function "f". The lambda uses the case name
// as the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Evaluator_Resolution,
    ::testing::Values(
        Resolution_Case{"single_match", {{Statement::string, true}}, Statement::string, true, {}},
        Resolution_Case{"two_matches_are_ambiguous",
                        {{Statement::string, true}, {Statement::string, true}},
                        Statement::string,
                        false,
                        {"5: Function name \"f\" has ambiguous resolutions to \"e0\" and \"e1\"."}},
        Resolution_Case{"three_matches_delete_the_candidate_once",
                        {{Statement::string, true}, {Statement::string, true},
                         {Statement::string, true}},
                        Statement::string,
                        false,
                        {"5: Function name \"f\" has ambiguous resolutions to \"e0\" and \"e1\".",
                         "5: Function name \"f\" has ambiguous resolutions to \"e0\" and \"e2\"."}},
        Resolution_Case{"wrong_type",
                        {{Statement::string, true}},
                        Statement::geometry,
                        false,
                        {"5: Evaluator for geometry expected, but function \"e0\" is an "
                         "evaluator for string."}},
        Resolution_Case{"not_an_evaluator",
                        {{Statement::string, false}},
                        Statement::string,
                        false,
                        {"5: Evaluator expected, but function \"f\" is not an evaluator."}}),
    [](const auto& info) { return std::string(info.param.name); });

// Expressions no maker takes are reported by their shape: an empty token, a call of an unknown
// function, a lone unknown token, a unary operator without a right side, and a binary use of the
// same token. These go to parse_errors, not static_errors.
TEST_F(Statement_Framework, expression_shapes_without_makers_are_reported_by_shape) {
  struct Case {
    // Node 1 refers to the first listed node, whose child indexes 2 and 3 name the following ones.
    std::vector<Token_Node> nodes;  // node 1 is the root of the expression
    const char* message;
  };
  const Case cases[] = {
      {{{"", {2, 1}, 0, 0}}, "2: Evaluator expected, but empty token found."},
      {{{"(", {2, 1}, 2, 0}, {"g", {2, 1}, 0, 0}}, "2: Function \"g\" not known"},
      {{{"~", {2, 1}, 0, 0}}, "2: Token \"~\" has not been recognized as statement"},
      {{{"~", {2, 1}, 2, 0}, {"a", {2, 1}, 0, 0}}, "2: \"~\" needs a right hand side argument"},
      {{{"~", {2, 1}, 2, 3}, {"a", {2, 1}, 0, 0}, {"b", {2, 1}, 0, 0}},
       "2: \"~\" cannot be used as binary operator"},
  };
  // Without a maker for the empty token, the first case reaches the empty-token message.
  Statement::maker_by_token().erase("");
  for (const Case& c : cases) {
    Recording_Error_Output local;
    Request_Scope local_scope(&local);
    Token_Tree tree;
    tree.tree.insert(tree.tree.end(), c.nodes.begin(), c.nodes.end());
    Statement::Factory factory(settings);
    Statement::Single_Return_Type_Checker checker(Statement::string);
    EXPECT_EQ(factory.create_evaluator(Token_Node_Ptr(tree, 1), Statement::once, checker),
              nullptr);
    EXPECT_EQ(local.parse_errors, std::vector<std::string>{c.message});
  }
}

TEST_F(Statement_Framework, empty_parentheses_cannot_be_evaluated) {
  Token_Tree tree;
  tree.tree.push_back(Token_Node{"(", {9, 1}, 0, 0});
  Statement::Factory factory(settings);
  Statement::Single_Return_Type_Checker checker(Statement::string);
  EXPECT_EQ(factory.create_evaluator(Token_Node_Ptr(tree, 1), Statement::once, checker),
            nullptr);
  EXPECT_EQ(errors.static_errors,
            std::vector<std::string>{"9: Empty parentheses cannot be evaluated."});
}

// Each return type has a fixed name; non_evaluator is spelled with a hyphen.
TEST(Eval_To_String, names_each_return_type) {
  EXPECT_EQ(Statement::eval_to_string(Statement::string), "string");
  EXPECT_EQ(Statement::eval_to_string(Statement::container), "container");
  EXPECT_EQ(Statement::eval_to_string(Statement::geometry), "geometry");
  EXPECT_EQ(Statement::eval_to_string(Statement::non_evaluator), "non-evaluator");
}

}  // namespace

namespace {

// Nested scopes: the inner one installs its recorder, and leaving it restores the outer one,
// empties the statement stack and resets area_query_built.
TEST(Request_Scope, installs_the_error_output_and_leaves_no_request_state_behind) {
  Recording_Error_Output outer_errors, inner_errors;
  Request_Scope outer(&outer_errors);
  {
    Request_Scope inner(&inner_errors);
    EXPECT_EQ(Statement::error_output, &inner_errors);
    area_usage_flags().area_query_built = true;
    Parsed_Query settings;
    Statement::Factory factory(settings);
    get_statement_stack().push_back(factory.create_statement("plain-for-test", 1, {}));
  }
  EXPECT_EQ(Statement::error_output, &outer_errors);
  EXPECT_TRUE(get_statement_stack().empty());
  EXPECT_FALSE(area_usage_flags().area_query_built);
}

// Destroying the factory removes the statements it made from the stack, and the null entry goes
// with them, leaving it empty.
TEST(Request_Scope, a_factory_takes_its_statements_off_the_request_when_it_goes) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  auto factory = std::make_unique<Statement::Factory>(settings);
  get_statement_stack().push_back(factory->create_statement("plain-for-test", 1, {}));
  get_statement_stack().push_back(nullptr);  // an element the factory did not know
  ASSERT_EQ(get_statement_stack().size(), 2u);
  factory.reset();
  EXPECT_TRUE(get_statement_stack().empty());
}

}  // namespace
