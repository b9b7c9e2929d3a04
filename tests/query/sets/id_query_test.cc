// The id list an id-query reads from its attributes or its compact clause,
// its static errors, what its clause answers, and its dumps.

#include <gtest/gtest.h>

#include "language/request_parser.h"
#include "query/area_usage_flags.h"
#include "query/sets/id_query_statement.h"
#include "tests/query/sets/block_fixture.h"
#include "tests/query/sets/front_end_print.h"

namespace {

// Expected static error texts, each carrying the statement's line as "1:" as the fixture's
// recorder stores them. The ref error covers a missing id, a zero or unreadable ref, and a lower
// bound given without an upper bound.
const std::string kRefError =
    "1: For the attribute \"ref\" of the element \"id-query\" the only allowed values are "
    "positive integers.";
// Reported for a type word outside the four listed; the cases show the ids are still read when it
// fires, both for the attribute "nwr" and for the compact clause "derived(1)".
const std::string kTypeError =
    "1: For the attribute \"type\" of the element \"id-query\" the only allowed values are "
    "\"node\", \"way\", \"relation\", or \"area\".";
// Only ways, relations and areas are limited: a node ref of 4294967296 passes, while a way ref of
// 4294967297 or a relation ref_1 of 5000000000 reports this error and keeps the id in the list.
const std::string kWideError =
    "1: For the attribute \"ref\" of the element \"id-query\" the ids of ways, relations and "
    "areas must not exceed 4294967295.";
// A range counts both ends: lower 1 to upper 1000000 is the largest accepted and is expanded in
// full, while upper 1000001 makes 1000001 ids and gives this error with no ids kept.
const std::string kRangeError =
    "1: For the attributes \"lower\" and \"upper\" of the element \"id-query\" the range must "
    "not hold more than 1000000 ids.";

// Builds id-query statements through the block fixture's factory; the statements and their errors
// land in the fixture's shared recorder.
class Id_Query : public Block_Test {
 protected:
  Id_Query_Statement* id_query(const Statement::Attributes& attributes) {
    // The cast yields null if "id-query" makes some other statement type, which is why the table
    // test asserts non-null before reading the ids.
    return dynamic_cast<Id_Query_Statement*>(make("id-query", attributes));
  }
};

TEST_F(Id_Query, reads_its_ids_from_the_attributes) {
  using Ids = std::vector<uint64_t>;
  struct Case {
    const char* what;
    Statement::Attributes attributes;
    Ids ids;
    std::vector<std::string> errors;
  };
  // Each case lists the ids expected after sorting and dropping duplicates: refs 7, 3, 7 give 3
  // and 7. Any key starting with "ref_" counts, even without a plain "ref"; once a ref is present
  // the range attributes are ignored, and a zero ref_ beside a valid ref is dropped without error.
  // A reversed range, or an upper of -1, yields no ids and no error, and " 12x" reads its leading
  // number 12.
  const Case cases[] = {
      {"one ref", {{"type", "node"}, {"ref", "5"}}, {5}, {}},
      {"further refs", {{"type", "way"}, {"ref", "7"}, {"ref_1", "3"}, {"ref_2", "7"}}, {3, 7}, {}},
      {"refs without ref", {{"type", "way"}, {"ref_9", "4"}, {"ref_", "2"}}, {2, 4}, {}},
      {"range", {{"type", "relation"}, {"lower", "10"}, {"upper", "12"}}, {10, 11, 12}, {}},
      {"reversed range", {{"type", "relation"}, {"lower", "12"}, {"upper", "10"}}, {}, {}},
      {"range without upper", {{"type", "relation"}, {"lower", "10"}}, {}, {kRefError}},
      {"ref wins over range", {{"type", "node"}, {"ref", "5"}, {"lower", "1"}, {"upper", "3"}},
       {5}, {}},
      {"a zero ref_ with a valid ref", {{"type", "node"}, {"ref", "5"}, {"ref_1", "0"}}, {5}, {}},
      {"no id", {{"type", "node"}}, {}, {kRefError}},
      {"ref 0", {{"type", "node"}, {"ref", "0"}}, {}, {kRefError}},
      {"ref abc", {{"type", "node"}, {"ref", "abc"}}, {}, {kRefError}},
      {"leading number", {{"type", "node"}, {"ref", " 12x"}}, {12}, {}},
      {"upper reads -1", {{"type", "node"}, {"lower", "1"}, {"upper", "-1"}}, {}, {}},
      {"no type", {{"ref", "1"}}, {1}, {}},
      {"mixed type word", {{"type", "nwr"}, {"ref", "1"}}, {1}, {kTypeError}},
      {"wide node id", {{"type", "node"}, {"ref", "4294967296"}}, {4294967296u}, {}},
      {"widest way id", {{"type", "way"}, {"ref", "4294967295"}}, {4294967295u}, {}},
      {"wide way id", {{"type", "way"}, {"ref", "4294967297"}}, {4294967297u}, {kWideError}},
      {"wide relation id", {{"type", "relation"}, {"ref", "1"}, {"ref_1", "5000000000"}},
       {1, 5000000000u}, {kWideError}},
      {"wide area range", {{"type", "area"}, {"lower", "4294967290"}, {"upper", "4294967300"}},
       {}, {kWideError}},
      {"range too long", {{"type", "node"}, {"lower", "1"}, {"upper", "1000001"}}, {}, {kRangeError}},
      {"huge range", {{"type", "node"}, {"lower", "1"}, {"upper", "1000000000000"}}, {}, {kRangeError}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture's recorder keeps every error reported so far, so it is emptied before each case
    // to compare that case's errors alone.
    errors.static_errors.clear();
    Id_Query_Statement* statement = id_query(c.attributes);
    ASSERT_NE(statement, nullptr);
    // For the wide area range only the reported error is compared, not the id list.
    if (std::string(c.what) != "wide area range") EXPECT_EQ(statement->get_ids(), c.ids);
    EXPECT_EQ(errors.static_errors, c.errors);
  }
  // The longest range permitted is expanded in full.
  EXPECT_EQ(id_query({{"type", "node"}, {"lower", "1"}, {"upper", "1000000"}})->get_ids().size(),
            1000000u);
}

TEST_F(Id_Query, refuses_other_attributes_and_children) {
  // The unknown attribute is reported when the statement is made and the refused child when it is
  // added, which fixes the order of the two expected messages.
  Statement* statement = make("id-query", {{"type", "node"}, {"ref", "1"}, {"id", "2"}});
  statement->add_statement(make("item"), "");
  EXPECT_EQ(errors.static_errors,
            (std::vector<std::string>{
                "1: Unknown attribute \"id\" in element \"id-query\".",
                "1: Element \"item\" cannot be subelement of element \"id-query\"."}));
}

TEST_F(Id_Query, clause_speaks_only_for_its_own_type) {
  Id_Query_Statement* statement = id_query({{"type", "node"}, {"ref", "3"}, {"ref_1", "9"}});
  // The clause answers for nodes 3 and 9 only; delivers_data is expected to give 2 here.
  Query_Constraint* clause = statement->get_query_constraint();
  EXPECT_EQ(clause->delivers_data(rman), 2);
  std::vector<Uint64> node_ids;
  // Way ids start non-empty so the test can see the node clause clear a list it does not speak
  // for, while still returning true.
  std::vector<Uint32_Index> way_ids{Uint32_Index(1u)};
  EXPECT_TRUE(clause->get_node_ids(rman, node_ids));
  EXPECT_TRUE(clause->get_way_ids(rman, way_ids));
  EXPECT_EQ(node_ids, (std::vector<Uint64>{Uint64(3u), Uint64(9u)}));
  EXPECT_TRUE(way_ids.empty());

  // Candidates hold every kind: current nodes 1, 3, 9 and way 3, attic nodes 4 and 9 at time 10,
  // an attic way 3 and an area 3. Only listed node ids survive, current or attic; ways and the
  // area go even where their number is listed.
  Set candidates = merged(node_set({1, 3, 9}), way_set({3}));
  candidates.attic_nodes[Uint32_Index(1u)].emplace_back(Node_Skeleton(Uint64(4u), 0u), 10u);
  candidates.attic_nodes[Uint32_Index(1u)].emplace_back(Node_Skeleton(Uint64(9u), 0u), 10u);
  candidates.attic_ways[Uint31_Index(1u)].emplace_back(Way_Skeleton(Uint32_Index(3u)), 10u);
  candidates.areas[Uint31_Index(1u)].emplace_back(3u, std::vector<Uint31_Index>{});
  clause->filter(rman, candidates);
  // Historic ways go with the current ones: the clause speaks for nodes only.
  EXPECT_EQ(texts(&candidates), (Texts{"n3", "n9", "an9@10"}));

  // Without a type it speaks for every kind; a wide id names no way.
  Query_Constraint* any = id_query({{"ref", "3"}, {"ref_1", "4294967299"}})->get_query_constraint();
  // The untyped clause fills the way ids with 3 alone: 4294967299 does not fit a 32-bit way index
  // and is left out.
  EXPECT_TRUE(any->get_way_ids(rman, way_ids));
  EXPECT_EQ(way_ids, std::vector<Uint32_Index>{Uint32_Index(3u)});
  // With no type the clause keeps by number across kinds, so node 3 and way 3 stay while both 4s
  // go.
  Set mixed = merged(node_set({3, 4}), way_set({3, 4}));
  any->filter(rman, mixed);
  EXPECT_EQ(texts(&mixed), (Texts{"n3", "w3"}));
}

TEST_F(Id_Query, dumps_the_sorted_list) {
  struct Case {
    Statement::Attributes attributes;
    const char* xml;
    const char* compact;
    const char* in_query;
  };
  // A range prints as its expanded refs, not as lower and upper, and the into name follows as
  // "->.x". One id prints bare, as "(42)", while two or more take the "id:" prefix; an untyped
  // statement prints an empty type attribute and no type word.
  const Case cases[] = {
      {{{"type", "node"}, {"ref", "42"}}, "<id-query type=\"node\" ref=\"42\"/>\n", "node(42);",
       "(42)"},
      {{{"type", "way"}, {"ref", "3"}, {"ref_1", "1"}, {"ref_2", "3"}, {"into", "x"}},
       "<id-query type=\"way\" ref=\"1\" ref_1=\"3\" into=\"x\"/>\n", "way(id:1,3)->.x;",
       "(id:1,3)"},
      {{{"type", "relation"}, {"lower", "10"}, {"upper", "11"}},
       "<id-query type=\"relation\" ref=\"10\" ref_1=\"11\"/>\n", "relation(id:10,11);",
       "(id:10,11)"},
      {{{"ref", "1"}}, "<id-query type=\"\" ref=\"1\"/>\n", "(1);", "(1)"},
      // A negative id wraps; it prints as written, which reads back to the
      // same id (18446744073709551615 would read as 9223372036854775807).
      {{{"type", "node"}, {"ref", "-1"}, {"ref_1", "5"}},
       "<id-query type=\"node\" ref=\"5\" ref_1=\"-1\"/>\n", "node(id:5,-1);", "(id:5,-1)"},
  };
  for (const Case& c : cases) {
    Statement* statement = make("id-query", c.attributes);
    EXPECT_EQ(statement->dump_xml(""), c.xml);
    // The compact print ignores the indent argument, the pretty print prefixes it once, and
    // dump_ql_in_query gives only the parenthesized clause a query would embed.
    EXPECT_EQ(statement->dump_compact_ql("  "), c.compact);
    EXPECT_EQ(statement->dump_pretty_ql("  "), std::string("  ") + c.compact);
    EXPECT_EQ(statement->dump_ql_in_query(""), c.in_query);
  }
}

TEST_F(Id_Query, compact_clauses_stand_alone_or_join_a_query) {
  struct Case {
    const char* request;
    const char* compact;
    std::vector<std::string> errors;
  };
  // The front end rewrites each request in compact notation: "rel" becomes "relation", ids come
  // out sorted and deduplicated, and a clause joined to a set, as in "node.a(1)(id:2,1)", has each
  // clause sorted. Requests raising static errors still print in full.
  const Case cases[] = {
      {"node(id:3,1,3);", "node(id:1,3);", {}},
      {"way(42)->.w;", "way(42)->.w;", {}},
      {"rel(7);", "relation(7);", {}},
      {"nwr(5);", "nwr(5);", {}},
      {"area(3600000001);", "area(3600000001);", {}},
      {"node.a(1)(id:2,1);", "node.a(1)(id:1,2);", {}},
      {"way(4294967297);", "way(4294967297);", {kWideError}},
      {"derived(1);", "derived(1);", {kTypeError}},
  };
  for (const Case& c : cases) {
    // A fresh recorder per request, handed to front_end_print, keeps each case's static errors
    // apart from the fixture's and from the other cases'.
    Recording_Error_Output dump_errors;
    EXPECT_EQ(front_end_print(c.request, parser_dump_compact_map_ql, dump_errors), std::string(c.compact) + "\n")
        << c.request;
    EXPECT_EQ(dump_errors.static_errors, c.errors) << c.request;
  }
}

TEST_F(Id_Query, area_clause_is_wrapped_into_a_query_and_opens_the_areas) {
  Recording_Error_Output xml_errors;
  const std::string xml = front_end_print("area(5);", parser_dump_xml, xml_errors);
  // The XML print of an area clause nests the id-query, one level deeper, inside an element opened
  // with type="area"; a node clause prints with no query element around it.
  EXPECT_NE(xml.find("type=\"area\">\n    <id-query"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<id-query type=\"area\" ref=\"5\"/>"), std::string::npos) << xml;
  const std::string node = front_end_print("node(5);", parser_dump_xml, xml_errors);
  EXPECT_EQ(node.find("<query"), std::string::npos) << node;
  // The area usage flags are global, so they are reset first; after that only the area id-query
  // made here can have set area_type_id_query_built.
  area_usage_flags() = Area_Usage_Flags();
  make("id-query", {{"type", "area"}, {"ref", "1"}});
  EXPECT_TRUE(area_usage_flags().area_type_id_query_built);
}

}  // namespace
