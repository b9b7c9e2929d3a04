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

namespace {

recording::Expression_Maker expression_maker;
recording::Criterion_Maker id_maker("id");
recording::Criterion_Maker bn_maker("bn");
recording::Criterion_Maker around_maker("around");

const std::vector<std::string> corpus = {
    "node[amenity=cafe];",
    "[timeout:25][maxsize:1000];way[highway];out geom;",
    "[bbox:43.7,7.4,43.75,7.45];node;out;",
    "node[name!=Main];",
    "node[name ! = Main];",
    "node[!name];",
    "node[name];",
    "node[name!];",
    "node[name=];",
    "node[name!=\"\"];",
    "node[name~\"^M\"];",
    "node[name!~M];",
    "node[name~M,i];",
    "node[~\"na.*\"~\"x\",i];",
    "node[~na!~x];",
    "node[\"a&b\"=\"<x>\"];",
    "node['it\\'s'=\"\\u00e9\"];",
    "node.a;",
    ".a;",
    ".a->.b;",
    ".a[k=v];",
    "rel.a[type=route](1)->.c;",
    "node(1)->.a;",
    "nwr(1);",
    "way(bn)[k];",
    "node(around:10)->.x;",
    "(node[a=b]; way[c=d];);",
    "(node[a=b]; - way[c=d];)->.x;",
    "for.a->.b(t)(out;);",
    "foreach->.e(.e; out meta;);",
    "foreach.a{out;};",
    "complete(100).a->.b(.b;);",
    "complete{.a;};",
    "if(c)(out;)else(out meta;);",
    "if(c){out;};",
    "retro(d)(.a;);",
    "timeline(rel,123,4)->.t;",
    "timeline(node,1);",
    "compare;",
    ".a compare(delta:x)->.b(.b;);",
    "out;",
    ".a out meta qt 10;",
    "out ids skel geom bb center noids 5;",
    "out count (51.1,7.2,51.3,7.4);",
    "make point;",
    ".a convert item ::id = i, name = 1 -> .b;",
    "make x a = 1, b = 2, c = 3;",
    "local;",
    "local ll (10.5, 20, 10.6, 20.1) -> .g;",
    "local llb;",
    "<;",
    ">;",
    "<<;",
    ".r >> ->.m;",
    "is_in;",
    "is_in(50.7,7.1)->.a;",
    ".w map_to_area -> .a;",
    "[diff:\"2020-01-01\",\"2021-01-01\"];node[a];out;",
    "[adiff:\"2020-01-01\"];node[a];out;",
    "/* comment */ node // line\n[a] ; out ;",
};

// The XML request printed back in a dump notation.
std::string dump_of_xml(const std::string& xml, Debug_Level notation) {
  Recording_Error_Output errors;
  Request_Scope scope(&errors);
  Parsed_Query settings;
  Statement::Factory factory(settings);
  testing::internal::CaptureStdout();
  parse_and_validate(factory, settings, xml, &errors, notation);
  return testing::internal::GetCapturedStdout();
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

}  // namespace
