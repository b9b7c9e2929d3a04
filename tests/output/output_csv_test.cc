// The CSV format: its configuration text and dump, its lines for each
// element kind and special column, and hostile values printed from a built
// database read back by Python's csv module against pyosmium.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "elements/simple_geometries.h"
#include "output/output_csv.h"
#include "query/escaping.h"
#include "storage/timestamp.h"
#include "tests/output/print_fixture.h"
#include "tests/query/recording_error_output.h"

namespace {

using print_fixture::Captured_Stdout;
using print_fixture::make_handler;

// dump is what dump_config returns, and header is what write_payload_header prints.
struct Config_Case {
  std::string config;
  std::string dump;
  std::string header;
  std::vector<std::string> errors;
};

// The errors carry "1: " as their line prefix. A malformed text still yields a handler, whose dump
// keeps whatever columns were read before the error.
TEST(Output_CSV, ReadsItsConfigurationAndDumpsItBackQuoted) {
  const std::vector<Config_Case> cases = {
      {"(::id,name)", "(::\"id\",\"name\")", "@id\tname\n", {}},
      {"(::id,name;false;\",\")", "(::\"id\",\"name\";false;\",\")", "", {}},
      // Only "false" switches the header line off.
      {"(name;no)", "(\"name\")", "name\n", {}},
      {"(name;false)", "(\"name\";false)", "", {}},
      {"(name;true;\"||\")", "(\"name\";true;\"||\")", "name\n", {}},
      // Special names that are one token only in quotes survive the dump.
      {"(::\"count:nodes\",::count,\"addr:street\")",
       "(::\"count:nodes\",::\"count\",\"addr:street\")", "@count:nodes\t@count\taddr:street\n",
       {}},
      // Header names are fields like any other.
      {"(\"a\\tb\",\"q\\\"\")", "(\"a\\tb\",\"q\\\"\")", "\"a\tb\"\t\"q\"\"\"\n", {}},
      {"()", "(\"\")", "\n", {"1: CSV format specification expected - ')' found."}},
      {"name)", "()", "\n", {"1: '(' expected - 'name' found.", "1: Unexpected end of input."}},
      {"(a b)", "(\"a\")", "a\n", {"1: ',', ';', or ')'  expected - 'b' found."}},
  };
  for (const auto& c : cases) {
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    std::unique_ptr<Output_Handler> handler = make_handler("csv", c.config, &errors);
    ASSERT_TRUE(handler) << c.config;
    EXPECT_EQ(handler->dump_config(), c.dump) << c.config;
    EXPECT_EQ(errors.parse_errors, c.errors) << c.config;
    Captured_Stdout out;
    handler->write_payload_header("", "", "");
    EXPECT_EQ(out.text(), c.header) << c.config;

    // Made again from its own dump, silently and equal; a text without any
    // column list has no dump to read back.
    if (c.dump == "()")
      continue;
    // A separate recorder, so that errors from the first parse cannot hide a failure here.
    Recording_Error_Output again_errors;
    std::unique_ptr<Output_Handler> again = make_handler("csv", c.dump, &again_errors);
    EXPECT_EQ(again->dump_config(), c.dump) << c.config;
    EXPECT_TRUE(again_errors.parse_errors.empty()) << c.dump;
  }
}

// Empty configuration text gives no handler at all, not one with no columns.
TEST(Output_CSV, MakesNoHandlerWithoutConfiguration) {
  EXPECT_EQ(make_handler("csv", ""), nullptr);
}

using Tags = Output_Handler::Tags;
using Users = Output_Handler::Users;

// The line a node with id 5, at (1.5, -2.25), gets.
std::string node_line(const std::string& config, const Tags* tags, Output_Mode mode,
                      const Output_Handler::Node_Meta* meta = nullptr,
                      const Users* users = nullptr) {
  // Prints the node with action keep, so only the columns and the mode shape the line.
  std::unique_ptr<Output_Handler> handler = make_handler("csv", config);
  Captured_Stdout out;
  handler->print_item(Node_Skeleton(Uint64(5), 0), Point_Geometry(1.5, -2.25), tags, meta, users, mode,
                      Output_Handler::keep);
  return out.text();
}

struct Line_Case {
  std::string config;
  Tags tags;
  Output_Mode mode;
  std::string line;
};

TEST(Output_CSV, WritesOneFieldPerColumnQuotingWhatWouldSplitIt) {
  // With duplicate tags the first value wins ("A", not "B"), and a column with no tag stays empty.
  // A field is quoted only when it holds the separator, a quote, a newline or a carriage return,
  // and quotes inside are doubled. So "a,b" stays bare between tabs but is quoted once the
  // separator is ",". An empty separator simply runs the fields together ("x5").
  const std::vector<Line_Case> cases = {
      {"(::id,name)", {{"name", "A"}}, 17, "5\tA\n"},
      {"(::id,::otype,::type,::lat,::lon)", {}, 0x13, "5\t1\tnode\t1.5000000\t-2.2500000\n"},
      // No position asked for, no id asked for.
      {"(::id,::lat,::lon)", {}, 0x10, "\t\t\n"},
      {"(name,missing,name)", {{"name", "A"}, {"name", "B"}}, 17, "A\t\tA\n"},
      {"(name)", {{"name", "tab\there"}}, 17, "\"tab\there\"\n"},
      {"(name)", {{"name", "say \"hi\""}}, 17, "\"say \"\"hi\"\"\"\n"},
      {"(name)", {{"name", "two\nlines"}}, 17, "\"two\nlines\"\n"},
      {"(name)", {{"name", "carriage\rreturn"}}, 17, "\"carriage\rreturn\"\n"},
      // A comma is harmless between tabs, a tab between commas.
      {"(name)", {{"name", "a,b"}}, 17, "a,b\n"},
      {"(name,::id;true;\",\")", {{"name", "a,b"}}, 17, "\"a,b\",5\n"},
      {"(name,::id;true;\",\")", {{"name", "a\tb"}}, 17, "a\tb,5\n"},
      {"(name,::id;true;\"||\")", {{"name", "x||y"}}, 17, "\"x||y\"||5\n"},
      {"(name,::id;true;\"\")", {{"name", "x"}}, 17, "x5\n"},
      // Count columns belong to count elements only.
      {"(::count,::\"count:nodes\")", {}, 17, "\t\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(node_line(c.config, &c.tags, c.mode), c.line) << c.config;
}

TEST(Output_CSV, WritesMetadataAndQuotesUserNames) {
  // Node 5, version 3, changeset 77 and uid 9; the uid is what the user name is looked up by.
  const Output_Handler::Node_Meta meta(Uint64(5), 3, Timestamp(2020, 1, 2, 3, 4, 5).timestamp,
                                       77, 9);
  // The tab in the name forces the user column into quotes.
  const Users users = {{9, "Ann\tLee"}};
  const std::string config = "(::version,::timestamp,::changeset,::uid,::user)";
  EXPECT_EQ(node_line(config, nullptr, 127, &meta, &users),
            "3\t2020-01-02T03:04:05Z\t77\t9\t\"Ann\tLee\"\n");
  // Without user names the user stays empty; without metadata all do.
  EXPECT_EQ(node_line(config, nullptr, 127, &meta), "3\t2020-01-02T03:04:05Z\t77\t9\t\n");
  EXPECT_EQ(node_line(config, nullptr, 127), "\t\t\t\t\n");
}

TEST(Output_CSV, WritesCountsAndDerivedTypeNames) {
  std::unique_ptr<Output_Handler> handler =
      make_handler("csv", "(::type,::otype,::count,::\"count:nodes\",::\"count:ways\",::id)");
  // The count's values are given by tag: "total" feeds ::count and "ways" feeds count:ways.
  const Tags counts = {{"ways", "4"}, {"total", "4"}};
  Captured_Stdout out;
  handler->print_item(Derived_Skeleton("count", Uint64(0)), Null_Geometry(), &counts, 0x401,
                      Output_Handler::keep);
  handler->print_item(Derived_Skeleton("odd\ttype", Uint64(7)), Null_Geometry(), nullptr, 1,
                      Output_Handler::keep);
  handler->print_item(Way_Skeleton(Uint32_Index(8u)), Null_Geometry(), nullptr, nullptr, nullptr,
                      1, Output_Handler::keep);
  // The count line traces as type "count", otype 4, count 4 from total, count:nodes 0 because
  // there is no "nodes" tag, count:ways 4 and id 0. The other derived element is not a count, so
  // its count columns are empty. The way gets otype 2.
  EXPECT_EQ(out.text(), "count\t4\t4\t0\t4\t0\n\"odd\ttype\"\t4\t\t\t\t7\nway\t2\t\t\t\t8\n");
}

// Tag values that break naive CSV writers; each node carries one as its
// name and another as its note.
const std::vector<std::string> hostile_values = {
    "plain",      "comma, inside",   "tab\tinside", "semi;colon", "quote \" inside",
    "\"quoted\"", "line\nbreak",     "carriage\rreturn", "crlf\r\nend", "trailing,",
    "\xc5\x81\xc3\xb3" "d\xc5\xba", "   spaces   ", "|pipe|",     "",
};

// Tab, newline and carriage return are written as character references. XML attribute
// normalisation would otherwise turn them into spaces before the database saw them.
std::string xml_attribute(const std::string& value) {
  std::string result;
  for (char c : value) {
    switch (c) {
      case '"': result += "&quot;"; break;
      case '&': result += "&amp;"; break;
      case '<': result += "&lt;"; break;
      case '\t': result += "&#9;"; break;
      case '\n': result += "&#10;"; break;
      case '\r': result += "&#13;"; break;
      default: result += c;
    }
  }
  return result;
}

// Node i+1 gets value i as its name and the value at the mirrored place as its note, so every
// value appears once in each column. The latitude and longitude digits are suffixed with i,
// keeping the positions distinct. One way over nodes 1 and 2 adds a hostile way name.
std::string hostile_osm_file(const std::string& path) {
  std::ofstream out(path);
  out << "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\">\n";
  for (std::size_t i = 0; i < hostile_values.size(); ++i) {
    const std::string& name = hostile_values[i];
    const std::string& note = hostile_values[hostile_values.size() - 1 - i];
    out << " <node id=\"" << i + 1 << "\" version=\"1\" timestamp=\"2020-01-01T00:00:00Z\" "
        << "changeset=\"1\" uid=\"1\" user=\"u\" lat=\"43.7" << i << "\" lon=\"7.4" << i
        << "\">\n  <tag k=\"name\" v=\"" << xml_attribute(name) << "\"/>\n"
        << "  <tag k=\"note\" v=\"" << xml_attribute(note) << "\"/>\n </node>\n";
  }
  out << " <way id=\"1\" version=\"1\" timestamp=\"2020-01-01T00:00:00Z\" changeset=\"1\" "
         "uid=\"1\" user=\"u\">\n  <nd ref=\"1\"/>\n  <nd ref=\"2\"/>\n"
         "  <tag k=\"name\" v=\"way, &quot;one&quot;&#9;&#10;\"/>\n </way>\n</osm>\n";
  return path;
}

TEST(Output_CSV, HostileValuesReadBackByPythonCsvAsPyosmiumReadsThem) {
  Built_Database db;
  db.build_from_file(hostile_osm_file(db.dir.file("hostile.osm")));
  // Each separator is escaped with escape_cstr into the quoted part of the configuration, so that
  // the quote and backslash rules of the configuration text apply.
  for (const std::string separator : {"\t", ",", ";", "|"}) {
    Recording_Error_Output errors;
    Request_Scope scope(&errors);
    const std::string config =
        "(::type,::id,::lat,::lon,name,note;true;\"" + escape_cstr(separator) + "\")";
    // Selects all 14 hostile nodes and way 1 in body mode.
    const std::string document = print_fixture::print_document(
        *db.rman, print_fixture::select(*db.rman, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
                                        {1}, {}),
        {{"mode", "body"}}, make_handler("csv", config, &errors));
    ASSERT_TRUE(errors.parse_errors.empty()) << config;
    const std::string csv_file = db.dir.file("printed.csv");
    std::ofstream(csv_file) << document;
    // The script gets the source OSM file, the printed CSV, the separator and the column name. Its
    // exit status 0 is the pass condition, and on failure the whole document is shown.
    const std::string command = std::string(TESSEL_SYSTEM_PYTHON) + " '" + TESSEL_SOURCE_DIR +
                                "/tests/output/check_csv.py' '" + db.osm_file + "' '" + csv_file +
                                "' '" + separator + "' name";
    EXPECT_EQ(std::system(command.c_str()), 0) << "separator " << separator << "\n" << document;
  }
}

}  // namespace
