// Queries with tag filters on a real extract select exactly the elements
// that pyosmium selects from the same file by the same rules, and, where
// osmium's tag filter can say the same, what osmium selects.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "elements/set.h"
#include "language/request_parser.h"
#include "query/parsed_query.h"
#include "query/request_state.h"
#include "query/resource_manager.h"
#include "query/statement_factory.h"
#include "storage/transaction.h"
#include "testing/db_builder/osm_file_reader.h"
#include "tests/query/recording_error_output.h"
#include "tests/testing/db_builder/monaco_database_test.h"
#include "tests/storage/temp_dir.h"

namespace {

using namespace tessel::db_builder;

// The extract is found under the shared data directory set by the build.
const std::string kExtract = std::string(TESSEL_SHARED_DATA_DIR) + "/monaco.osm.pbf";

// Selected ids by type letter: "n123", "w45", "r6".
using Selection = std::set<std::string>;

// reference is one JSON line for the script: the type letters and a list of [kind, key, value,
// ignore case] filters.
struct Query_Case {
  const char* what;
  const char* type;
  const char* filters;    // has-kv elements of the query
  const char* reference;  // the case for select_by_tags.py
  const char* osmium;     // an osmium tags-filter expression saying the same, or ""
};

// Where the query syntax has no direct twin, the reference restates it: v="CROSSING" with
// case="ignore" becomes the anchored, case-insensitive regex ^crossing$, and the regv alternatives
// on highway become osmium's list primary,secondary. "name=Portier" has no type prefix, matching
// the nwr query. The last case is expected to select nothing.
const Query_Case kCases[] = {
    {"key", "node", R"(<has-kv k="amenity"/>)", R"(["n", [["key", "amenity", "", false]]])",
     "n/amenity"},
    {"key=value", "node", R"(<has-kv k="amenity" v="restaurant"/>)",
     R"(["n", [["kv", "amenity", "restaurant", false]]])", "n/amenity=restaurant"},
    {"key=value on relations", "relation", R"(<has-kv k="type" v="route"/>)",
     R"(["r", [["kv", "type", "route", false]]])", "r/type=route"},
    {"value regex", "way", R"(<has-kv k="highway" regv="^(primary|secondary)$"/>)",
     R"(["w", [["kregv", "highway", "^(primary|secondary)$", false]]])",
     "w/highway=primary,secondary"},
    {"case-insensitive regex", "node", R"(<has-kv k="name" regv="^mon" case="ignore"/>)",
     R"(["n", [["kregv", "name", "^mon", true]]])", ""},
    {"plain value without regard to case", "node",
     R"(<has-kv k="highway" v="CROSSING" case="ignore"/>)",
     R"(["n", [["kregv", "highway", "^crossing$", true]]])", ""},
    {"key regex", "nwr", R"(<has-kv regk="^addr:" regv="^[0-9]+$"/>)",
     R"(["nwr", [["regkregv", "^addr:", "^[0-9]+$", false]]])", ""},
    {"negated value", "way", R"(<has-kv k="highway"/><has-kv k="highway" v="residential" modv="not"/>)",
     R"(["w", [["key", "highway", "", false], ["not_kv", "highway", "residential", false]]])", ""},
    {"negated regex", "node",
     R"(<has-kv k="amenity"/><has-kv k="amenity" regv="^(bench|waste_basket)$" modv="not"/>)",
     R"(["n", [["key", "amenity", "", false], ["not_kregv", "amenity", "^(bench|waste_basket)$", false]]])",
     ""},
    {"negated key", "way", R"(<has-kv k="building"/><has-kv k="name" modv="not"/>)",
     R"(["w", [["key", "building", "", false], ["not_kregv", "name", "", false]]])", ""},
    {"only a negation", "relation", R"(<has-kv k="type" v="multipolygon" modv="not"/>)",
     R"(["r", [["not_kv", "type", "multipolygon", false]]])", ""},
    {"only a negated key", "nwr", R"(<has-kv k="name" regv="." modv="not"/>)",
     R"(["nwr", [["not_kregv", "name", ".", false]]])", ""},
    {"several filters", "nwr",
     R"(<has-kv k="name"/><has-kv k="building" v="yes"/><has-kv k="addr:street" regv="^Avenue"/>)",
     R"(["nwr", [["key", "name", "", false], ["kv", "building", "yes", false], ["kregv", "addr:street", "^Avenue", false]]])",
     ""},
    {"two values of one key", "nw",
     R"(<has-kv k="highway" v="primary"/><has-kv k="highway" v="secondary"/>)",
     R"(["nw", [["kv", "highway", "primary", false], ["kv", "highway", "secondary", false]]])",
     ""},
    // A handful of candidates is fetched from their exact indexes instead
    // of the coarse index blocks of the tag index: one case per index kind.
    {"a name one node has", "node", R"(<has-kv k="name" v="Stars n Bars"/>)",
     R"(["n", [["kv", "name", "Stars n Bars", false]]])", "n/name=Stars n Bars"},
    {"a name one way has", "way", R"(<has-kv k="name" v="Rue des Remparts"/>)",
     R"(["w", [["kv", "name", "Rue des Remparts", false]]])", "w/name=Rue des Remparts"},
    {"a name one relation has", "relation", R"(<has-kv k="name" v="Circuit de Monaco"/>)",
     R"(["r", [["kv", "name", "Circuit de Monaco", false]]])", "r/name=Circuit de Monaco"},
    {"a name a few elements have", "nwr", R"(<has-kv k="name" v="Portier"/>)",
     R"(["nwr", [["kv", "name", "Portier", false]]])", "name=Portier"},
    {"a value nobody has", "nwr", R"(<has-kv k="amenity" v="no such value"/>)",
     R"(["nwr", [["kv", "amenity", "no such value", false]]])", ""},
};

// 'n' and 123 give "n123", the form the script output is turned into and the form OPL lines start
// with.
std::string letter_id(char type, uint64_t id) { return std::string(1, type) + std::to_string(id); }

// Ids are collected from all index buckets of all three types; the set ignores the index and keeps
// each id once.
Selection selection_of(const Set& set) {
  Selection result;
  for (const auto& entry : set.nodes)
    for (const auto& node : entry.second) result.insert(letter_id('n', node.id.value));
  for (const auto& entry : set.ways)
    for (const auto& way : entry.second) result.insert(letter_id('w', way.id.value));
  for (const auto& entry : set.relations)
    for (const auto& relation : entry.second) result.insert(letter_id('r', relation.id.value));
  return result;
}

// Collects the command's whole standard output. A nonzero status from pclose replaces it with
// "failed: " and the command, which callers detect as a prefix; if popen fails the output is
// empty.
std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  size_t read;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  if (pclose(pipe) != 0) output = "failed: " + command;
  return output;
}

