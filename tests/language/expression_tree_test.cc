// Expressions folded into trees by priorities: shapes, messages, the depth
// limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "language/expression_tree.h"
#include "tests/query/recording_error_output.h"

namespace {

using Errors = std::vector<std::string>;

// Operators as op(lhs,rhs); a missing operand as "-"; leaves bare.
std::string shape(const Token_Tree& tree, uint32_t index) {
  // Child index 0 is the null link, so a missing operand prints as "-".
  if (index == 0)
    return "-";
  const Token_Node& node = tree.tree[index];
  if (!node.lhs && !node.rhs)
    return node.token;
  // Example: "a + b * c" gives node "+" with lhs "a" and rhs "*", printed as "+(a,*(b,c))".
  return node.token + "(" + shape(tree, node.lhs) + "," + shape(tree, node.rhs) + ")";
}

// Holds the printed tree, the parse errors and the token left unread when parsing stopped (empty
// once the stream is used up).
struct Parsed {
  std::string shape;
  Errors errors;
  std::string next;
};

Parsed parse(const std::string& text, bool stop_at_unmatched = true) {
  std::istringstream in(text);
  Tokenizer_Wrapper token(in);
  Recording_Error_Output errors;
  Token_Tree tree = build_token_tree(token, &errors, stop_at_unmatched);
  // Slot 0 holds the real top node in rhs; a zero there means no tree was built, and the shape is
  // then "".
  return {tree.tree[0].rhs ? shape(tree, tree.tree[0].rhs) : "", errors.parse_errors,
          token.good() ? *token : ""};
}

TEST(Expression_Tree, folds_by_priority) {
  // Brackets are operators: "(" takes the function name as lhs or "-" when there is none, and any
  // closing bracket ends it, as "(a]" shows. "-" after an operand is split from a number ("a -1"
  // is "-(a,1)"), while a leading "-1" stays one leaf. Runs of one operator fold to the left.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a + b * c", "+(a,*(b,c))"},
      {"a * b + c", "+(*(a,b),c)"},
      {"(a + b) * c", "*(((-,+(a,b)),c)"},
      {"f(x, y)", "((f,,(x,y))"},
      {"f()", "((f,-)"},
      {"s.f(1)", ".(s,((f,1))"},
      {"c ? a : b", "?(c,:(a,b))"},
      {"k = v, m = w", ",(=(k,v),=(m,w))"},
      {"a - b - c", "-(-(a,b),c)"},
      {"a, b, c", ",(,(a,b),c)"},
      {"-a * b", "-(-,*(a,b))"},
      {"!a == b", "==(!(-,a),b)"},
      {"a * -b", "-(*(a,-),b)"},
      {"a-1", "-(a,1)"},
      {"a -1", "-(a,1)"},
      {"-1", "-1"},
      {"a + -1", "+(a,-1)"},
      {"t::id", "::(t,id)"},
      {"a || b && c", "||(a,&&(b,c))"},
      {"(a]", "((-,a)"},
      {"[a]", "[(-,a)"},
  };
  // Every case must also parse without errors; the text is streamed with each failure so that the
  // failing case can be found.
  for (const auto& [text, expected] : cases) {
    const Parsed parsed = parse(text);
    EXPECT_EQ(parsed.shape, expected) << text;
    EXPECT_TRUE(parsed.errors.empty()) << text;
  }
}

// The flag passed to build_token_tree picks what an unmatched ")" does. With true, it ends the
// expression and is left as the next token. With false, it is reported and parsing goes on, which
// here reaches the stray "b".
TEST(Expression_Tree, ends_and_reports) {
  struct Case {
    std::string text;
    bool stop;
    Parsed expected;
  };
  const std::vector<Case> cases = {
      {"a b", true, {"a", {"1: Operator expected, but \"b\"found."}, ""}},
      {"( a", true, {"((-,a)", {"1: Left ( not closed."}, ""}},
      {"a ) b", true, {"a", {}, ")"}},
      {"a ) b", false, {"a", {"1: Unmatched )", "1: Operator expected, but \"b\"found."}, ""}},
      {"a -> .x", true, {"a", {}, "->"}},
      {"a; b", true, {"a", {}, ";"}},
      {"; b", true, {"", {}, ";"}},
      {"((a)", true, {"((-,((-,a))", {"1: Left ( not closed."}, ""}},
  };
  // next shows where parsing stopped: ")", "->" and ";" are left unread, while "b" after an
  // operand is reported and used up.
  for (const Case& c : cases) {
    const Parsed parsed = parse(c.text, c.stop);
    EXPECT_EQ(parsed.shape, c.expected.shape) << c.text;
    EXPECT_EQ(parsed.errors, c.expected.errors) << c.text;
    EXPECT_EQ(parsed.next, c.expected.next) << c.text;
  }
}

