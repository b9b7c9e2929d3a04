// Requests printed back with the real statements, as the query program
// prints them in its dump modes: each notation read back prints itself
// again, the XML dump is well-formed and prints the same compact text, and
// hand-written XML forms print as their compact requests. Requests that
// need a statement or clause not held yet are left out; they join as their
// statements arrive. A few requests go through the program itself.

#include <gtest/gtest.h>

#include <algorithm>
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

// Output formats exist only here, beside the statements.
const std::vector<std::string> format_requests = {
    "[out:json][timeout:25];node[amenity=cafe];out;",
    "[out:xml][maxsize:1000][timeout:5];way[highway];out geom;",
    "[timeout:5][out:json][date:\"2020-01-01T00:00:00Z\"];node[a];out;",
};

// The corpus and format requests whose statements all exist. A request
// that begins with "<" reads as XML, so the compact ones among those stay
// out too.
std::vector<std::string> runnable_requests() {
  std::vector<std::string> requests = request_corpus;
  requests.insert(requests.end(), format_requests.begin(), format_requests.end());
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
      // The placeholder "(bbox)" reads back once the bbox clause exists.
      if (notation.level == parser_dump_bbox_map_ql && needs_missing_maker(again))
        continue;
      EXPECT_EQ(again.text, first.text);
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
      EXPECT_EQ(dump(xml, notation.level).text, dump(request, notation.level).text)
          << notation.name;
  }
}

TEST(Compact_Round_Trip, hand_written_xml_prints_as_its_compact_request) {
  for (const auto* pairs : {&tag_filters, &print_modes, &json_format}) {
    for (const Request_Pair& pair : *pairs) {
      SCOPED_TRACE(pair.what);
      const Dumped from_xml = dump(xml_request(pair), parser_dump_compact_map_ql);
      EXPECT_EQ(from_xml.errors, std::vector<std::string>{});
      EXPECT_EQ(from_xml.text, dump(pair.compact, parser_dump_compact_map_ql).text);
      EXPECT_EQ(dump(xml_request(pair), parser_dump_pretty_map_ql).text,
                dump(pair.compact, parser_dump_pretty_map_ql).text);
    }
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
