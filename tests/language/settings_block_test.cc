// The settings blocks at the head of a compact request become the
// attributes of the root; the root prints them back in every notation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/tokenizer.h"
#include "query/output_handler.h"
#include "tests/language/map_ql_parse_helper.h"

namespace {

using Errors = std::vector<std::string>;

// A format whose arguments are the words up to "]": its configuration is
// those words, each after a blank.
class Word_Format : public Output_Handler {
 public:
  // The configuration string is stored as given, and dump_config returns it unchanged. So the
  // root's output-config attribute shows exactly what new_output_handler collected, for example "
  // a b" for "[out:words a b]".
  explicit Word_Format(std::string config) : config_(std::move(config)) {}
  // The format writes no headers and ignores payload, remarks, errors and bounding box. In these
  // tests only its configuration matters.
  bool write_http_headers() override { return false; }
  void write_payload_header(const std::string&, const std::string&, const std::string&) override {}
  void write_footer() override {}
  void display_remark(const std::string&) override {}
  void display_error(const std::string&) override {}
  void print_global_bbox(const Bbox_Double&) override {}
  std::string dump_config() const override { return config_; }

 private:
  std::string config_;
};

// The settings tests use "words" as the name after out:. A name the tests never define, such as
// "nothing", is reported as "Unknown output format".
class Word_Format_Parser : public Output_Handler_Parser {
 public:
  Word_Format_Parser() : Output_Handler_Parser("words", "Word_Format_Parser") {}
  Output_Handler* new_output_handler(const std::map<std::string, std::string>&,
                                     Tokenizer_Wrapper* token, Error_Output*) override {
    // The loop takes every token up to "]" or the end of input and puts a blank before each one.
    // It stops on "]" without consuming it. Words "a" and "b" give " a b", and no words give an
    // empty configuration.
    std::string config;
    for (; token->good() && **token != "]"; ++*token)
      config += " " + **token;
    // A raw pointer is returned, so the handler belongs to the caller.
    return new Word_Format(config);
  }
} word_format_parser;

// Parses the request into the XML notation and hands back only the first line, which is the root
// element carrying the settings. If the dump has no line feed, find gives npos and substr returns
// the whole text, as for "<osm-script/>".
std::string root_of(const std::string& request, Errors* errors = nullptr) {
  const Dumped dumped = dump_with(&parse_and_dump_xml_from_map_ql, request);
  if (errors)
    *errors = dumped.errors;
  return dumped.text.substr(0, dumped.text.find('\n'));
}

// Each case fixes the exact root line and the exact error list for one request head.
TEST(Settings_Block, maps_settings_to_root_attributes) {
  struct Case {
    std::string request;
    std::string root;
    Errors errors;
  };
  // The cases show these rules. maxsize becomes element-limit. The first diff date goes to from
  // and the second to date. adiff sets augmented="deletions". bbox keeps at most four values. A
  // repeated key keeps the later value. Unknown keys, including "output" and "Out", pass through
  // as they are, because keys are case-sensitive. A failed key or value leaves an empty name or
  // value.
  const std::vector<Case> cases = {
      {"", "<osm-script/>", {}},
      {"   ", "<osm-script/>", {}},
      {"[out:words a b][timeout:25];",
       "<osm-script output=\"words\" output-config=\" a b\" timeout=\"25\"/>", {}},
      {"[maxsize:1000];", "<osm-script element-limit=\"1000\"/>", {}},
      {"[diff:\"2020-01-01\",\"2021-01-01\"];",
       "<osm-script date=\"2021-01-01\" from=\"2020-01-01\"/>", {}},
      {"[adiff:\"2020-01-01\"];", "<osm-script augmented=\"deletions\" from=\"2020-01-01\"/>", {}},
      {"[date:\"2020-01-01T00:00:00Z\"];", "<osm-script date=\"2020-01-01T00:00:00Z\"/>", {}},
      {"[bbox:50.6,7.0,50.8,7.3];", "<osm-script bbox=\"50.6,7.0,50.8,7.3\"/>", {}},
      {"[bbox:50.6,7.0];", "<osm-script bbox=\"50.6,7.0\"/>", {}},
      {"[bbox:1,2,3,4,5];", "<osm-script bbox=\"1,2,3,4\"/>",
       {"1: ']' expected - ',' found."}},
      {"[timeout:1][timeout:2];", "<osm-script timeout=\"2\"/>", {}},
      {"[out:nothing];", "<osm-script output=\"nothing\"/>", {"1: Unknown output format: nothing"}},
      {"[out:words x][out:nothing];",
       "<osm-script output=\"nothing\" output-config=\" x\"/>",
       {"1: Unknown output format: nothing"}},
      {"[foo:bar];", "<osm-script foo=\"bar\"/>", {}},
      {"[output:words];", "<osm-script output=\"words\"/>", {}},
      {"[Out:words];", "<osm-script Out=\"words\"/>", {}},
      {"[timeout:5] node;", "<osm-script timeout=\"5\"/>", {"1: ';' expected - 'node' found."}},
      {"[5:x];", "<osm-script =\"x\"/>",
       {"1: Keyword expected - '5' found.", "1: ':' expected - '5' found."}},
      {"[timeout:(];", "<osm-script timeout=\"\"/>",
       {"1: Value expected - '(' found.", "1: ']' expected - '(' found."}},
  };
  // Each request is printed with a failing expectation so that the case can be found.
  for (const Case& c : cases) {
    Errors errors;
    EXPECT_EQ(root_of(c.request, &errors), c.root) << c.request;
    EXPECT_EQ(errors, c.errors) << c.request;
  }
}

// Only the blocks before the first ";" are settings. A second bracket after it is read as a
// statement, and its first error is an unknown type "[".
TEST(Settings_Block, a_later_block_is_a_statement) {
  Errors errors;
  root_of("[timeout:5];[maxsize:5];", &errors);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], "1: Unknown type \"[\"");
}

