// The filter clause: which elements it keeps, what it does alone and
// without an expression, how the compact clause is read, its errors and
// its prints.

#include <gtest/gtest.h>

#include "language/request_parser.h"
#include "query/sets/filter_statement.h"
#include "tests/query/sets/block_fixture.h"
#include "tests/query/sets/front_end_print.h"
#include "tests/query/sets/stand_in_evaluators.h"

namespace {

class Filter : public Block_Test {
 protected:
  // Builds a table evaluator of the given kind and hands ownership to the factory. The returned
  // raw pointer then stays valid for the test, after the statement has taken it.
  Value_Table* values(Value_Table::Table table,
                      Statement::Eval_Return_Type kind = Statement::string) {
    auto owned = std::make_unique<Value_Table>(std::move(table), kind, "1");
    Value_Table* result = owned.get();
    factory.adopt(std::move(owned));
    return result;
  }
  // Runs the statement's clause over `set` as a query's last step does.
  void filter(Statement* statement, Set& set) {
    // The filter acts as a query constraint, so a missing clause ends the test here.
    Query_Constraint* clause = statement->get_query_constraint();
    ASSERT_NE(clause, nullptr);
    // The clause reports 0 from `delivers_data`.
    EXPECT_EQ(clause->delivers_data(rman), 0);
    clause->filter(rman, set);  // the early step leaves the set alone
    // Only this call, which is given the statement, does the filtering.
    clause->filter(*statement, rman, set);
  }
};

// One element of each kind, with texts n1..n4 (n4 under its own index 9), an5, w6, aw7, r8, ar9,
// a10 and d11.
Set every_kind() {
  Set set = node_set({1, 2, 3}, 4);
  set.nodes[Uint32_Index(9u)].emplace_back(Uint64(4u), 0u);
  set.attic_nodes[Uint32_Index(1u)].emplace_back(Node_Skeleton(Uint64(5u), 0u), 100u);
  set.ways[Uint31_Index(2u)].emplace_back(Uint32_Index(6u));
  set.attic_ways[Uint31_Index(2u)].emplace_back(Way_Skeleton(Uint32_Index(7u)), 100u);
  set.relations[Uint31_Index(2u)].emplace_back(Uint32_Index(8u));
  set.attic_relations[Uint31_Index(2u)].emplace_back(Relation_Skeleton(Uint32_Index(9u)), 100u);
  set.areas[Uint31_Index(2u)].emplace_back(10u, std::vector<Uint31_Index>{});
  set.deriveds[Uint31_Index(2u)].emplace_back(
      "row", Uint64(11u), std::vector<std::pair<std::string, std::string>>{}, nullptr);
  return set;
}

TEST_F(Filter, keeps_the_elements_of_every_kind_whose_value_is_true) {
  Statement* statement = make("filter");
  // Trace of truth by text: "1", "yes", "nan", "2" and "x" keep their element, while "0", "" and
  // "0.0" drop it. So n2, n4, w6 and ar9 go and the rest stay.
  statement->add_statement(values({{"n1", {"1"}},
                                   {"n2", {"0"}},
                                   {"n3", {"yes"}},
                                   {"n4", {""}},
                                   {"an5", {"nan"}},
                                   {"w6", {"0.0"}},
                                   {"aw7", {"2"}},
                                   {"r8", {"1"}},
                                   {"ar9", {"0"}},
                                   {"a10", {"x"}},
                                   {"d11", {"1"}}}),
                           "");
  Set set = every_kind();
  filter(statement, set);
  EXPECT_EQ(texts(&set), (Texts{"n1", "n3", "r8", "an5@100", "aw7", "a10", "d11"}));
  // Indexes left without elements stay, empty, for the query to remove.
  EXPECT_EQ(set.nodes.size(), 2u);
  EXPECT_TRUE(set.nodes[Uint32_Index(9u)].empty());
  EXPECT_EQ(set.ways.size(), 1u);
}

TEST_F(Filter, leaves_the_set_unchanged_without_an_expression_or_its_task) {
  Statement* without = make("filter");
  Statement* geometry = make("filter");
  // A geometry evaluator gives no text task, so nothing is removed.
  geometry->add_statement(values({}, Statement::geometry), "");
  for (Statement* statement : {without, geometry}) {
    Set set = every_kind();
    filter(statement, set);
    // The cast binds the temporary to a const reference so that its address can be taken; it lives
    // until the end of the full expression.
    EXPECT_EQ(texts(&set), texts(&(const Set&)every_kind()));
  }
}

TEST_F(Filter, alone_empties_the_default_set) {
  // Run as a statement on its own, it empties "_", but the set remains present.
  put("_", node_set({1}));
  Statement* statement = make("filter");
  statement->add_statement(values({}), "");
  statement->execute(rman);
  EXPECT_EQ(get("_"), Texts{});
  ASSERT_NE(rman.get_set("_"), nullptr);
}

TEST_F(Filter, takes_one_text_expression_and_nothing_else) {
  // Expected errors in order: the attribute, the item, then the second table as an extra
  // evaluator. The geometry element gets both the kind error and another extra-evaluator error.
  // The first table is accepted.
  Statement* statement = make("filter", {{"k", "v"}});
  statement->add_statement(make("item"), "");
  statement->add_statement(values({}), "");
  statement->add_statement(values({}), "");
  statement->add_statement(make("test-geometry"), "");
  EXPECT_EQ(errors.static_errors,
            (std::vector<std::string>{
                "1: Unknown attribute \"k\" in element \"filter\".",
                "1: Element \"item\" cannot be subelement of element \"filter\".",
                "1: A filter statement can have at most one evaluator statement.",
                "1: Evaluator for string expected, but element \"test-geometry\" is an evaluator "
                "for geometry.",
                "1: A filter statement can have at most one evaluator statement."}));
  errors.static_errors.clear();
  make("filter")->add_statement(make("test-geometry"), "");
  EXPECT_EQ(errors.static_errors,
            std::vector<std::string>{"1: Evaluator for string expected, but element "
                                     "\"test-geometry\" is an evaluator for geometry."});
}

TEST_F(Filter, reads_the_compact_clause_also_below_a_looser_operator) {
  struct Case {
    const char* request;
    const char* compact;
    const char* first_error;
  };
  const Case cases[] = {
      {"node(1)(if:t[\"a\"]);", "node(1)(if:t[\"a\"]);\n", nullptr},
      {"node[a](if: 1 || is_tag(\"b\"));", "node[\"a\"](if:1||is_tag(\"b\"));\n", nullptr},
      // "?" binds more loosely than ":": the clause is rebuilt without "if:".
      {"node[a](if:1?t[\"a\"]:2);", "node[\"a\"](if:1?t[\"a\"]:2);\n", nullptr},
      // A filter alone is no query: it stays a clause of one.
      {"way(if:0);", "way(if:0);\n", nullptr},
      {"node[a](if:);", "", "1: Evaluator expected, but empty token found."},
  };
  for (const Case& c : cases) {
    Recording_Error_Output print_errors;
    // Reads the request in compact form and prints it with the compact printer, so a case checks
    // both reading and printing.
    const std::string printed =
        front_end_print(c.request, parser_dump_compact_map_ql, print_errors);
    if (c.first_error) {
      // Parse errors come before static errors, so the first error of whichever stage complains
      // first is compared.
      std::vector<std::string> reported = print_errors.parse_errors;
      reported.insert(reported.end(), print_errors.static_errors.begin(),
                      print_errors.static_errors.end());
      ASSERT_FALSE(reported.empty()) << c.request;
      EXPECT_EQ(reported.front(), c.first_error) << c.request;
    } else {
      EXPECT_EQ(printed, c.compact) << c.request;
    }
  }
}

TEST_F(Filter, prints_the_clause_without_blanks_in_both_compact_forms) {
  Statement* statement = make("filter");
  statement->add_statement(make("test-tag", {{"k", "a"}}), "");
  EXPECT_EQ(statement->dump_xml("  "), "  <filter>\n    <test-tag k=\"a\"/>\n  </filter>\n");
  // Both compact forms, and the form inside a query, ignore the indent and print no blanks; only
  // the XML uses the indent.
  EXPECT_EQ(statement->dump_compact_ql("  "), "(if:t[\"a\"])");
  EXPECT_EQ(statement->dump_pretty_ql("  "), "(if:t[\"a\"])");
  EXPECT_EQ(statement->dump_ql_in_query("  "), "(if:t[\"a\"])");
  // Without an expression the clause prints empty after "if:".
  EXPECT_EQ(make("filter")->dump_compact_ql(""), "(if:)");
}

}  // namespace