class Monaco_Query : public Monaco_Database_Test {
 protected:

  // Runs the query on the database; the selection of the result set.
  Selection select(const std::string& type, const std::string& filters,
                   Recording_Error_Output& errors) {
    Request_Scope scope(&errors);
    Parsed_Query settings;
    Statement::Factory factory(settings);
    // The filters become children of one query element whose result goes to the default set "_".
    const std::string request = "<query type=\"" + type + "\">" + filters + "</query>";
    EXPECT_TRUE(parse_and_validate(factory, settings, request, &errors, parser_execute))
        << request;
    // Anything but exactly one top-level statement yields an empty selection; the failed
    // expectation above has already been reported.
    if (get_statement_stack().size() != 1) return {};
    Resource_Manager rman(*transaction, nullptr, nullptr, &errors);
    get_statement_stack().front()->execute(rman);
    // A missing "_" set counts as selecting nothing.
    const Set* result = rman.get_set("_");
    return result ? selection_of(*result) : Selection();
  }

};


TEST_F(Monaco_Query, tag_filters_select_what_pyosmium_selects) {
  Temp_Dir temp;
  const std::string cases_file = temp.file("cases.jsonl");
  {
    std::ofstream out(cases_file);
    // Line i of the file is case i, so the numbers the script prints are indexes into kCases.
    for (const Query_Case& c : kCases) out << c.reference << "\n";
  }
  const std::string output =
      run(std::string(TESSEL_SYSTEM_PYTHON) + " " + TESSEL_SOURCE_DIR +
          "/tests/query/tags/select_by_tags.py " + kExtract + " " + cases_file);
  // The output must not start with "failed", the marker run() puts in place of the output when the
  // script exits nonzero.
  ASSERT_EQ(output.rfind("failed", 0), std::string::npos) << output;
  std::map<size_t, Selection> expected;
  std::istringstream lines(output);
  size_t number;
  char type;
  uint64_t id;
  while (lines >> number >> type >> id) expected[number].insert(letter_id(type, id));

  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Query_Case& c = kCases[i];
    Recording_Error_Output errors;
    const Selection selected = select(c.type, c.filters, errors);
    EXPECT_TRUE(errors.runtime_errors.empty()) << c.what;
    // The sizes are compared first so a mismatch shows up as a short count before the full set
    // difference.
    EXPECT_EQ(selected.size(), expected[i].size()) << c.what;
    EXPECT_EQ(selected, expected[i]) << c.what;
  }
  // The table is only worth something if most cases select elements.
  size_t selecting = 0;
  for (const auto& entry : expected) selecting += !entry.second.empty();
  // Only cases that have at least one output line are counted; with 19 cases, at least 16 must
  // select something.
  EXPECT_GE(selecting, std::size(kCases) - 3);
}

