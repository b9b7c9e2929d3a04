// The statement grammar of the compact syntax: what each statement form
// asks the factory for (element, attributes, children in order), seen
// through the XML dump of the request.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/language/map_ql_parse_helper.h"
#include "tests/language/recording_makers.h"

namespace {

// These are defined at namespace scope, so they exist before any test parses. The cases show
// way(bn) becoming a criterion with expr "bn", while node(foo), which has no such maker, is an
// unknown query clause.
recording::Expression_Maker expression_maker;
recording::Criterion_Maker id_maker("id");
recording::Criterion_Maker bn_maker("bn");
recording::Criterion_Maker if_maker("if");

using Errors = std::vector<std::string>;

// One statement request, the XML dump of its statements, and the errors in the order they are
// reported, each prefixed with its line.
struct Case {
  std::string request;
  std::string xml;
  Errors errors;
};

// statements_of dumps the statements of the request. Both the text and the error list must match
// exactly, and the request labels a failure.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Dumped dumped = statements_of(c.request);
    EXPECT_EQ(dumped.text, c.xml) << c.request;
    EXPECT_EQ(dumped.errors, c.errors) << c.request;
  }
}

// A leading ".a" becomes the input set of the statement that follows. Type names are lower-case:
// "Node" still builds a query but reports an unknown type. After ".a" only ";" or a statement
// continues, so foreach there leaves the bare item plus a missing ";" error.
TEST(Dispatch, reads_prefix_type_and_set) {
  check({
      {".a out;",
       "<print e=\"\" from=\"a\" geometry=\"skeleton\" ids=\"yes\" limit=\"\" mode=\"body\" n=\"\" "
       "order=\"id\" s=\"\" w=\"\"/>\n",
       {}},
      {"node.a;",
       "<query into=\"_\" type=\"node\">\n  <item from=\"a\" into=\"_\"/>\n</query>\n", {}},
      {"rel.a;",
       "<query into=\"_\" type=\"relation\">\n  <item from=\"a\" into=\"_\"/>\n</query>\n", {}},
      {".a[k=v];",
       "<query into=\"_\" type=\"\">\n  <item from=\"a\" into=\"_\"/>\n"
       "  <has-kv k=\"k\" modv=\"\" v=\"v\"/>\n</query>\n",
       {}},
      {"Node.a;", "<query into=\"_\" type=\"Node\">\n  <item from=\"a\" into=\"_\"/>\n</query>\n",
       {"1: Unknown type \"Node\""}},
      {".a foreach;", "<item from=\"a\" into=\"_\"/>\n", {"1: ';' expected - 'foreach' found."}},
  });
}

// Statements in parentheses form a union unless a "-" separates them, which makes a difference. A
// difference takes exactly two operands: a third one reports two errors and is dropped. An empty
// block is an empty union. foreach also accepts braces.
TEST(Dispatch, collects_blocks_and_differences) {
  check({
      {"(.a; .b;);",
       "<union into=\"_\">\n  <item from=\"a\" into=\"_\"/>\n  <item from=\"b\" into=\"_\"/>\n"
       "</union>\n",
       {}},
      {"(.a; - .b;)->.x;",
       "<difference into=\"x\">\n  <item from=\"a\" into=\"_\"/>\n  <item from=\"b\" into=\"_\"/>\n"
       "</difference>\n",
       {}},
      {"(.a; - .b; .c;);",
       "<difference into=\"_\">\n  <item from=\"a\" into=\"_\"/>\n  <item from=\"b\" into=\"_\"/>\n"
       "</difference>\n",
       {"1: difference always requires two operands", "1: ')' expected - '.' found."}},
      {"();", "<union into=\"_\"/>\n", {}},
      {"foreach{};", "<foreach from=\"_\" into=\"_\"/>\n", {}},
  });
}

// Worked limit: 511 levels count 1022, which is within 1023. 512 levels count 1024 and fail with
// the nesting message. The 100000-level input must end with that message as its first error rather
// than descend that deep.
TEST(Dispatch, refuses_deep_nesting_once_and_ends) {
  // Every union level counts twice against the limit.
  auto nested = [](int levels) {
    return std::string(levels, '(') + ".a;" + std::string(levels, ')') + "";
  };
  std::string closing;
  // Each union is closed by ");", so 511 closers match the 511 opening parentheses. The too-deep
  // request adds one more for its 512th level.
  for (int i = 0; i < 511; ++i)
    closing += ");";
  EXPECT_TRUE(statements_of(std::string(511, '(') + ".a;" + closing).errors.empty());
  const Dumped too_deep = statements_of(std::string(512, '(') + ".a;" + closing + ");");
  EXPECT_EQ(too_deep.errors, Errors{"1: Nesting of statements is limited to 1023 levels"});
  const Dumped unclosed = statements_of(nested(100000));
  ASSERT_FALSE(unclosed.errors.empty());
  EXPECT_EQ(unclosed.errors[0], "1: Nesting of statements is limited to 1023 levels");
}

