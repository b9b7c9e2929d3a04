// Tag patterns held to the request's limits wherever they are matched or
// compiled, end to end on a database made here: the pop-up format's
// categories, one match over a long value that the request built, and the
// compiling of many heavy patterns while the request is read. And "."
// selects every non-empty text, also one of bytes that form no character.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "node_database.h"
#include "program_runner.h"

namespace {

using namespace tessel::db_builder;

// Bytes that form no character, alone.
const std::string no_character = "\xff\xfe";

// Nodes 1 to 2,000 carry "long" values of 1,001 letters, each "a" but for
// a letter of its own, over which hostile patterns take milliseconds per
// match. Node 2001 has a key and a value of `no_character` alone, node
// 2002 such a value of "odd".
std::vector<Node_Version> pattern_nodes() {
  std::vector<Node_Version> nodes;
  const auto near = [](uint64_t id, double degrees) { return degrees + id * 1e-7; };
  for (uint64_t id = 1; id <= 2000; ++id) {
    std::string value(1001, 'a');
    value[(id * 7) % 1001] = static_cast<char>('b' + id % 20);
    nodes.push_back(test_node(id, near(id, 43.7), near(id, 7.4), {{"long", value}}));
  }
  nodes.push_back(test_node(2001, 43.71, 7.41, {{no_character, no_character}}));
  nodes.push_back(test_node(2002, 43.71, 7.41, {{"odd", no_character}}));
  return nodes;
}

Node_Database* const database = static_cast<Node_Database*>(
    ::testing::AddGlobalTestEnvironment(new Node_Database(pattern_nodes)));

// The program run from a shell as a user runs it, the request on standard
// input; its processor time is bounded so that a request that does not
// stop ends the run instead of hanging the test.
Measured_Result run_request(const std::string& request) {
  return run_request_measured(TESSEL_QUERY_PROGRAM, database->dir(), request, 20);
}

bool starts_with_any(const std::string& text, const std::vector<std::string>& prefixes) {
  for (const std::string& prefix : prefixes)
    if (text.rfind(prefix, 0) == 0) return true;
  return false;
}

// A pattern that compiles to about 2 MB and matches letters slowly.
const std::string heavy = "[[:alpha:]]{1,100}[[:alpha:]]{1,100}!";

std::string timed_out_in(const std::string& statement) {
  return "runtime error: Query timed out in \"" + statement + "\" at line 1 after ";
}

std::string out_of_memory_in(const std::string& statement) {
  return "runtime error: Query run out of memory in \"" + statement + "\" at line 1 using about ";
}

std::string repeated(const std::string& text, int count) {
  std::string result;
  for (int k = 0; k < count; ++k) result += text;
  return result;
}

// A text of 1,024 letters "é", doubled by each of `steps` convert statements.
std::string doubled_value(int steps) {
  return "make x v=\"" + repeated("\xc3\xa9", 1024) + "\";" +
         repeated("convert x v=t[\"v\"]+t[\"v\"];", steps);
}

struct Limit_Case {
  const char* name;
  std::string request;
  // How the runtime error on standard error begins: the limits that may
  // strike first, in the statement that checks them.
  std::vector<std::string> errors;
  std::string document_end;
  double limit_seconds;
};

class Pattern_Limit : public ::testing::TestWithParam<Limit_Case> {};

// Each request ran for many seconds past its limit of one second, or was
// killed without a document. Now it stops at the limit with status 2 and
// the limit's message, and the document it began is closed. The bound on
// processor time allows for the start of a sanitized build.
TEST_P(Pattern_Limit, stops_at_the_limit_with_its_message) {
  const Limit_Case& c = GetParam();
  const Measured_Result result = run_request(c.request);
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_TRUE(starts_with_any(result.err, c.errors)) << result.err;
  EXPECT_TRUE(ends_with(result.out, c.document_end)) << result.out.substr(0, 2000);
  EXPECT_LT(result.cpu_seconds, c.limit_seconds + 3.0);
}

const std::string xml_end = "</remark>\n\n</osm>\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Pattern_Limit,
    ::testing::Values(
        // Three categories whose patterns take milliseconds on every value.
        Limit_Case{"popup_categories",
                   "[timeout:1][out:popup(\"a\";[long~\"(a{1,30}){1,30}!\"];)"
                   "(\"b\";[long~\"((a|b){1,30}){1,30}c\"];)(\"c\";[long~\"(a{1,29}){1,29}!\"];)];"
                   "node(43,7,44,8);out;",
                   {timed_out_in("print")}, "</body>\n</html>\n", 1},
        // One value of 1 MiB: a single match of the pattern takes seconds.
        Limit_Case{"one_match_over_a_long_value",
                   "[timeout:1];" + doubled_value(9) +
                       "derived._[v~\"(.{0,30}){30}x\"];out count;",
                   {timed_out_in("query")}, xml_end, 1},
        // Each pattern takes a tenth of a second or more to compile and
        // about 2 MB.
        Limit_Case{"many_heavy_patterns",
                   "[timeout:1][maxsize:16777216];node(1)" +
                       repeated("[k~\"" + heavy + "\"]", 200) + ";out count;",
                   {timed_out_in("has-kv"), out_of_memory_in("has-kv")}, xml_end, 1},
        Limit_Case{"many_heavy_popup_filters",
                   "[timeout:1][maxsize:16777216][out:popup(\"c\";" +
                       repeated("[k~\"" + heavy + "\"]", 200) + ";)];node(1);out;",
                   {timed_out_in("osm-script"), out_of_memory_in("osm-script")}, xml_end, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The patterns that a request compiles count against its memory limit:
// stopped by it, the process takes little more than the limit beside what
// the same request with one such pattern takes (the compiler's passing
// needs included). The allowance covers what the count leaves out, under
// the sanitizers their guard zones too.
TEST(Pattern_Memory, compiled_patterns_stay_within_the_memory_limit) {
  const std::string filter = "[k~\"" + heavy + "\"]";
  const Measured_Result baseline =
      run_request("[maxsize:16777216];node(1)" + filter + ";out count;");
  ASSERT_EQ(baseline.status, 0) << baseline.err;
  const Measured_Result result =
      run_request("[maxsize:16777216];node(1)" + repeated(filter, 100) + ";out count;");
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_EQ(result.err.rfind(out_of_memory_in("has-kv"), 0), 0u) << result.err;
  EXPECT_TRUE(ends_with(result.out, xml_end)) << result.out;
  const long allowance_kilobytes = 16 * 1024;
  EXPECT_LE(result.peak_kilobytes, baseline.peak_kilobytes + 16384 + allowance_kilobytes)
      << "baseline " << baseline.peak_kilobytes << " kB";
}

struct Dot_Case {
  const char* name;
  std::string request;
  std::string selected;  // what the document must show
};

class Dot_Selects_Every_Nonempty_Text : public ::testing::TestWithParam<Dot_Case> {};

TEST_P(Dot_Selects_Every_Nonempty_Text, also_of_bytes_that_form_no_character) {
  const Dot_Case& c = GetParam();
  const Program_Result result =
      run_program(TESSEL_QUERY_PROGRAM, {"--db-dir=" + database->dir(), "--concise"},
                  c.request);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find(c.selected), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Dot_Selects_Every_Nonempty_Text,
    ::testing::Values(
        Dot_Case{"derived_value",
                 "make x v=\"" + no_character + "\";derived._[v~\".\"];out ids;",
                 "<x id=\"1\"/>"},
        Dot_Case{"stored_key_and_value", "node(2001)[~\".\"~\".\"];out ids;",
                 "<node id=\"2001\"/>"},
        Dot_Case{"stored_value_without_regard_to_case", "node(2002)[odd~\".\",i];out ids;",
                 "<node id=\"2002\"/>"},
        Dot_Case{"popup_key_filter", "[out:popup(\"c\";[odd];)];node(2002);out;",
                 "<strong>Node 2002</strong>"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
