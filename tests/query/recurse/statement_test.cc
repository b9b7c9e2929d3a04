// The recurse statement as requests build it: attribute checks and their
// messages, the clauses of the compact form, and the printed forms, which
// read back to the same statement.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/recurse/recurse_statement.h"
#include "query/request_state.h"
#include "query/statement_factory.h"
#include "tests/query/recording_error_output.h"
#include "tests/query/recurse/recurse_case_runner.h"

namespace {

using recurse_test::dump_request;

// Tests Recurse_Statement three ways: built directly from attribute maps, checking the kept type,
// role, restriction, positions, static errors and four print forms; built by the parser from
// compact clauses, checking the XML it prints and the parse and static errors; and printed and
// read back, where a statement's XML must parse to the same XML and compact text. Each statement
// is made inside its own Request_Scope so a fresh Recording_Error_Output collects its messages.
// Each message opens with the number given to the constructor, or the request line for parsed
// clauses.
const std::string kTypeMessage =
    "1: For the attribute \"type\" of the element \"recurse\" the only allowed values are "
    "\"relation-relation\", \"relation-backwards\",\"relation-way\", \"relation-node\", "
    "\"way-node\", \"way-relation\",\"node-relation\", \"node-way\", \"down\", \"down-rel\", "
    "\"up\", or \"up-rel\".";
// Reported when a role attribute comes with a type outside the six named ones, including node-wr,
// way-node and up-rel.
const std::string kRoleMessage =
    "1: A role can only be specified for values \"relation-relation\", "
    "\"relation-backwards\",\"relation-way\", \"relation-node\", \"way-relation\",or "
    "\"node-relation\".";
// Reported when pos comes with a type other than way-node or node-way.
const std::string kPosMessage =
    "1: A position list can only be specified for values \"way-node\" or \"node-way\".";

// Each row gives attributes and the type number, role, restriction, positions and messages the
// statement keeps; an invalid type leaves 0 and later checks still run, so a role with no type
// reports both messages in that order.
TEST(Recurse_Statement_Attributes, are_checked_in_order_and_kept_as_far_as_valid) {
  struct Case {
    Statement::Attributes attributes;
    int type;
    const char* role;
    bool restricted;
    std::vector<int> pos;
    std::vector<std::string> errors;
  };
  // Traced rows: a role makes the statement role-restricted even with role-restricted="no";
  // without a role only the exact value "yes" restricts, so "YES" leaves it false. pos "3,-1,1,3"
  // is kept sorted with the duplicate, -1,1,3,3; in "1,x,0" the x is kept as 0 and both x and 0
  // are reported, giving 0,0,1; "2," reports an empty entry kept as 0; " 4,4th" is read as 4,4
  // without a message; 4294967297 is kept as 1, its value modulo 2^32.
  const Case cases[] = {
      {{{"type", "down"}}, 14, "", false, {}, {}},
      {{}, 0, "", false, {}, {kTypeMessage}},
      {{{"type", "Down"}}, 0, "", false, {}, {kTypeMessage}},
      {{{"type", "up"}, {"colour", "red"}},
       16, "", false, {}, {"1: Unknown attribute \"colour\" in element \"recurse\".", }},
      // Accepted though the message does not name them.
      {{{"type", "relation-nwr"}}, 5, "", false, {}, {}},
      {{{"type", "relation-nw"}}, 6, "", false, {}, {}},
      {{{"type", "relation-wr"}}, 7, "", false, {}, {}},
      {{{"type", "relation-nr"}}, 8, "", false, {}, {}},
      {{{"type", "node-wr"}}, 13, "", false, {}, {}},
      {{{"type", "relation-relation"}, {"role", "inner"}, {"role-restricted", "no"}},
       1, "inner", true, {}, {}},
      {{{"type", "way-relation"}, {"role-restricted", "yes"}}, 10, "", true, {}, {}},
      {{{"type", "way-relation"}, {"role-restricted", "YES"}}, 10, "", false, {}, {}},
      {{{"type", "way-node"}, {"role", "inner"}}, 9, "", false, {}, {kRoleMessage}},
      {{{"type", "node-wr"}, {"role", "inner"}}, 13, "", false, {}, {kRoleMessage}},
      {{{"type", "up-rel"}, {"role", "inner"}}, 17, "", false, {}, {kRoleMessage}},
      {{{"role", "inner"}}, 0, "", false, {}, {kTypeMessage, kRoleMessage}},
      {{{"type", "way-node"}, {"pos", "3,-1,1,3"}}, 9, "", false, {-1, 1, 3, 3}, {}},
      {{{"type", "node-way"}, {"pos", "1,x,0"}},
       12, "", false, {0, 0, 1},
       {"1: Invalid pos 'x' in positions list.", "1: Invalid pos '0' in positions list."}},
      {{{"type", "node-way"}, {"pos", "2,"}},
       12, "", false, {0, 2}, {"1: Invalid pos '' in positions list."}},
      {{{"type", "way-node"}, {"pos", " 4,4th"}}, 9, "", false, {4, 4}, {}},
      {{{"type", "way-node"}, {"pos", "4294967297"}}, 9, "", false, {1}, {}},
      {{{"type", "relation-way"}, {"pos", "1"}}, 3, "", false, {}, {kPosMessage}},
      {{{"pos", "1"}}, 0, "", false, {}, {kTypeMessage, kPosMessage}},
  };
  for (const Case& c : cases) {
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    Parsed_Query settings;
    // The 1 is the number that opens each expected message.
    Recurse_Statement stmt(1, c.attributes, settings);
    // The XML print labels each failure.
    const std::string what = stmt.dump_xml("");
    EXPECT_EQ(stmt.get_type(), c.type) << what;
    EXPECT_EQ(stmt.get_role(), c.role) << what;
    EXPECT_EQ(stmt.restricted_to_role(), c.restricted) << what;
    // get_pos returns a pointer; a null one is compared as an empty list.
    EXPECT_EQ(stmt.get_pos() ? *stmt.get_pos() : std::vector<int>(), c.pos) << what;
    EXPECT_EQ(errors.static_errors, c.errors) << what;
  }
}

TEST(Recurse_Statement_Attributes, name_the_sets_read_and_written) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  // from and into name the sets read and written; get_name gives the element name.
  Recurse_Statement stmt(1, {{"from", "a"}, {"into", "b"}, {"type", "up"}}, settings);
  EXPECT_EQ(stmt.get_input(), "a");
  EXPECT_EQ(stmt.get_result_name(), "b");
  EXPECT_EQ(stmt.get_name(), "recurse");
}