TEST(Settings_Block, an_unterminated_comment_is_an_error) {
  Errors errors;
  EXPECT_EQ(root_of("[timeout:5];\n/* open", &errors), "<osm-script timeout=\"5\"/>");
  EXPECT_EQ(errors, Errors{"2: Comment not closed: \"/*\" without \"*/\"."});
}

// Each request is dumped in three notations. Settings print in a fixed order of their own: out,
// timeout, maxsize comes back as maxsize, out, timeout. Values that are not plain words are quoted
// and escaped. The bbox notation adds [timeout:1] when the request has none.
TEST(Root_Dump, prints_settings_in_each_notation) {
  struct Case {
    std::string request;
    std::string compact;
    std::string bbox;
    std::string pretty;
  };
  // With no printable setting, compact gives only a line feed and pretty gives nothing, so no lone
  // ";" appears. An unknown key such as foo is not printed in any of these notations.
  const std::vector<Case> cases = {
      {"", "\n", "[timeout:1];\n", ""},
      {"[out:words x][timeout:25][maxsize:9];", "[maxsize:9][out:words x][timeout:25];\n",
       "[maxsize:9][out:words x][timeout:25];\n",
       "[maxsize:9]\n[out:words x]\n[timeout:25]\n;\n"},
      {"[diff:\"2020-01-01\",\"2021-01-01\"];", "[diff:\"2020-01-01\",\"2021-01-01\"];\n",
       "[timeout:1][diff:\"2020-01-01\",\"2021-01-01\"];\n",
       "[diff:\"2020-01-01\",\"2021-01-01\"]\n;\n"},
      {"[adiff:x];", "[adiff:\"x\"];\n", "[timeout:1][adiff:\"x\"];\n", "[adiff:\"x\"]\n;\n"},
      {"[date:x];", "[date:\"x\"];\n", "[timeout:1][date:\"x\"];\n", "[date:\"x\"]\n;\n"},
      // Settings that print nothing leave no lone ";" behind.
      {"[foo:bar];", "\n", "[timeout:1];\n", ""},
      {"[bbox:1,2,3,4];", "[bbox:1,2,3,4];\n", "[bbox:1,2,3,4][timeout:1];\n",
       "[bbox:1,2,3,4]\n;\n"},
      {"[timeout:\"a b\"];", "[timeout:\"a b\"];\n", "[timeout:\"a b\"];\n",
       "[timeout:\"a b\"]\n;\n"},
      {"[maxsize:\"-x\\\"\"];", "[maxsize:\"-x\\\"\"];\n", "[maxsize:\"-x\\\"\"][timeout:1];\n",
       "[maxsize:\"-x\\\"\"]\n;\n"},
  };
  // All three notations are checked for each request, and the request labels any mismatch.
  for (const Case& c : cases) {
    EXPECT_EQ(dump_with(&parse_and_dump_compact_from_map_ql, c.request).text, c.compact)
        << c.request;
    EXPECT_EQ(dump_with(&parse_and_dump_bbox_from_map_ql, c.request).text, c.bbox) << c.request;
    EXPECT_EQ(dump_with(&parse_and_dump_pretty_from_map_ql, c.request).text, c.pretty)
        << c.request;
  }
}

