// The pop-up format: its category grammar and dump, which category takes an
// element, the paragraphs it writes, and a page of hostile tag values read
// by html5lib as a browser reads it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "elements/simple_geometries.h"
#include "output/output_popup.h"
#include "tests/output/print_fixture.h"
#include "tests/query/recording_error_output.h"
#include "tests/storage/temp_dir.h"

namespace {

using print_fixture::Captured_Stdout;
using print_fixture::make_handler;
using Tags = Output_Handler::Tags;

// One configuration text, the dump it must produce, and the parse errors in the order they are
// reported.
struct Config_Case {
  std::string config;
  std::string dump;
  std::vector<std::string> errors;
};

TEST(Output_Popup, ReadsCategoriesAndDumpsThemBack) {
  const std::vector<Config_Case> cases = {
      {"]", "", {}},
      {"(\"Pubs\";[amenity=pub];name;)", "(\"Pubs\";[\"amenity\"=\"pub\"];\"name\";)", {}},
      {"(\"All\";[a][b!=c];[d~\"^x\"][e!~y][f!];)",
       "(\"All\";[\"a\"][\"b\"!=\"c\"];[\"d\"~\"^x\"][\"e\"! ~\"y\"][\"f\"!];)", {}},
      {"(\"One\";[a];)(\"Two\";[b];t;)", "(\"One\";[\"a\"];)(\"Two\";[\"b\"];\"t\";)", {}},
      // A bad pattern is a parse error at its line; the filter is left out.
      {"(\"Bad\";\n[name~\"(\"][a];)", "(\"Bad\";[\"a\"];)",
       {"2: Invalid regular expression \"(\" in filter."}},
      {"(\"Bad\";[name=\"[\"];)", "(\"Bad\";;)",
       {"1: Invalid regular expression \"[\" in filter."}},
      {"x", "", {"1: '(' or ']' expected - 'x' found.", "1: Unexpected end of input."}},
  };
  for (const auto& c : cases) {
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    std::unique_ptr<Output_Handler> handler = make_handler("popup", c.config, &errors);
    ASSERT_TRUE(handler) << c.config;
    EXPECT_EQ(handler->dump_config(), c.dump) << c.config;
    EXPECT_EQ(errors.parse_errors, c.errors) << c.config;
    // The round trip applies only to dumps that are valid and not empty. Parsing the dump again
    // must give the same dump with no errors.
    if (!c.errors.empty() || c.dump.empty())
      continue;
    Recording_Error_Output again_errors;
    std::unique_ptr<Output_Handler> again = make_handler("popup", c.dump, &again_errors);
    EXPECT_EQ(again->dump_config(), c.dump) << c.config;
    EXPECT_TRUE(again_errors.parse_errors.empty()) << c.dump;
  }
  // Without a configuration: a page without categories.
  std::unique_ptr<Output_Handler> plain = make_handler("popup", "");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->dump_config(), "");
}

// The categories' output for nodes 1, 2, ... with the given tag lists
// (null: no tag list at all).
std::string categorised(const std::string& config, const std::vector<const Tags*>& elements) {
  // Each element is a node numbered from 1 with a null geometry. The text begins with a category
  // heading because no payload header is written.
  std::unique_ptr<Output_Handler> handler = make_handler("popup", config);
  Captured_Stdout out;
  uint64_t id = 0;
  for (const Tags* tags : elements)
    handler->print_item(Node_Skeleton(Uint64(++id), 0), Null_Geometry(), tags, nullptr, nullptr,
                        17, Output_Handler::keep);
  handler->write_footer();
  return out.text();
}

const std::string page_end = "\n</body>\n</html>\n";

std::string paragraph(const std::string& title, const std::string& tag_lines) {
  // The expected paragraph: a title, then one "key: value<br/>\n" line for each tag, or no lines
  // when the element has none.
  return "\n<p>" + title + "<br/>\n" + tag_lines + "</p>\n";
}

TEST(Output_Popup, ListsEachElementUnderTheFirstCategoryThatTakesIt) {
  const Tags named = {{"name", "A"}};
  const Tags empty_name = {{"name", ""}};
  const Tags abc = {{"key", "abc"}};
  const Tags none;
  struct Case {
    std::string config;
    std::vector<const Tags*> elements;
    std::string output;
  };
  // Under [name], only the non-empty name is taken. [name!] takes the empty name (node 2) and the
  // empty tag list (node 3), but not node 4, which has no tag list at all. Because "a.c" matches
  // "abc", an equals filter is a regular expression.
  const std::vector<Case> cases = {
      {"(H;[name];)", {&named, &empty_name, &none, nullptr},
       "\n<h2>H</h2>" + paragraph("<strong>Node 1</strong>", "name: A<br/>\n") + page_end},
      {"(H;[name!];)", {&named, &empty_name, &none, nullptr},
       "\n<h2>H</h2>" + paragraph("<strong>Node 2</strong>", "name: <br/>\n") +
           paragraph("<strong>Node 3</strong>", "") + page_end},
      {"(H;[key=\"a.c\"];)", {&abc}, "\n<h2>H</h2>" +
                                    paragraph("<strong>Node 1</strong>", "key: abc<br/>\n") +
                                    page_end},
      // One matching filter of an alternative is enough.
      {"(H;[x][key];)", {&abc},
       "\n<h2>H</h2>" + paragraph("<strong>Node 1</strong>", "key: abc<br/>\n") + page_end},
      {"(One;[name];)(Two;[name];)", {&named},
       "\n<h2>One</h2>" + paragraph("<strong>Node 1</strong>", "name: A<br/>\n") +
           "\n<h2>Two</h2>" + page_end},
      {"(H;[name];name;)(K;[key];name;)", {&named, &abc},
       "\n<h2>H</h2>" + paragraph("<strong>A</strong>", "name: A<br/>\n") + "\n<h2>K</h2>" +
           paragraph("<strong>Node 2</strong>", "key: abc<br/>\n") + page_end},
      {"(\"<i>\";[name];)", {},
       "\n<h2>&lt;i&gt;</h2>" + page_end},
  };
  for (const auto& c : cases)
    EXPECT_EQ(categorised(c.config, c.elements), c.output) << c.config;
}