// Block statements put their expression first as an eval child and their body after it. The if
// form separates the branches with <else/>, and an empty else branch leaves no <else/>. Missing
// clauses dump as "_" for sets or an empty maxnum or version. A block straight after compare is
// refused.
TEST(Block_Statements, build_their_statements) {
  check({
      {"for.a->.b(t)(out;);",
       "<for from=\"a\" into=\"b\">\n  <eval context=\"3\" expr=\"t\"/>\n  <print e=\"\" from=\"_\" "
       "geometry=\"skeleton\" ids=\"yes\" limit=\"\" mode=\"body\" n=\"\" order=\"id\" s=\"\" "
       "w=\"\"/>\n</for>\n",
       {}},
      {"foreach->.e(.e;);",
       "<foreach from=\"_\" into=\"e\">\n  <item from=\"e\" into=\"_\"/>\n</foreach>\n", {}},
      {"complete(100).a->.b(.a;);",
       "<complete from=\"a\" into=\"b\" maxnum=\"100\">\n  <item from=\"a\" into=\"_\"/>\n"
       "</complete>\n",
       {}},
      {"complete{.a;};",
       "<complete from=\"_\" into=\"_\" maxnum=\"\">\n  <item from=\"a\" into=\"_\"/>\n"
       "</complete>\n",
       {}},
      {"if(c)(.a;)else(.b;);",
       "<if>\n  <eval context=\"2\" expr=\"c\"/>\n  <item from=\"a\" into=\"_\"/>\n  <else/>\n"
       "  <item from=\"b\" into=\"_\"/>\n</if>\n",
       {}},
      {"if(c)(.a;)else();",
       "<if>\n  <eval context=\"2\" expr=\"c\"/>\n  <item from=\"a\" into=\"_\"/>\n</if>\n", {}},
      {"retro(d)(.a;);",
       "<retro>\n  <eval context=\"2\" expr=\"d\"/>\n  <item from=\"a\" into=\"_\"/>\n</retro>\n",
       {}},
      {"timeline(rel,123,4)->.t;",
       "<timeline into=\"t\" ref=\"123\" type=\"relation\" version=\"4\"/>\n", {}},
      {"timeline(node,1);", "<timeline into=\"_\" ref=\"1\" type=\"node\" version=\"\"/>\n", {}},
      {"compare;", "<compare from=\"_\" into=\"_\"/>\n", {}},
      {".a compare(delta:x)->.b(.b;);",
       "<compare from=\"a\" into=\"b\">\n  <eval context=\"3\" expr=\"x\"/>\n"
       "  <item from=\"b\" into=\"_\"/>\n</compare>\n",
       {}},
      {"compare(.a;);", "<compare from=\"_\" into=\"_\"/>\n",
       {"1: ')' expected - '.' found."}},
  });
}

