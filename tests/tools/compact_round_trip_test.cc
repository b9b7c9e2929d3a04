// Requests printed back with the real statements, as the query program
// prints them in its dump modes: each notation read back prints itself
// again, the XML dump is well-formed and prints the same compact text, and
// hand-written XML forms print as their compact requests. Requests that
// need a statement or clause not held yet are left out; they join as their
// statements arrive. A few requests go through the program itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "../language/map_ql_parse_helper.h"
#include "../language/request_corpus.h"
#include "compact_request_pairs.h"
#include "program_runner.h"

namespace {

// What the program prints for the request in the notation, with the parse
// and static errors.
Dumped dump(const std::string& request, Debug_Level notation) {
  Dumped result = dump_request(request, notation);
  result.errors.insert(result.errors.end(), result.static_errors.begin(),
                       result.static_errors.end());
  return result;
}

// What is reported when a request names something not held yet.
bool needs_missing_maker(const Dumped& dumped) {
  static const char* const messages[] = {
      "Unknown tag", "Unknown query clause", "has not been recognized as statement",
      "cannot be used as binary operator", "cannot be used as unary operator"};
  for (const std::string& error : dumped.errors)
    for (const char* message : messages)
      if (error.find(message) != std::string::npos)
        return true;
  return false;
}

// The XML notation with each element's attributes in name order. A node
// that holds its real statement prints through it, in the statement's own
// attribute order; a node read from XML prints its attributes by name, so
// the two XML texts of one request agree only up to that order.
std::string attributes_in_name_order(const std::string& xml) {
  static const std::regex element("<([a-z-]+)((?: [^ =]+=\"[^\"]*\")*)(/?)>");
  static const std::regex attribute(" [^ =]+=\"[^\"]*\"");
  std::string result;
  auto last = xml.cbegin();
  for (std::sregex_iterator it(xml.begin(), xml.end(), element), end; it != end; ++it) {
    const std::smatch& match = *it;
    result.append(last, match[0].first);
    std::vector<std::string> attributes;
    const std::string listed = match[2].str();
    for (std::sregex_iterator a(listed.begin(), listed.end(), attribute); a != end; ++a)
      attributes.push_back(a->str());
    std::sort(attributes.begin(), attributes.end());
    result += "<" + match[1].str();
    for (const std::string& text : attributes) result += text;
    result += match[3].str() + ">";
    last = match[0].second;
  }
  result.append(last, xml.cend());
  return result;
}

// The bounding-box notation leaves "(bbox)" where a client fills in its box
// (block statements even print it before themselves); the engine does not
// read such a text back.
bool holds_bbox_placeholder(const Dumped& dumped) {
  return dumped.text.find("(bbox)") != std::string::npos;
}

// Output formats exist only here, beside the statements.
const std::vector<std::string> format_requests = {
    "[out:json][timeout:25];node[amenity=cafe];out;",
    "[out:xml][maxsize:1000][timeout:5];way[highway];out geom;",
    "[timeout:5][out:json][date:\"2020-01-01T00:00:00Z\"];node[a];out;",
    "[out:csv(::id,::\"count:nodes\",\"addr:street\";false;\",\")];node[a];out;",
    "[out:popup(\"Cafes\";[amenity=cafe][name!~\"^A\"];name;)];node[amenity];out;",
    "[out:popup];node[amenity];out;",
};

// Requests whose dumps once read back as other requests: clauses that name
// their input set, a carriage return inside quotes (raw in the compact
// notation, a character reference in XML), and setting values that read
// back as other tokens unless quoted, and an input set name that needs
// escaping in XML.
const std::vector<std::string> reading_back_requests = {
    "way(<.a);",
    "node(>.a)->.b;",
    "rel(<<.a);",
    "node(w.a:1,2);",
    "rel(r.a:\"in\rner\")->.b;",
    "node[\"a\rb\"=\"c\r\"][d~\"\re\"];",
    "[bbox:\"-.5\",7.0,50.8,7.3];node;out;",
    "[timeout:\"1.2.3\"][bbox:\".5\",7.0,50.8,7.3];node;out;",
    "make x d = <<.k;",
};

// The corpus and format requests whose statements all exist. A request
// that begins with "<" reads as XML, so the compact ones among those stay
// out too.
std::vector<std::string> runnable_requests() {
  std::vector<std::string> requests = request_corpus;
  requests.insert(requests.end(), format_requests.begin(), format_requests.end());
  requests.insert(requests.end(), reading_back_requests.begin(), reading_back_requests.end());
  for (const Request_Pair& pair : edit_clauses) requests.push_back(pair.compact);
  std::vector<std::string> result;
  for (const std::string& request : requests)
    if (request[0] != '<' && !needs_missing_maker(dump(request, parser_dump_compact_map_ql)))
      result.push_back(request);
  return result;
}

bool well_formed(const std::string& xml, std::string& complaint) {
  Temp_Dir dir;
  const Program_Result result =
      run_program("/usr/bin/xmllint", {"--noout", dir.write_file("dump.xml", xml)});
  complaint = result.err;
  return result.status == 0;
}

const struct Notation {
  const char* name;
  Debug_Level level;
} notations[] = {{"xml", parser_dump_xml},
                 {"compact", parser_dump_compact_map_ql},
                 {"pretty", parser_dump_pretty_map_ql},
                 {"bbox", parser_dump_bbox_map_ql}};

TEST(Compact_Round_Trip, the_tag_filters_and_print_statements_are_runnable) {
  const std::vector<std::string> runnable = runnable_requests();
  const std::vector<std::string> expected = {
      "node[amenity=cafe];", "node[~\"na.*\"~\"x\",i];", "out;",
      "out ids skel geom bb center noids 5;", "[adiff:\"2020-01-01\"];node[a];out;",
      format_requests[0]};
  for (const std::string& request : expected)
    EXPECT_NE(std::find(runnable.begin(), runnable.end(), request), runnable.end()) << request;
}

TEST(Compact_Round_Trip, each_notation_reads_back_to_itself) {
  for (const std::string& request : runnable_requests()) {
    for (const Notation& notation : notations) {
      SCOPED_TRACE(request + " in " + notation.name);
      const Dumped first = dump(request, notation.level);
      const Dumped again = dump(first.text, notation.level);
      if (notation.level == parser_dump_bbox_map_ql && holds_bbox_placeholder(first))
        continue;
      if (notation.level == parser_dump_xml) {
        EXPECT_EQ(attributes_in_name_order(again.text), attributes_in_name_order(first.text));
      } else {
        EXPECT_EQ(again.text, first.text);
      }
      EXPECT_EQ(again.errors, first.errors);
    }
  }
}

TEST(Compact_Round_Trip, the_xml_dump_is_well_formed_and_prints_the_same_texts) {
  for (const std::string& request : runnable_requests()) {
    SCOPED_TRACE(request);
    const std::string xml = dump(request, parser_dump_xml).text;
    std::string complaint;
    EXPECT_TRUE(well_formed(xml, complaint)) << xml << complaint;
    for (const Notation& notation : notations)
      EXPECT_EQ(attributes_in_name_order(dump(xml, notation.level).text),
                attributes_in_name_order(dump(request, notation.level).text))
          << notation.name;
  }
}

TEST(Compact_Round_Trip, hand_written_xml_prints_as_its_compact_request) {
  for (const auto* pairs :
       {&tag_filters, &print_modes, &json_format, &expression_statements, &history_statements,
        &edit_clauses}) {
    for (const Request_Pair& pair : *pairs) {
      SCOPED_TRACE(pair.what);
      if (needs_missing_maker(dump(pair.compact, parser_dump_compact_map_ql)))
        continue;
      const Dumped from_xml = dump(xml_request(pair), parser_dump_compact_map_ql);
      EXPECT_EQ(from_xml.errors, std::vector<std::string>{});
      EXPECT_EQ(from_xml.text, dump(pair.compact, parser_dump_compact_map_ql).text);
      EXPECT_EQ(dump(xml_request(pair), parser_dump_pretty_map_ql).text,
                dump(pair.compact, parser_dump_pretty_map_ql).text);
    }
  }
}

// Every byte below 32 and the byte 127 inside quotes print in a form that
// reads back as the same byte: the compact notations carry it as it is (tab
// and line feed as their escapes), XML as a character reference or, for the
// bytes XML cannot hold, as "?"; each notation read back prints itself.
TEST(Compact_Round_Trip, control_bytes_in_quotes_read_back) {
  for (int byte = 1; byte < 128; byte = byte == 31 ? 127 : byte + 1) {
    SCOPED_TRACE(byte);
    const std::string text = "a" + std::string(1, static_cast<char>(byte)) + "b";
    const std::string request = "node[\"" + text + "\"=\"" + text + "\"];";
    for (const Notation& notation : notations) {
      const Dumped first = dump(request, notation.level);
      EXPECT_EQ(first.errors, std::vector<std::string>{}) << notation.name;
      EXPECT_EQ(dump(first.text, notation.level).text, first.text) << notation.name;
    }
    const std::string written = byte == '\t' ? "a\\tb" : byte == '\n' ? "a\\nb" : text;
    EXPECT_EQ(dump(request, parser_dump_compact_map_ql).text,
              "node[\"" + written + "\"=\"" + written + "\"];\n");
    const char* const hex = "0123456789abcdef";
    const std::string in_xml = byte == '\t' || byte == '\n' || byte == '\r'
                                   ? std::string("&#x0") + hex[byte] + ";"
                                   : byte == 127 ? std::string(1, '\x7f') : "?";
    const std::string xml = dump(request, parser_dump_xml).text;
    EXPECT_NE(xml.find("k=\"a" + in_xml + "b\""), std::string::npos) << xml;
  }
}

// The program's own dump modes, on a request with settings, filters and an
// out statement: each output read back gives itself, and the XML is
// well-formed.
TEST(Compact_Round_Trip, the_programs_dump_modes_read_back_to_themselves) {
  const std::string request = "[out:json][timeout:25];node[amenity=cafe][name!~\"^A\",i];"
                              "out meta qt 5;";
  for (const char* mode : {"--dump-xml", "--dump-compact-ql", "--dump-pretty-ql"}) {
    SCOPED_TRACE(mode);
    const Program_Result first = run_program(TESSEL_QUERY_PROGRAM, {mode, "--request=" + request});
    ASSERT_EQ(first.status, 0) << first.err;
    const Program_Result again =
        run_program(TESSEL_QUERY_PROGRAM, {mode, "--request=" + first.out});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, first.out);
  }
  const Program_Result xml = run_program(TESSEL_QUERY_PROGRAM, {"--dump-xml", "--request=" + request});
  std::string complaint;
  EXPECT_TRUE(well_formed(xml.out, complaint)) << xml.out << complaint;
  const Program_Result bbox = run_program(TESSEL_QUERY_PROGRAM, {"--dump-bbox-ql", "--request=" + request});
  EXPECT_EQ(bbox.status, 0) << bbox.err;
  EXPECT_EQ(bbox.out, dump(request, parser_dump_bbox_map_ql).text);
}

}  // namespace
