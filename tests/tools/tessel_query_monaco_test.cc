// tessel_query prints a real extract: every element read back from its XML
// and JSON documents equals the element in the file, and printed geometry
// equals what pyosmium and shapely compute from the file. Every XML
// document passes xmllint.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monaco_database.h"
#include "program_runner.h"

namespace {

const std::string& extract = monaco_extract();
const std::string checker =
    std::string(TESSEL_SOURCE_DIR) + "/tests/tools/check_printed_monaco.py";

class Monaco_Output : public ::testing::Test {
 protected:
  void SetUp() override {
    if (monaco_database().empty()) GTEST_SKIP() << "no extract at " << extract;
  }

  // Answers the request; the path of the document it printed.
  std::string answer(const std::string& request, const std::string& name) {
    const std::string document = dir_.path() + "/" + name;
    const std::string errors = dir_.path() + "/errors";
    const int status = run_program_redirected(
        TESSEL_QUERY_PROGRAM, {"--db-dir=" + monaco_database(), "--request=" + request}, "/dev/null",
        document, errors);
    EXPECT_EQ(status, 0) << request << "\n" << read_file(errors);
    return document;
  }

  static void expect_well_formed(const std::string& document) {
    const Program_Result lint = run_program("/usr/bin/xmllint", {"--noout", document});
    EXPECT_EQ(lint.status, 0) << document << "\n" << lint.err.substr(0, 2000);
  }

  static void expect_checked(const std::string& kind, const std::vector<std::string>& documents) {
    std::vector<std::string> arguments = {checker, kind, extract};
    arguments.insert(arguments.end(), documents.begin(), documents.end());
    const Program_Result check = run_program(TESSEL_SYSTEM_PYTHON, arguments);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
  }

 private:
  Temp_Dir dir_;
};


// A query needs a filter: a key and its absence together select everything.
const std::vector<std::string> complementary_filters = {
    R"(<has-kv k="name"/>)", R"(<has-kv k="name" modv="not"/>)"};

std::string print_all(const std::string& format, const std::string& filter) {
  return "<osm-script output=\"" + format + "\"><query type=\"nwr\">" + filter +
         "</query><print mode=\"meta\"/></osm-script>";
}

TEST_F(Monaco_Output, every_element_reads_back_from_xml_as_in_the_file) {
  std::vector<std::string> documents;
  for (size_t i = 0; i < complementary_filters.size(); ++i) {
    documents.push_back(
        answer(print_all("xml", complementary_filters[i]), "half" + std::to_string(i) + ".osm"));
    expect_well_formed(documents.back());
  }
  expect_checked("content", documents);
}

TEST_F(Monaco_Output, every_element_reads_back_from_json_as_in_the_file) {
  std::vector<std::string> documents;
  for (size_t i = 0; i < complementary_filters.size(); ++i)
    documents.push_back(answer(print_all("json", complementary_filters[i]),
                               "half" + std::to_string(i) + ".json"));
  expect_checked("content", documents);
}

struct Geometry_Selection {
  const char* what;
  const char* query;
};

// Ways and relations of every shape: closed and open ways, multipolygons,
// routes and boundaries whose members reach beyond the extract.
const Geometry_Selection geometry_selections[] = {
    {"primary roads", R"(<query type="way"><has-kv k="highway" v="primary"/></query>)"},
    {"buildings with a name", R"(<query type="way"><has-kv k="building"/><has-kv k="name"/></query>)"},
    {"multipolygons", R"(<query type="relation"><has-kv k="type" v="multipolygon"/></query>)"},
    {"routes", R"(<query type="relation"><has-kv k="type" v="route"/></query>)"},
    {"boundaries", R"(<query type="relation"><has-kv k="boundary"/></query>)"},
};

TEST_F(Monaco_Output, geometry_of_ways_and_relations_is_computed_from_the_file) {
  std::vector<std::string> documents;
  for (size_t i = 0; i < std::size(geometry_selections); ++i) {
    for (const std::string mode : {"full", "bounds", "center"}) {
      const std::string request = std::string("<osm-script>") + geometry_selections[i].query +
                                  "<print mode=\"skeleton\" geometry=\"" + mode +
                                  "\"/></osm-script>";
      documents.push_back(answer(request, "selection" + std::to_string(i) + "-" + mode + ".osm"));
      expect_well_formed(documents.back());
    }
  }
  expect_checked("geometry", documents);
}

// CSV read by Python's csv module with the request's separator equals what
// pyosmium reads: names with commas, quotes and accents included. Both
// notations of the request choose the format.
TEST_F(Monaco_Output, csv_columns_equal_the_files_values) {
  const std::string csv_checker = std::string(TESSEL_SOURCE_DIR) + "/tests/output/check_csv.py";
  const std::string columns = R"(::type,::id,::lat,::lon,name,"name:fr",website,"addr:street")";
  struct Csv_Request {
    std::string separator;
    std::string request;
  };
  const std::vector<Csv_Request> requests = {
      {",", "[out:csv(" + columns + ";true;\",\")];nwr[name];out;"},
      {"\t", "[out:csv(" + columns + ")];nwr[name];out;"},
      {";", "<osm-script output=\"csv\" output-config='(" + columns +
                ";true;\";\")'><query type=\"nwr\"><has-kv k=\"name\"/></query>"
                "<print/></osm-script>"},
  };
  for (size_t i = 0; i < requests.size(); ++i) {
    const std::string document = answer(requests[i].request, "names" + std::to_string(i) + ".csv");
    const Program_Result check = run_program(
        TESSEL_SYSTEM_PYTHON, {csv_checker, extract, document, requests[i].separator, "name"});
    EXPECT_EQ(check.status, 0) << requests[i].request << "\n" << check.out << check.err;
  }
}

// The extract's websites and names as a pop-up page: a browser's parser
// finds nothing that runs and no link but web links.
TEST_F(Monaco_Output, popup_page_of_the_extract_holds_only_web_links) {
  const std::string page =
      answer("[out:popup(\"Sites\";[website];[url];name;)(\"Named\";[name];name;)];"
             "nwr[name];out;",
             "popup.html");
  expect_well_formed(page);
  const Program_Result check = run_program(
      TESSEL_SYSTEM_PYTHON,
      {std::string(TESSEL_SOURCE_DIR) + "/tests/output/check_popup_html.py", page});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(read_file(page).find("<a href=\"http"), std::string::npos);
}

}  // namespace
