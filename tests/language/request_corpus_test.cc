// A corpus of compact requests, one or more of every statement form: each
// prints as well-formed XML that reads back to itself through the XML
// parser, and the compact notation of the compact request equals the compact
// notation of its XML dump.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "language/request_parser.h"
#include "tests/language/map_ql_parse_helper.h"
#include "tests/language/recording_makers.h"
#include "tests/language/request_corpus.h"

namespace {

recording::Expression_Maker expression_maker;
recording::Criterion_Maker id_maker("id");
recording::Criterion_Maker bn_maker("bn");
recording::Criterion_Maker around_maker("around");

const std::vector<std::string>& corpus = request_corpus;

// The XML request printed back in a dump notation.
std::string dump_of_xml(const std::string& xml, Debug_Level notation) {
  return dump_request(xml, notation).text;
}

bool well_formed(const std::string& xml) {
  const std::string path = ::testing::TempDir() + "corpus_dump.xml";
  std::ofstream(path) << xml;
  const int status = std::system(("xmllint --noout " + path + " 2>/dev/null").c_str());
  std::remove(path.c_str());
  return status == 0;
}

TEST(Request_Corpus, parses_without_errors) {
  for (const std::string& request : corpus) {
    const Dumped dumped = dump_with(&parse_and_dump_xml_from_map_ql, request);
    EXPECT_EQ(dumped.errors, std::vector<std::string>{}) << request;
  }
}

TEST(Request_Corpus, xml_dumps_are_well_formed_and_read_back_to_themselves) {
  for (const std::string& request : corpus) {
    const std::string xml = dump_with(&parse_and_dump_xml_from_map_ql, request).text;
    EXPECT_TRUE(well_formed(xml)) << request << "\n" << xml;
    EXPECT_EQ(dump_of_xml(xml, parser_dump_xml), xml) << request;
  }
}

TEST(Request_Corpus, compact_through_xml_is_compact) {
  for (const std::string& request : corpus) {
    const std::string xml = dump_with(&parse_and_dump_xml_from_map_ql, request).text;
    EXPECT_EQ(dump_of_xml(xml, parser_dump_compact_map_ql),
              dump_with(&parse_and_dump_compact_from_map_ql, request).text)
        << request;
  }
}

// A box value is read as at most four texts joined by ","; a text holding a
// "," must print so that it is read back into the same value.
TEST(Request_Corpus, box_values_holding_commas_read_back) {
  const std::string request = "[bbox:\")[bbox:1,2,3,4].5\",50];";
  const std::string first = dump_with(&parse_and_dump_compact_from_map_ql, request).text;
  EXPECT_EQ(first.rfind("[bbox:\")[bbox:1\",2,3,\"4].5,50\"];", 0), 0u) << first;
  EXPECT_EQ(dump_with(&parse_and_dump_compact_from_map_ql, first).text, first);
}

}  // namespace