TEST(Recurse_Statement_Dumps, print_every_notation) {
  struct Case {
    Statement::Attributes attributes;
    const char* xml;
    const char* compact;
    const char* in_query;
  };
  // Traced rows: pos "2,-1" prints sorted as -1,2; a role prints role-restricted="yes" in XML, and
  // role-restricted="yes" alone prints the empty role, bw:"". XML escapes quotes, < and & in roles
  // and set names, while QL escapes only the quote in a role and prints set names as given. An
  // unknown type prints as void, an empty compact statement and an empty clause.
  const Case cases[] = {
      {{{"type", "way-node"}, {"pos", "2,-1"}},
       "<recurse type=\"way-node\" pos=\"-1,2\"/>\n", "node(w:-1,2);", "(w:-1,2)"},
      {{{"type", "relation-relation"}, {"from", "a"}, {"into", "b"}, {"role", "inner"}},
       "<recurse from=\"a\" type=\"relation-relation\" role=\"inner\" role-restricted=\"yes\" "
       "into=\"b\"/>\n",
       "relation(r.a:\"inner\")->.b;", "(r.a:\"inner\")"},
      {{{"type", "up"}, {"from", "a"}, {"into", "b"}},
       "<recurse from=\"a\" type=\"up\" into=\"b\"/>\n", ".a <->.b;", "(<.a)"},
      {{{"type", "down"}}, "<recurse type=\"down\"/>\n", ">;", "(>)"},
      {{{"type", "down-rel"}, {"from", "x"}}, "<recurse from=\"x\" type=\"down-rel\"/>\n",
       ".x >>;", "(>>.x)"},
      {{{"type", "node-wr"}}, "<recurse type=\"node-wr\"/>\n", "wr(bn);", "(bn)"},
      {{{"type", "relation-nwr"}, {"into", "m"}}, "<recurse type=\"relation-nwr\" into=\"m\"/>\n",
       "nwr(r)->.m;", "(r)"},
      {{{"type", "way-relation"}, {"role-restricted", "yes"}},
       "<recurse type=\"way-relation\" role-restricted=\"yes\"/>\n", "relation(bw:\"\");",
       "(bw:\"\")"},
      {{{"type", "node-relation"}, {"role", "a\"b<c"}},
       "<recurse type=\"node-relation\" role=\"a&quot;b&lt;c\" role-restricted=\"yes\"/>\n",
       "relation(bn:\"a\\\"b<c\");", "(bn:\"a\\\"b<c\")"},
      // Set names are escaped in XML like every other attribute value.
      {{{"type", "up-rel"}, {"from", "a&b"}, {"into", "<c>"}},
       "<recurse from=\"a&amp;b\" type=\"up-rel\" into=\"&lt;c&gt;\"/>\n", ".a&b <<->.<c>;",
       "(<<.a&b)"},
      {{{"type", "sideways"}}, "<recurse type=\"void\"/>\n", ";", "()"},
  };
  for (const Case& c : cases) {
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Recurse_Statement stmt(1, c.attributes, settings);
    EXPECT_EQ(stmt.dump_xml(""), c.xml);
    EXPECT_EQ(stmt.dump_compact_ql(""), c.compact) << c.xml;
    // The pretty form is the compact form behind the given indent.
    EXPECT_EQ(stmt.dump_pretty_ql("  "), std::string("  ") + c.compact) << c.xml;
    EXPECT_EQ(stmt.dump_ql_in_query(""), c.in_query) << c.xml;
  }
  // Numbers outside the known types print as void in XML and as nothing in QL; down (14) has no
  // single target type and gives an empty string.
  EXPECT_EQ(Recurse_Statement::to_xml_representation(18), "void");
  EXPECT_EQ(Recurse_Statement::to_ql_representation(-1), "");
  EXPECT_EQ(Recurse_Statement::to_target_type(14), "");
}