// Tag filters are written as has-kv with modv "" or "not". "!=" may be split by blanks. "[!name]"
// becomes a negated regv ".*". An empty or "" value becomes regv "^$". ",i" adds case="ignore". A
// key regex needs a value regex; otherwise it is reported and treated as a plain key. Several
// input sets become items in order, and a lone criterion or bare input statement is not wrapped in
// a query, while nwr(1) keeps its query.
TEST(Query_Statement, builds_filters_and_criteria) {
  // This is the attribute prefix shared by the has-kv lines; each case continues it with its modv
  // value and its value criterion.
  const std::string has_kv = "<has-kv k=\"name\" modv=\"";
  check({
      {"node[name=Main];",
       "<query into=\"_\" type=\"node\">\n  " + has_kv + "\" v=\"Main\"/>\n</query>\n", {}},
      {"node[name!=Main];",
       "<query into=\"_\" type=\"node\">\n  " + has_kv + "not\" v=\"Main\"/>\n</query>\n", {}},
      {"node[name ! = Main];",
       "<query into=\"_\" type=\"node\">\n  " + has_kv + "not\" v=\"Main\"/>\n</query>\n", {}},
      {"node[!name];",
       "<query into=\"_\" type=\"node\">\n  " + has_kv + "not\" regv=\".*\"/>\n</query>\n", {}},
      {"node[name];", "<query into=\"_\" type=\"node\">\n  " + has_kv + "\" v=\"\"/>\n</query>\n",
       {}},
      {"node[name!];",
       "<query into=\"_\" type=\"node\">\n  " + has_kv + "not\" v=\"\"/>\n</query>\n", {}},
      {"node[name=];",
       "<query into=\"_\" type=\"node\">\n  " + has_kv + "\" regv=\"^$\"/>\n</query>\n", {}},
      {"node[name=\"\"];",
       "<query into=\"_\" type=\"node\">\n  " + has_kv + "\" regv=\"^$\"/>\n</query>\n", {}},
      {"node[name!=\"\"];",
       "<query into=\"_\" type=\"node\">\n  " + has_kv + "not\" regv=\"^$\"/>\n</query>\n", {}},
      {"node[name~M,i];",
       "<query into=\"_\" type=\"node\">\n  <has-kv case=\"ignore\" k=\"name\" modv=\"\" "
       "regv=\"M\"/>\n</query>\n",
       {}},
      {"node[name!~M];",
       "<query into=\"_\" type=\"node\">\n  " + has_kv + "not\" regv=\"M\"/>\n</query>\n", {}},
      {"node[~na~x,i];",
       "<query into=\"_\" type=\"node\">\n  <has-kv case=\"ignore\" modv=\"\" regk=\"na\" "
       "regv=\"x\"/>\n</query>\n",
       {}},
      {"node[~na=x];",
       "<query into=\"_\" type=\"node\">\n  <has-kv k=\"na\" modv=\"\" v=\"x\"/>\n</query>\n",
       {"1: A regular expression for a key can only be combined with a regular expression as "
        "value criterion"}},
      {".a->.b;", "<item from=\"a\" into=\"b\"/>\n", {}},
      {"node.a.b[k=v](1)->.c;",
       "<query into=\"c\" type=\"node\">\n  <item from=\"a\" into=\"_\"/>\n"
       "  <item from=\"b\" into=\"_\"/>\n  <has-kv k=\"k\" modv=\"\" v=\"v\"/>\n"
       "  <criterion expr=\"1\" into=\"_\" type=\"node\"/>\n</query>\n",
       {}},
      {"node(1)->.a;", "<criterion expr=\"1\" into=\"a\" type=\"node\"/>\n", {}},
      {"nwr(1);",
       "<query into=\"_\" type=\"nwr\">\n  <criterion expr=\"1\" into=\"_\" type=\"nwr\"/>\n"
       "</query>\n",
       {}},
      {"way(bn);", "<criterion expr=\"bn\" into=\"_\" type=\"way\"/>\n", {}},
      {"node;", "", {"1: An empty query is not allowed"}},
      {"node->.x[k=v];", "",
       {"1: An empty query is not allowed", "1: ';' expected - '[' found."}},
      {"node(", "", {"1: ':' or '.' expected.", "1: An empty query is not allowed",
                     "1: ';' expected - '(' found.", "1: Unexpected end of input."}},
      {"node(foo);", "", {"1: Unknown query clause", }},
  });
}

// A bare "node;" is allowed only when the settings hold a global bbox of four numbers; the query
// then has no children. With "x" as one of the four values, or with only two values, the query is
// still empty, both when only validated and when dumped.
TEST(Query_Statement, global_bbox_allows_a_bare_type) {
  EXPECT_EQ(dump_with(&parse_and_validate_map_ql, "[bbox:1,2,3,4];node;").errors, Errors{});
  check({{"[bbox:1,2,3,4];node;", "<query into=\"_\" type=\"node\"/>\n", {}},
         {"[bbox:1,2,3,x];node;", "", {"1: An empty query is not allowed"}}});
  EXPECT_EQ(dump_with(&parse_and_validate_map_ql, "[bbox:1,2];node;").errors,
            Errors{"1: An empty query is not allowed"});
}

