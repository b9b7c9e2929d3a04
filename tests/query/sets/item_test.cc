// The item statement copies a named set; as a query clause it delivers the
// named set's elements and keeps only elements that set holds.

#include <gtest/gtest.h>

#include "tests/query/runtime_fakes.h"
#include "tests/query/sets/block_fixture.h"

namespace {

// Uses the shared runtime, factory and error recorder of the block tests; it adds no members of
// its own.
class Item : public Block_Test {};

TEST_F(Item, copies_the_named_set_unless_the_names_are_equal) {
  struct Case {
    const char* what;
    Statement::Attributes attributes;
    const char* read;
    Texts expected;
  };
  // A "set" attribute names both source and target; a missing source writes an empty set,
  // replacing b's node 9 in that case.
  const Case cases[] = {
      {"copy to another name", {{"from", "a"}, {"into", "b"}}, "b", {"n1", "n2"}},
      {"same name", {{"from", "a"}, {"into", "a"}}, "a", {"n1", "n2"}},
      {"set names both", {{"set", "a"}}, "a", {"n1", "n2"}},
      {"absent input writes an empty set", {{"from", "missing"}, {"into", "b"}}, "b", {}},
  };
  for (const Case& c : cases) {
    // Sets are cleared and refilled per case so b's node 9 shows whether the statement overwrote
    // b.
    rman.clear_sets();
    put("a", node_set({1, 2}));
    put("b", node_set({9}));
    make("item", c.attributes)->execute(rman);
    EXPECT_EQ(get(c.read), c.expected) << c.what;
  }
  EXPECT_EQ(errors.static_errors, std::vector<std::string>{});
}

TEST_F(Item, copy_is_independent_of_its_source) {
  put("a", node_set({1}));
  make("item", {{"from", "a"}, {"into", "b"}})->execute(rman);
  // Refilling a after the copy leaves b unchanged, so the copy holds its own elements.
  put("a", node_set({5}));
  EXPECT_EQ(get("b"), Texts{"n1"});
}

TEST_F(Item, set_attribute_conflicts_with_from_and_into) {
  // Three errors arise in order: the unknown attribute k, the conflict of set with into, then the
  // refused child query.
  Statement* item = make("item", {{"set", "a"}, {"into", "b"}, {"k", "v"}});
  Named_Statement child("query", 1);
  item->add_statement(&child, "");
  EXPECT_EQ(errors.static_errors,
            (std::vector<std::string>{
                "1: Unknown attribute \"k\" in element \"item\".",
                "1: The attribute \"set\" of the element \"item\" can only be set if the "
                "attributes \"from\" and \"into\" are both empty.",
                "1: Element \"query\" cannot be subelement of element \"item\"."}));
}

TEST_F(Item, clause_delivers_the_named_set_limited_by_an_id_list) {
  Set named = node_set({1, 2, 3});
  // Two versions of node 2: the id list compares ids only.
  named.attic_nodes[Uint32_Index(1u)].emplace_back(Node_Skeleton(Uint64(2u), 0u), 10u);
  named.attic_nodes[Uint32_Index(1u)].emplace_back(Node_Skeleton(Uint64(2u), 0u), 20u);
  named.ways = way_set({7, 8}).ways;
  put("a", named);
  Query_Constraint* clause = make("item", {{"from", "a"}})->get_query_constraint();
  ASSERT_NE(clause, nullptr);
  // delivers_data is expected to give 2 for this clause.
  EXPECT_EQ(clause->delivers_data(rman), 2);
  struct Case {
    const char* what;
    std::vector<uint64_t> ids;
    bool invert;
    Texts expected;
  };
  // Invert turns the id list into an exclusion: an empty exclusion list keeps everything, and
  // excluding 2 removes both attic versions of node 2 along with the current one.
  const Case cases[] = {
      {"no list", {}, false, {"n1", "n2", "n3", "an2@10", "an2@20"}},
      {"empty exclusion list", {}, true, {"n1", "n2", "n3", "an2@10", "an2@20"}},
      {"listed ids", {2, 3}, false, {"n2", "n3", "an2@10", "an2@20"}},
      {"all but listed", {2}, true, {"n1", "n3"}},
  };
  for (const Case& c : cases) {
    // Node 99 in the candidates never shows in any result: collect_nodes replaces what the
    // candidates held rather than adding to it.
    Set candidates = node_set({99});
    std::vector<Uint64> ids(c.ids.begin(), c.ids.end());
    EXPECT_TRUE(clause->collect_nodes(rman, candidates, ids, c.invert));
    EXPECT_EQ(texts(&candidates), c.expected) << c.what;
  }
  Set candidates;
  // With the list holding 8 the clause yields only way 8 of the two named ways.
  EXPECT_TRUE(clause->collect(rman, candidates, 2, {Uint32_Index(8u)}, false));
  EXPECT_EQ(texts(&candidates), Texts{"w8"});
}

TEST_F(Item, clause_keeps_only_what_the_named_set_holds) {
  Set named = merged(node_set({2, 3}), way_set({7}));
  named.attic_nodes[Uint32_Index(1u)].emplace_back(Node_Skeleton(Uint64(5u), 0u), 10u);
  put("a", named);
  Query_Constraint* clause = make("item", {{"from", "a"}})->get_query_constraint();
  Set candidates = merged(node_set({1, 2, 3}), way_set({6, 7}));
  // The attic node 5 at time 11 is dropped although the named set holds node 5 at time 10, so
  // attic entries must match in time as well as id; current n1 and w6 go because the set lacks
  // them.
  candidates.attic_nodes[Uint32_Index(1u)].emplace_back(Node_Skeleton(Uint64(5u), 0u), 11u);
  clause->filter(rman, candidates);
  EXPECT_EQ(texts(&candidates), (Texts{"n2", "n3", "w7"}));

  // A clause over an absent set empties every candidate and delivers nothing, yet collect_nodes
  // still reports true.
  Query_Constraint* absent = make("item", {{"from", "missing"}})->get_query_constraint();
  Set all = merged(node_set({1}), way_set({6}));
  absent->filter(rman, all);
  EXPECT_EQ(texts(&all), Texts{});
  Set delivered = node_set({1});
  EXPECT_TRUE(absent->collect_nodes(rman, delivered, {}, false));
  EXPECT_EQ(texts(&delivered), Texts{});
}

TEST_F(Item, prints_its_names) {
  struct Case {
    Statement::Attributes attributes;
    const char* xml;
    const char* compact;
    const char* in_query;
  };
  // With no attributes the source is "_". A "set" prints as equal from and into, and a quote in
  // the name is escaped as &quot; in XML but printed raw in QL.
  const Case cases[] = {
      {{}, "<item from=\"_\"/>\n", "._;", "._"},
      {{{"from", "a"}, {"into", "b"}}, "<item from=\"a\" into=\"b\"/>\n", ".a->.b;", ".a"},
      {{{"set", "s"}}, "<item from=\"s\" into=\"s\"/>\n", ".s->.s;", ".s"},
      {{{"from", "x\"y"}}, "<item from=\"x&quot;y\"/>\n", ".x\"y;", ".x\"y"},
  };
  for (const Case& c : cases) {
    Statement* item = make("item", c.attributes);
    EXPECT_EQ(item->dump_xml(""), c.xml);
    EXPECT_EQ(item->dump_compact_ql("  "), c.compact);
    EXPECT_EQ(item->dump_pretty_ql("  "), std::string("  ") + c.compact);
    EXPECT_EQ(item->dump_ql_in_query(""), c.in_query);
  }
}

}  // namespace
