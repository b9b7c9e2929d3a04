// The compare statement prints itself back: the XML print read as XML and
// the compact and pretty prints read through the compact front end give the
// same statement again, and every XML print is well-formed.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/query/command_output.h"
#include "tests/query/sets/front_end_print.h"
#include "tests/storage/temp_dir.h"

namespace {

bool well_formed(const std::string& xml) {
  Temp_Dir temp;
  const std::string file = temp.file("dump.xml");
  if (FILE* out = std::fopen(file.c_str(), "w")) {
    std::fputs(xml.c_str(), out);
    std::fclose(out);
  }
  return command_output("xmllint --noout '" + file + "' 2>&1 && echo fine") == "fine\n";
}

TEST(Compare_Prints, read_back_to_the_same_statement) {
  struct Case {
    const char* compact;
    const char* printed;  // the compact print
  };
  const Case cases[] = {
      {"compare;", "compare();"},
      {"compare();", "compare();"},
      {".a compare()->.b;", ".a compare()->.b;"},
      {"compare(delta:t[\"name\"]);", "compare(delta:t[\"name\"]);"},
      {".a compare(delta:t[\"name\"]+id())->.d;", ".a compare(delta:t[\"name\"]+id())->.d;"},
      {"compare{node(1);out;}", "compare(){node(1);out;}"},
      {"compare(delta:t[\"a<&\\\"b\"])->.x{.x out;(node(1);way(2););};",
       "compare(delta:t[\"a<&\\\"b\"])->.x{.x out;(node(1);way(2););}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compact);
    const std::string xml = as_xml_element(c.compact);
    ASSERT_FALSE(xml.empty());
    EXPECT_TRUE(well_formed("<osm-script>" + xml + "</osm-script>")) << xml;
    const Prints original = statement_prints(xml);
    ASSERT_EQ(original.errors, std::vector<std::string>{});
    EXPECT_EQ(original.compact, c.printed);
    expect_prints_read_back(original);
  }
}

TEST(Compare_Prints, xml_forms) {
  struct Case {
    const char* xml;
    const char* printed;  // the XML print
  };
  const Case cases[] = {
      // Without children a single empty element.
      {"<compare/>", "<compare/>\n"},
      {"<compare from=\"a\" into=\"b\"></compare>", "<compare from=\"a\" into=\"b\"/>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const Prints original = statement_prints(c.xml);
    ASSERT_EQ(original.errors, std::vector<std::string>{});
    EXPECT_EQ(original.xml, c.printed);
    expect_prints_read_back(original);
  }
}

TEST(Compare_Prints, refuses_unknown_attributes) {
  const Prints printed = statement_prints("<compare from=\"a\" ref=\"1\"/>");
  EXPECT_EQ(printed.errors,
            std::vector<std::string>{"1: Unknown attribute \"ref\" in element \"compare\"."});
}

}  // namespace