// The top statement of a request, as the parser builds it.
struct Parsed {
  // The statement's XML without the osm-script wrapper.
  std::string xml;
  // The compact QL print.
  std::string compact;
  std::vector<std::string> parse_errors;
  // Messages from validation, kept apart from the parse errors.
  std::vector<std::string> static_errors;
};

// An XML request of one element stands alone on the statement stack; a
// compact one is printed back as the parser prints each statement.
Parsed parse(const std::string& request) {
  Parsed result;
  {
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    // Builds the statements of the request onto the statement stack.
    parse_and_validate(factory, settings, request, &errors, parser_execute);
    result.parse_errors = errors.parse_errors;
    result.static_errors = errors.static_errors;
    // Only a single-element XML request is printed from its statement here; compact requests go
    // through dump_request after this scope closes, since dump_request opens its own scope.
    if (request[0] == '<' && get_statement_stack().size() == 1) {
      result.xml = get_statement_stack().front()->dump_xml("");
      result.compact = get_statement_stack().front()->dump_compact_ql("");
    }
  }
  // A compact request is printed by the parser itself, which shows the statement the clause turns
  // into.
  if (request[0] != '<') {
    const std::string head = "<osm-script>\n  ";
    const std::string tail = "</osm-script>\n";
    const std::string xml = dump_request(request, parser_dump_xml);
    // Strips the wrapper when the dump starts with it: "<osm-script>\n  <recurse
    // type=\"down\"/>\n</osm-script>\n" leaves "<recurse type=\"down\"/>\n"; any other dump leaves
    // xml empty.
    if (xml.rfind(head, 0) == 0 && xml.size() >= head.size() + tail.size())
      result.xml = xml.substr(head.size(), xml.size() - head.size() - tail.size());
    result.compact = dump_request(request, parser_dump_compact_map_ql);
  }
  return result;
}