// In out, later words of the same kind replace earlier ones: "5 7" keeps the limit 7, and "geom bb
// center" keeps center. qt selects the quadtile order and noids clears ids. A box in parentheses
// fills s, w, n and e in that order. An unknown word or a missing number is reported, and the rest
// is kept.
TEST(Out_Statement, collects_parameters) {
  // print wraps the attributes into a print element. tail holds the closing attributes shared by
  // every case without a box.
  auto print = [](const std::string& attributes) { return "<print " + attributes + "/>\n"; };
  const std::string tail = "n=\"\" order=\"id\" s=\"\" w=\"\"";
  check({
      {".a out meta qt 10;",
       print("e=\"\" from=\"a\" geometry=\"skeleton\" ids=\"yes\" limit=\"10\" mode=\"meta\" n=\"\" "
             "order=\"quadtile\" s=\"\" w=\"\""),
       {}},
      {"out ids skel 5 7;",
       print("e=\"\" from=\"_\" geometry=\"skeleton\" ids=\"yes\" limit=\"7\" mode=\"skeleton\" " +
             tail),
       {}},
      {"out geom bb center noids;",
       print("e=\"\" from=\"_\" geometry=\"center\" ids=\"no\" limit=\"\" mode=\"body\" " + tail),
       {}},
      {"out (51.1,7.2,51.3,7.4);",
       print("e=\"7.4\" from=\"_\" geometry=\"skeleton\" ids=\"yes\" limit=\"\" mode=\"body\" "
             "n=\"51.3\" order=\"id\" s=\"51.1\" w=\"7.2\""),
       {}},
      {"out skeleton;",
       print("e=\"\" from=\"_\" geometry=\"skeleton\" ids=\"yes\" limit=\"\" mode=\"body\" " + tail),
       {"1: Invalid parameter for print: \"skeleton\""}},
      {"out (1,,3,4);",
       print("e=\"4\" from=\"_\" geometry=\"skeleton\" ids=\"yes\" limit=\"\" mode=\"body\" "
             "n=\"3\" order=\"id\" s=\"1\" w=\"\""),
       {"1: Number expected - ',' found."}},
  });
}

// In convert, each comma-separated assignment becomes one eval, with blanks removed. A trailing
// comma in make is accepted. A make without a class name reports it and dumps an empty type. local
// defaults to type l, and two numbers fill only s and w.
TEST(Derived_Statements, make_convert_local) {
  check({
      {"make point;", "<make into=\"_\" type=\"point\"/>\n", {}},
      {".a convert item ::id = id(), name = 1 -> .b;",
       "<convert from=\"a\" into=\"b\" type=\"item\">\n"
       "  <eval context=\"1\" expr=\"::id=id()\"/>\n  <eval context=\"1\" expr=\"name=1\"/>\n"
       "</convert>\n",
       {}},
      {"make x a = 1,;", "<make into=\"_\" type=\"x\">\n  <eval context=\"0\" expr=\"a=1\"/>\n"
                         "</make>\n", {}},
      {"make ->.r;", "<make into=\"r\" type=\"\"/>\n",
       {"1: Element class name expected - '->' found."}},
      {"local;",
       "<localize e=\"\" from=\"_\" into=\"_\" n=\"\" s=\"\" type=\"l\" w=\"\"/>\n", {}},
      {"local ll (10.5, 20, 10.6, 20.1) -> .g;",
       "<localize e=\"20.1\" from=\"_\" into=\"g\" n=\"10.6\" s=\"10.5\" type=\"ll\" w=\"20\"/>\n",
       {}},
      {"local (10.5, 20);",
       "<localize e=\"\" from=\"_\" into=\"_\" n=\"\" s=\"10.5\" type=\"l\" w=\"20\"/>\n", {}},
  });
}

// The recurse tokens map to up, down, up-rel and down-rel, and anything after them before ";" is
// an error. is_in without coordinates dumps empty lat and lon. A third number is refused, and the
// first two are kept.
TEST(Recurse_Statements, recurse_is_in_map_to_area) {
  check({
      {"<;", "<recurse from=\"_\" into=\"_\" type=\"up\"/>\n", {}},
      {">;", "<recurse from=\"_\" into=\"_\" type=\"down\"/>\n", {}},
      {"<<;", "<recurse from=\"_\" into=\"_\" type=\"up-rel\"/>\n", {}},
      {".r >> ->.m;", "<recurse from=\"r\" into=\"m\" type=\"down-rel\"/>\n", {}},
      {"> x;", "<recurse from=\"_\" into=\"_\" type=\"down\"/>\n",
       {"1: ';' expected - 'x' found."}},
      {"is_in;", "<coord-query from=\"_\" into=\"_\" lat=\"\" lon=\"\"/>\n", {}},
      {"is_in(50.7,7.1)->.a;", "<coord-query from=\"_\" into=\"a\" lat=\"50.7\" lon=\"7.1\"/>\n",
       {}},
      {"is_in(50.7,7.1,3);", "<coord-query from=\"_\" into=\"_\" lat=\"50.7\" lon=\"7.1\"/>\n",
       {"1: ')' expected - ',' found."}},
      {".w map_to_area -> .a;", "<map-to-area from=\"w\" into=\"a\"/>\n", {}},
  });
}

TEST(Statements, carry_the_line_of_their_keyword) {
  const Dumped dumped = statements_of("\n(\n.a;\n);\nmake x\n;\n");
  EXPECT_TRUE(dumped.errors.empty());
  // Line numbers are not in the XML notation: check through a failing
  // statement instead.
  EXPECT_EQ(statements_of("\n\nnode;").errors, Errors{"3: An empty query is not allowed"});
}

}  // namespace