// The test reads every notation back through the compact parser and checks that it parses without
// error and dumps to the same text. Among the values are escaped quotes and backslashes and a date
// with a bbox.
TEST(Root_Dump, every_notation_reads_back_to_itself) {
  const std::vector<std::string> requests = {
      "",
      "[out:words x y][timeout:25][maxsize:9];",
      "[diff:\"2020-01-01\",\"2021-01-01\"];",
      "[adiff:\"2020-01-01\"];",
      "[date:\"2020\"][bbox:1,2,3,4];",
      "[timeout:\"a b\"][maxsize:\"x\\\\y\\\"z\"];",
      "[foo:bar];",
  };
  // Dump_Entry holds one of the four parse-and-dump functions, and each one is paired with every
  // request.
  for (const Dump_Entry entry :
       {&parse_and_dump_compact_from_map_ql, &parse_and_dump_pretty_from_map_ql,
        &parse_and_dump_bbox_from_map_ql, &parse_and_dump_xml_from_map_ql}) {
    for (const std::string& request : requests) {
      // The first pass must already be free of errors, or the round trip would compare against a
      // damaged dump.
      const Dumped once = dump_with(entry, request);
      EXPECT_TRUE(once.errors.empty()) << request;
      if (entry == &parse_and_dump_xml_from_map_ql)
        continue;  // the XML notation reads back through the XML parser
      const Dumped twice = dump_with(entry, once.text);
      EXPECT_EQ(twice.text, once.text) << request;
      EXPECT_TRUE(twice.errors.empty()) << once.text;
    }
  }
}

// An XML root holds the format as attributes, without a handler made from
// them: it still prints its settings in the order the compact request does.
TEST(Root_Dump, an_xml_root_prints_its_settings_as_the_compact_request_does) {
  // Both requests include out:words, whose configuration has to survive the trip through XML
  // attributes.
  const std::vector<std::string> requests = {
      "[out:words x][timeout:25][maxsize:9];",
      "[timeout:5][out:words][date:\"2020\"];",
  };
  for (const std::string& request : requests) {
    // The XML dump of the compact request is what dump_request later parses as XML.
    const std::string xml = dump_with(&parse_and_dump_xml_from_map_ql, request).text;
    for (const auto& [entry, level] :
         {std::pair{&parse_and_dump_compact_from_map_ql, parser_dump_compact_map_ql},
          std::pair{&parse_and_dump_pretty_from_map_ql, parser_dump_pretty_map_ql},
          std::pair{&parse_and_dump_bbox_from_map_ql, parser_dump_bbox_map_ql}}) {
      // Parsing the XML and dumping it at a level must give the same text as dumping the compact
      // request directly in the matching notation.
      EXPECT_EQ(dump_request(xml, level).text, dump_with(entry, request).text) << xml;
    }
  }
}

}  // namespace