// Each clause must print as the recurse element its keyword and query type select, with the
// expected parse and static errors.
TEST(Recurse_Clauses, build_the_statement_of_their_keyword_and_query_type) {
  struct Case {
    const char* request;
    const char* xml;
    std::vector<std::string> parse_errors;
    std::vector<std::string> static_errors;
  };
  // Traced rows: (bn:1) under wr gives a parse error but still builds node-wr without positions;
  // "x" where node(w:) expects positions becomes pos 0 with a static error; a keyword whose
  // recursion yields another type than the query, such as way(w), reports a parse error and leaves
  // a void statement, whose missing type then adds the type message.
  const Case cases[] = {
      {"node(w:2,-1);", "<recurse type=\"way-node\" pos=\"-1,2\"/>\n", {}, {}},
      {"node(w.a);", "<recurse from=\"a\" type=\"way-node\"/>\n", {}, {}},
      {"rel(r:\"inner\");",
       "<recurse type=\"relation-relation\" role=\"inner\" role-restricted=\"yes\"/>\n", {}, {}},
      {"way(r.s:\"outer\")->.t;",
       "<recurse from=\"s\" type=\"relation-way\" role=\"outer\" role-restricted=\"yes\" "
       "into=\"t\"/>\n",
       {}, {}},
      {"way(bn:1,-1);", "<recurse type=\"node-way\" pos=\"-1,1\"/>\n", {}, {}},
      {"rel(bn:\"stop\");",
       "<recurse type=\"node-relation\" role=\"stop\" role-restricted=\"yes\"/>\n", {}, {}},
      {"rel(br);", "<recurse type=\"relation-backwards\"/>\n", {}, {}},
      {"rel(bw.w);", "<recurse from=\"w\" type=\"way-relation\"/>\n", {}, {}},
      {"wr(bn);", "<recurse type=\"node-wr\"/>\n", {}, {}},
      // The value right after ":" is the role; later ones are ignored.
      {"rel(r:\"a\",\"b\");",
       "<recurse type=\"relation-relation\" role=\"a\" role-restricted=\"yes\"/>\n", {}, {}},
      {"wr(bn:1);", "<recurse type=\"node-wr\"/>\n",
       {"1: A recursion of type 'bn' cannot have restrictions."}, {}},
      {"node(w:\"x\");", "<recurse type=\"way-node\" pos=\"0\"/>\n", {},
       {"1: Invalid pos 'x' in positions list."}},
      {"way(w);", "<recurse type=\"void\"/>\n", {"1: A recursion from type 'w' produces nodes."},
       {kTypeMessage}},
      {"node(br);", "<recurse type=\"void\"/>\n",
       {"1: A recursion from type 'br' produces relations."}, {kTypeMessage}},
      {"node(bw);", "<recurse type=\"void\"/>\n",
       {"1: A recursion from type 'bw' produces relations."}, {kTypeMessage}},
      {"node(bn);", "<recurse type=\"void\"/>\n",
       {"1: A recursion from type 'bn' produces ways or relations."}, {kTypeMessage}},
  };
  for (const Case& c : cases) {
    const Parsed parsed = parse(c.request);
    EXPECT_EQ(parsed.xml, c.xml) << c.request;
    EXPECT_EQ(parsed.parse_errors, c.parse_errors) << c.request;
    EXPECT_EQ(parsed.static_errors, c.static_errors) << c.request;
  }
}