// Higher numbers bind tighter. Non-operators such as "x" and "(" give 0, and a true second
// argument makes any token 13, the same as "!".
TEST(Expression_Tree, priorities) {
  EXPECT_EQ(operator_priority("::", false), 15);
  EXPECT_EQ(operator_priority("!", false), 13);
  EXPECT_EQ(operator_priority("->", false), 12);
  EXPECT_EQ(operator_priority("||", false), 5);
  EXPECT_EQ(operator_priority("?", false), 3);
  EXPECT_EQ(operator_priority(",", false), 1);
  EXPECT_EQ(operator_priority("x", false), 0);
  EXPECT_EQ(operator_priority("(", false), 0);
  EXPECT_EQ(operator_priority("x", true), 13);
}

TEST(Expression_Tree, records_positions_and_splits_numbers_in_place) {
  std::istringstream in("a\n -1");
  Tokenizer_Wrapper token(in);
  Token_Tree tree = build_token_tree(token, nullptr, true);
  const Token_Node& minus = tree.tree[tree.tree[0].rhs];
  ASSERT_EQ(minus.token, "-");
  EXPECT_EQ(minus.line_col, (std::pair<uint32_t, uint32_t>(2, 2)));
  EXPECT_EQ(tree.tree[minus.rhs].token, "1");
  EXPECT_EQ(tree.tree[minus.rhs].line_col, (std::pair<uint32_t, uint32_t>(2, 2)));
}

// Operators that differ from their left neighbour nest: "a-a+a" is
// "+(-(a,a),a)", two levels.
std::string mixed_chain(int operands) {
  // Operands n give n - 1 operators and, since every operator differs from its left neighbour, n -
  // 1 levels: 1024 operands reach exactly 1023.
  std::string text = "a";
  for (int i = 1; i < operands; ++i)
    text += i % 2 ? "-a" : "+a";
  return text;
}

TEST(Expression_Tree, refuses_trees_deeper_than_the_limit) {
  const std::string limit_message = "Expressions are limited to 1023 levels of nesting.";
  const auto chain = mixed_chain;
  // 1024 operands sit at the limit and pass; 1025 operands make 1024 levels and are refused.
  EXPECT_TRUE(parse(chain(1024)).errors.empty());
  EXPECT_EQ(parse(chain(1025)).errors, Errors{"1: " + limit_message});
  // A refused expression leaves no tree, so the shape is empty; 5000 nested brackets are refused
  // with the same single message.
  EXPECT_EQ(parse(chain(1025)).shape, "");
  const Parsed brackets = parse(std::string(5000, '(') + "a" + std::string(5000, ')'));
  EXPECT_EQ(brackets.errors, Errors{"1: " + limit_message});
}

// Items of a list and operands of a chain of one pair operator stand side by
// side: however long the run, only what nests inside an item counts towards
// the limit.
TEST(Expression_Tree, runs_side_by_side_are_as_deep_as_their_deepest_item) {
  const std::string limit_message = "1: Expressions are limited to 1023 levels of nesting.";
  // Joins `items` copies of item with op between them, e.g. run(3, "+", "a") is "a+a+a".
  auto run = [](int items, const std::string& op, const std::string& item) {
    std::string text = item;
    for (int i = 1; i < items; ++i)
      text += op + item;
    return text;
  };
  struct Case {
    std::string what;
    std::string text;
    std::string op;
    std::size_t items;
    Errors errors;
  };
  const std::vector<Case> cases = {
      {"100000 ids after a keyword", "id:" + run(100000, ",", "1"), ",", 100000, {}},
      {"10000 pairs of coordinates", "around:10," + run(20000, ",", "43.7"), ",", 20001, {}},
      {"items that nest 1000 deep", run(1000, ",", mixed_chain(1000)), ",", 1000, {}},
      {"100000 sums", run(100000, "+", "1"), "+", 100000, {}},
      {"100000 alternatives", run(100000, "||", "t[\"a\"]"), "||", 100000, {}},
      {"differences", run(5000, "-", "2"), "-", 5000, {}},
      {"conjunctions", run(5000, "&&", "a"), "&&", 5000, {}},
      {"products", run(5000, "*", "a"), "*", 5000, {}},
      {"quotients", run(5000, "/", "a"), "/", 5000, {}},
      {"comparisons", run(5000, "<", "a"), "<", 5000, {}},
      {"equalities", run(5000, "==", "a"), "==", 5000, {}},
      {"operands nested 1000 deep", run(2000, "+", "(" + mixed_chain(1000) + ")"), "+", 2000,
       {}},
      {"a list item too deep", run(3, ",", "a") + "," + mixed_chain(1025), "", 0,
       {limit_message}},
      {"an operand too deep", run(3, "+", "a") + "+(" + mixed_chain(1025) + ")", "", 0,
       {limit_message}},
      {"a list nested in brackets", std::string(1100, '(') + "a,b" + std::string(1100, ')'), "",
       0, {limit_message}},
      {"a chain nested in brackets",
       std::string(1100, '(') + run(5, "+", "a") + std::string(1100, ')'), "", 0,
       {limit_message}},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    Tokenizer_Wrapper token(in);
    Recording_Error_Output errors;
    const Token_Tree tree = build_token_tree(token, &errors, true);
    EXPECT_EQ(errors.parse_errors, c.errors) << c.what;
    // Refused cases have no tree to walk; their op and item count are not used.
    if (!c.errors.empty())
      continue;
    // Folded to the left: walked down the left side, as its readers walk it.
    std::size_t items = 1;
    // Each step down the lhs passes one operator of the run; the lhs check stops at a prefix
    // operator whose missing operand is 0. Example: "a+a+a" is "+(+(a,a),a)", two steps, three
    // items.
    uint32_t node = tree.tree[0].rhs;
    while (tree.tree[node].token == c.op && tree.tree[node].lhs) {
      ++items;
      node = tree.tree[node].lhs;
    }
    EXPECT_EQ(items, c.items) << c.what;
  }
}

}  // namespace

