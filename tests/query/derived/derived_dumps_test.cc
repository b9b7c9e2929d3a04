// Make and convert print themselves back in every notation so that reading
// the print gives the same statement: keys that are no plain words are
// quoted in the compact forms and escaped in XML, which xmllint accepts.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/query/sets/front_end_print.h"
#include "tests/storage/temp_dir.h"

namespace {

// Writes the XML into a file of a temporary directory and runs xmllint on it with stderr
// discarded; true only when xmllint exits with status 0. The directory lives until the function
// returns, so the file still exists while xmllint reads it.
bool xmllint_accepts(const std::string& xml) {
  Temp_Dir dir;
  const std::string file = dir.file("dump.xml");
  std::ofstream(file) << xml;
  return std::system(("xmllint --noout '" + file + "' 2>/dev/null").c_str()) == 0;
}

// A request in the query language and the compact print expected from the statement it yields.
struct Dump_Case {
  std::string request;
  std::string compact;
};

// In every case the compact print equals the request word for word. This includes keys quoted
// because of ":" or a leading digit, and the escaped quote in a\"b<&, so the compact form
// reproduces what was written.
TEST(Derived_Statement_Prints, read_back_to_the_same_statement) {
  const Dump_Case cases[] = {
      {"make t;", "make t;"},
      {"make t->.x;", "make t->.x;"},
      {"make t a=count(nodes),\"name:en\"=a.count(ways),!\"addr:street\",::id=count(nwr),"
       "s::=count(nodes)->.x;",
       "make t a=count(nodes),\"name:en\"=a.count(ways),!\"addr:street\",::id=count(nwr),"
       "s::=count(nodes)->.x;"},
      {".a convert t ::=u(count(nodes)),!name,\"a\\\"b<&\"=b.max(count(ways))->.b;",
       ".a convert t ::=u(count(nodes)),!name,\"a\\\"b<&\"=b.max(count(ways))->.b;"},
      {"convert t;", "convert t;"},
      {"convert t _k=sum(count(nodes)),\"1x\"=set(count(nodes));",
       "convert t _k=sum(count(nodes)),\"1x\"=set(count(nodes));"},
  };
  for (const Dump_Case& c : cases) {
    SCOPED_TRACE(c.request);
    // Errors must be empty before the prints mean anything. ASSERT_EQ returns from the whole test,
    // so the cases after a failing one are not run.
    const Prints original = statement_prints(as_xml_element(c.request));
    ASSERT_EQ(original.errors, std::vector<std::string>{});
    EXPECT_EQ(original.compact, c.compact);
    // The parser's XML dump has to be well-formed XML; on failure the dump itself is printed for
    // inspection.
    EXPECT_TRUE(xmllint_accepts(front_end_print(c.request, parser_dump_xml)))
        << front_end_print(c.request, parser_dump_xml);
    expect_prints_read_back(original);
  }
}

TEST(Derived_Statement_Prints, xml_and_pretty_forms_follow_their_layout) {
  const Prints make = statement_prints(
      "<make into=\"x\" type=\"t\"><set-prop k=\"a&amp;b\"><eval-set-count type=\"nodes\"/>"
      "</set-prop><set-prop keytype=\"id\"/><set-prop keytype=\"generic\" from=\"s\"/></make>");
  // With errors present the printed forms below would not be checked against a real statement, so
  // the test stops here.
  ASSERT_EQ(make.errors, std::vector<std::string>{});
  // Properties without a value keep their own mode in print.
  EXPECT_EQ(make.xml,
            "<make into=\"x\" type=\"t\">\n"
            "  <set-prop keytype=\"tag\" k=\"a&amp;b\">\n"
            "    <eval-set-count from=\"_\" type=\"nodes\"/>\n"
            "  </set-prop>\n"
            "  <set-prop keytype=\"id\"/>\n"
            "  <set-prop keytype=\"generic\" from=\"s\"/>\n"
            "</make>\n");
  // In the pretty form each property stands on its own line, indented two spaces and ended by a
  // comma. The id property without a value prints as "::id=", the generic one from set s as
  // "s::=", and the target set follows as "->.x". The key is unescaped here, as "a&b", while the
  // XML form escapes it as &amp;.
  EXPECT_EQ(make.pretty, "make t\n  \"a&b\"=count(nodes),\n  ::id=,\n  s::=->.x;");
  // An input set given as from="a" moves in front of the statement in the compact form.
  const Prints convert = statement_prints("<convert from=\"a\" type=\"t\"/>");
  EXPECT_EQ(convert.xml, "<convert from=\"a\" type=\"t\"/>\n");
  EXPECT_EQ(convert.compact, ".a convert t;");
}

// The type must be a valid XML element name. Spaces, a leading "<" and a leading digit are
// refused, while hyphen, digits, dot and non-ASCII bytes after the first letter pass. Each message
// carries the line number "1: ", and an entity such as &lt; is shown unescaped.
TEST(Derived_Statement_Prints, xml_types_must_be_element_names) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"<make type=\"a b\"/>",
       {"1: The attribute type must be a valid XML element name, but is \"a b\"."}},
      {"<convert type=\"&lt;x\"/>",
       {"1: The attribute type must be a valid XML element name, but is \"<x\"."}},
      {"<make type=\"1x\"/>",
       {"1: The attribute type must be a valid XML element name, but is \"1x\"."}},
      {"<make type=\"x-1.\xc3\xa9\"/>", {}},
      {"<make/>", {"1: The attribute type must be set to a nonempty string."}},
      {"<make type=\"t\"><eval-set-count type=\"nodes\"/></make>",
       {"1: Element \"eval-set-count\" cannot be subelement of element \"make\"."}},
      {"<set-prop keytype=\"tag\"/>",
       {"1: For the statement \"set-prop\" in mode \"keytype\"=\"tag\", the attribute \"k\" "
        "must be nonempty."}},
      {"<set-prop keytype=\"key\" k=\"a\"/>",
       {"1: For the attribute \"keytype\" of the element \"set-prop\" the only allowed values "
        "are \"tag\", \"id\", \"geometry\", or \"generic\"."}},
      {"<set-prop k=\"a\" from=\"s\"/>",
       {"1: The attribute \"from\" of the element \"set-prop\" can only be set to a non-empty "
        "value if \"keytype\" is \"generic\"."}},
      {"<set-prop k=\"a\"><eval-set-count type=\"nodes\"/><eval-set-count type=\"ways\"/>"
       "</set-prop>",
       {"1: set-prop must have exactly one evaluator substatement."}},
  };
  // The whole error list is compared, so an empty expected list means the request is accepted
  // without any message.
  for (const auto& [request, expected] : cases)
    EXPECT_EQ(statement_prints(request).errors, expected) << request;
}

}  // namespace