// Clauses that are no single recurse statement, such as nwr(r), a down clause or a clause with a
// tag filter, must parse to a query element; the compact print spells rel as relation and puts the
// tag filter before the clause.
TEST(Recurse_Clauses, stand_inside_a_query_where_they_cannot_stand_alone) {
  struct Case {
    const char* request;
    const char* compact;
  };
  const Case cases[] = {
      {"nwr(r);", "nwr(r);\n"},
      {"node(>);", "node(>);\n"},
      {"rel(<<.a);", "relation(<<.a);\n"},
      {"way(r)[highway];", "way[\"highway\"](r);\n"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = parse(c.request);
    EXPECT_EQ(parsed.parse_errors, std::vector<std::string>()) << c.request;
    // rfind with start 0 tests that the XML begins with <query.
    EXPECT_EQ(parsed.xml.rfind("<query", 0), 0u) << c.request << "\n" << parsed.xml;
    EXPECT_EQ(parsed.compact, c.compact) << c.request;
  }
}

// A clause that cannot be read never vanishes: the query would then run
// without it (or not at all) and answer something else.
TEST(Recurse_Clauses, that_cannot_be_read_are_parse_errors_naming_them) {
  struct Case {
    const char* request;
    std::vector<std::string> parse_errors;
  };
  // Each malformed clause is reported with its text and the number of the request line holding it,
  // here 2 in the two-line request.
  const Case cases[] = {
      {"node(w:)[amenity];", {"1: Malformed recursion clause \"w:\"."}},
      {"node[a];\nnode(r:);", {"2: Malformed recursion clause \"r:\"."}},
      {"node(>:1);", {"1: Malformed recursion clause \">:1\"."}},
      {"node(<x);", {"1: Malformed recursion clause \"<x\"."}},
      {"node(w.a.b);", {"1: Malformed recursion clause \"w.a.b\"."}},
      {"node(w:1,);", {"1: Malformed recursion clause \"w:1,\"."}},
      {"rel(<<.a(1));", {"1: Malformed recursion clause \"<<.a(1)\"."}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse(c.request).parse_errors, c.parse_errors) << c.request;
}

// Every clause form with a named input set keeps the name in all four
// notations, and its XML twin prints the same compact text.
TEST(Recurse_Dumps, keep_the_named_input_set_of_every_clause_form) {
  struct Case {
    const char* compact;
    const char* xml_twin;  // the body of the osm-script element
  };
  // With into, the query and its recurse child both carry into="b", and the compact form shows it
  // once.
  const Case cases[] = {
      {"way(<.a);", "<query type=\"way\"><recurse from=\"a\" type=\"up\"/></query>"},
      {"node(>.a)->.b;",
       "<query type=\"node\" into=\"b\"><recurse from=\"a\" type=\"down\" into=\"b\"/></query>"},
      {"relation(<<.a);",
       "<query type=\"relation\"><recurse from=\"a\" type=\"up-rel\"/></query>"},
      {"relation(>>.a);",
       "<query type=\"relation\"><recurse from=\"a\" type=\"down-rel\"/></query>"},
      {"node(w.a:1,2);", "<recurse from=\"a\" type=\"way-node\" pos=\"1,2\"/>"},
      {"relation(r.a:\"inner\")->.b;",
       "<recurse from=\"a\" type=\"relation-relation\" role=\"inner\" role-restricted=\"yes\" "
       "into=\"b\"/>"},
      {"way(bn.a:1);", "<recurse from=\"a\" type=\"node-way\" pos=\"1\"/>"},
      {"relation(bw.a);", "<recurse from=\"a\" type=\"way-relation\"/>"},
      {"relation(br.a);", "<recurse from=\"a\" type=\"relation-backwards\"/>"},
  };
  for (const Case& c : cases) {
    // The twin becomes a full XML request.
    const std::string xml = std::string("<osm-script>") + c.xml_twin + "</osm-script>";
    const std::string compact = std::string(c.compact) + "\n";
    // The compact request must print back unchanged, with a trailing newline.
    EXPECT_EQ(dump_request(c.compact, parser_dump_compact_map_ql), compact);
    EXPECT_EQ(dump_request(xml, parser_dump_compact_map_ql), compact) << c.xml_twin;
    // Pretty and bbox prints are compared only between the two forms, not with fixed text.
    EXPECT_EQ(dump_request(c.compact, parser_dump_pretty_map_ql),
              dump_request(xml, parser_dump_pretty_map_ql));
    // The pretty form must still show the input set.
    EXPECT_NE(dump_request(c.compact, parser_dump_pretty_map_ql).find(".a"), std::string::npos);
    EXPECT_EQ(dump_request(c.compact, parser_dump_bbox_map_ql),
              dump_request(xml, parser_dump_bbox_map_ql));
    EXPECT_NE(dump_request(c.compact, parser_dump_xml).find("from=\"a\""), std::string::npos)
        << c.compact;
  }
}

TEST(Recurse_Dumps, read_back_to_the_same_statement) {
  // Covers positions, escaped roles, named input and output sets, and the several-type forms nr
  // and nw.
  const char* requests[] = {
      "node(w:2,-1);",       "rel(r.a:\"in\\\"ner\")->.b;", ".a <->.b;",   ">;",
      ".x >>;",              ".s <<;",                     "wr(bn);",      "way(bn:1);",
      "rel(bw:\"\");",       "rel(br.q);",                 "nr(r);",       "nw(r:\"x\");",
  };
  for (const char* request : requests) {
    // The statement's own print of itself, read from its XML element.
    const Parsed canonical = parse(parse(request).xml);
    // An empty XML means the request did not print as one recurse element, and the round trips
    // below would compare nothing.
    ASSERT_FALSE(canonical.xml.empty()) << request;
    // The canonical XML must read back to itself.
    EXPECT_EQ(parse(canonical.xml).xml, canonical.xml) << request;
    // Going through compact QL and back to XML must also land on the canonical XML.
    EXPECT_EQ(parse(parse(canonical.compact).xml).xml, canonical.xml)
        << request << " -> " << canonical.compact;
  }
}

}  // namespace