TEST_F(Monaco_Query, tag_filters_select_what_osmium_tags_filter_selects) {
  // Skipped when no osmium is on the path.
  if (std::system("command -v osmium >/dev/null 2>&1") != 0) GTEST_SKIP() << "no osmium";
  Temp_Dir temp;
  for (const Query_Case& c : kCases) {
    if (!*c.osmium) continue;
    const std::string out_file = temp.file("selected.opl");
    // -R leaves out referenced objects so only direct matches are written; --overwrite lets every
    // case reuse one file. The expression is single-quoted because values contain spaces, and
    // stderr is merged so a failure shows in the message.
    const std::string output = run("osmium tags-filter -R --overwrite -f opl -o " + out_file +
                                   " " + kExtract + " '" + c.osmium + "' 2>&1");
    ASSERT_EQ(output.rfind("failed", 0), std::string::npos) << output;
    Selection expected;
    std::ifstream in(out_file);
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) expected.insert(line.substr(0, line.find(' ')));
    Recording_Error_Output errors;
    const Selection selected = select(c.type, c.filters, errors);
    // Every case with an osmium expression must select something, so an empty comparison cannot
    // pass by accident.
    EXPECT_FALSE(expected.empty()) << c.what;
    EXPECT_EQ(selected, expected) << c.what;
  }
}

TEST_F(Monaco_Query, types_without_any_restriction_are_refused_each) {
  struct Case {
    const char* type;
    const char* filters;
    size_t errors;
  };
  // The error comes once per element type covered: nwr gives 3, derived none, area and node one
  // each. A has-kv exclusion that matches nothing still counts as no restriction.
  const Case cases[] = {
      {"node", "", 1},
      {"nwr", "", 3},
      {"derived", "", 0},
      {"area", "", 1},
      // An exclusion list that excludes nothing restricts nothing either.
      {"node", R"(<has-kv k="no such key" v="x" modv="not"/>)", 1},
  };
  for (const Case& c : cases) {
    Recording_Error_Output errors;
    EXPECT_TRUE(select(c.type, c.filters, errors).empty()) << c.type << c.filters;
    // The expected list is c.errors copies of the same runtime message; every case must also
    // select nothing.
    EXPECT_EQ(errors.runtime_errors,
              std::vector<std::string>(
                  c.errors,
                  "Filters too weak in query statement: specify in addition a bbox, a tag "
                  "filter, or similar."))
        << c.type << c.filters;
  }
}

}  // namespace