namespace {

// The tree of an expression, kept with its top node.
struct Built {
  // The stream and tokenizer live only for this constructor; the finished tree is kept and does
  // not need them.
  explicit Built(const std::string& text) {
    std::istringstream in(text);
    Tokenizer_Wrapper token(in);
    tree = build_token_tree(token, nullptr, true);
  }
  // Points at the real top node, which slot 0 keeps in rhs.
  Token_Node_Ptr top() const { return Token_Node_Ptr(tree, tree.tree[0].rhs); }
  Token_Tree tree;
};

TEST(Tree_Shape, function_checks_and_their_messages) {
  struct Case {
    std::string text;
    bool is_function;
    Errors errors;
  };
  const std::vector<Case> cases = {
      {"f(1)", true, {}},
      {"s.f(1)", true, {}},
      {"s.(x)", false, {"1: Function expected, but no function name found"}},
      {"s.x", false, {"1: Function left parenthesis expected, but \"x\" found."}},
      {"(a + b)(1)", false, {"1: Function name expected, compound expression found"}},
      {"a + b", false, {"1: Function expected, but \"+\" found."}},
  };
  for (const Case& c : cases) {
    Built built(c.text);
    Recording_Error_Output errors;
    // assert_is_function returns whether the top is a call and writes one message otherwise. The
    // message names what was found instead: no name, a token other than "(", a compound name, or
    // another operator.
    EXPECT_EQ(built.top().assert_is_function(&errors), c.is_function) << c.text;
    EXPECT_EQ(errors.parse_errors, c.errors) << c.text;
  }
  Recording_Error_Output errors;
  EXPECT_FALSE(Token_Node_Ptr().assert_is_function(&errors));
  EXPECT_EQ(errors.parse_errors, Errors{"0: Function expected, but void token found."});
}

// The required flag is two-sided: true demands that the part is there, false demands that it is
// absent. Both asserts return whether their check passed. Example: "f(1)" with false passes the
// input set check but fails on its argument.
TEST(Tree_Shape, input_set_and_argument_checks) {
  struct Case {
    std::string text;
    bool required;
    bool input_set;
    bool arguments;
    Errors errors;
  };
  const std::vector<Case> cases = {
      {"f(1)", false, true, false, {"1: f(...) does not accept any arguments"}},
      {"f()", true, false, false,
       {"1: Input set expected, but only function name found",
        "1: f(...) must have one or more arguments"}},
      {"s.f()", false, false, true, {"1: f(...) cannot have an input set"}},
      {"s.f(1)", true, true, true, {}},
      {"(a+b).f(1)", true, false, true, {"1: Input set expected, compound expression found"}},
  };
  for (const Case& c : cases) {
    Built built(c.text);
    Recording_Error_Output errors;
    EXPECT_EQ(built.top().assert_has_input_set(&errors, c.required), c.input_set) << c.text;
    EXPECT_EQ(built.top().assert_has_arguments(&errors, c.required), c.arguments) << c.text;
    // Both checks write into one output, input set first, which fixes the order of the expected
    // messages.
    EXPECT_EQ(errors.parse_errors, c.errors) << c.text;
  }
  Recording_Error_Output errors;
  EXPECT_FALSE(Token_Node_Ptr().assert_has_arguments(&errors, false));
  EXPECT_EQ(errors.parse_errors, Errors{"0: Void function does not accept any arguments"});
}

TEST(Tree_Shape, copies_without_a_prefix) {
  Built built("if: a == b");
  const Token_Node_Ptr top = built.top();
  ASSERT_EQ(top->token, ":");
  // Copies the tree from top but drops the leftmost token ("if"), leaving "==(a,b)".
  const Token_Tree copy(top, find_leftmost_but_one_token(top));
  EXPECT_EQ(shape(copy, copy.tree[0].rhs), "==(a,b)");
  EXPECT_EQ(find_leftmost_token(top)->token, "if");
  EXPECT_EQ(built.top().function_name().valid(), true);
  Built call("s.f(1)");
  // For a call with an input set, function_name skips the "." and yields the name after it, "f".
  EXPECT_EQ(call.top().function_name()->token, "f");
}

}  // namespace