TEST(Output_Popup, LinksOnlyValuesThatAreWebAddresses) {
  const std::vector<std::pair<Tags, std::string>> cases = {
      {{{"website", "www.example.org"}}, "http://www.example.org"},
      {{{"a", "see www.example.org"}}, ""},
      {{{"a", "javascript:alert(1)//http://x"}}, ""},
      {{{"a", "http://a"}, {"b", "www.b"}}, "http://a"},
      {{{"a", "https://a"}, {"b", "http://b"}}, "https://a"},
      {{{"a", "http://a"}, {"b", "http://b"}}, "http://b"},
      {{}, ""},
  };
  for (const auto& [tags, link] : cases)
    EXPECT_EQ(popup_link(&tags), link) << (tags.empty() ? "" : tags[0].second);
  EXPECT_EQ(popup_link(nullptr), "");

  // The quote in the link is escaped as &quot; both in the href and in the tag line, so the
  // attribute cannot be closed early.
  const Tags quoted = {{"url", "http://x/\"onmouseover=\"alert(1)"}};
  EXPECT_EQ(categorised("(H;[url];)", {&quoted}),
            "\n<h2>H</h2>" +
                paragraph("<a href=\"http://x/&quot;onmouseover=&quot;alert(1)\" "
                          "target=\"_blank\"><strong>Node 1</strong></a>",
                          "url: http://x/&quot;onmouseover=&quot;alert(1)<br/>\n") +
                page_end);
}

// Markup, script and data schemes, quotes that close an attribute, closing tags, and text that is
// already escaped. Each value must come out as literal text.
const std::vector<std::string> hostile_values = {
    "<script>alert(1)</script>",
    "javascript:alert(1)",
    "javascript:alert(1)//http://example.org",
    "http://example.org/\" onclick=\"alert(1)",
    "https://example.org/'><img src=x onerror=alert(1)>",
    "www.example.org\"><script>alert(2)</script>",
    "<img src=x onerror=alert(3)>",
    "data:text/html,<script>alert(4)</script>",
    "' onmouseover='alert(5)",
    "</p></body><script>alert(6)</script>",
    "&lt;script&gt; & <b>bold</b>",
};

TEST(Output_Popup, HostileValuesNeverRunInABrowser) {
  std::unique_ptr<Output_Handler> handler = make_handler(
      "popup", "(\"<script>alert(7)</script>\";[name];name;)(\"Rest\";[note];)");
  Captured_Stdout out;
  handler->write_payload_header("", "", "");
  uint64_t id = 0;
  for (const std::string& value : hostile_values) {
    // Each value is used once as a node's title and its link, and once as a way's tag key and tag
    // values.
    const Tags as_title = {{"name", value}, {"website", value}};
    const Tags as_tag = {{value, value}, {"note", value}};
    handler->print_item(Node_Skeleton(Uint64(++id), 0), Null_Geometry(), &as_title, nullptr,
                        nullptr, 17, Output_Handler::keep);
    // Nodes and ways share one counter, so every element gets its own id.
    handler->print_item(Way_Skeleton(Uint32_Index(++id)), Null_Geometry(), &as_tag, nullptr,
                        nullptr, 17, Output_Handler::keep);
  }
  handler->write_footer();
  const std::string page = out.text();

  Temp_Dir dir;
  const std::string page_file = dir.file("popup.html");
  std::ofstream(page_file) << page;
  // The two macros are paths that the build supplies. The checker receives the page file, then
  // each value as its own argument.
  std::string command = std::string(TESSEL_SYSTEM_PYTHON) + " '" + TESSEL_SOURCE_DIR +
                        "/tests/output/check_popup_html.py' '" + page_file + "'";
  // Every value must come through as text, so it was escaped, not dropped.
  for (const std::string& value : hostile_values) {
    std::string argument;
    for (char c : value)
      argument += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " '" + argument + "'";
  }
  // std::system returns 0 only if the checker exits cleanly. On failure the page is printed.
  EXPECT_EQ(std::system(command.c_str()), 0) << page;
  // The page is also well-formed XHTML.
  const std::string lint = "xmllint --noout '" + page_file + "'";
  EXPECT_EQ(std::system(lint.c_str()), 0) << page;
}

}  // namespace
