// tessel_query stopped by its memory and time limits, end to end: the test
// build's "test-fill" puts a known number of nodes into a set (64 bytes for
// the index plus 8 per node by the set estimate) and "test-spin" runs the
// health check until a limit ends the request. A request that fails while
// it runs says so in its document too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "monaco_database.h"
#include "program_runner.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"

namespace {

const std::string program = TESSEL_QUERY_STANDIN_PROGRAM;

// The engine counts whole seconds of wall time and stops at the first check
// after its limit. A loaded machine makes that check come later, never
// sooner, so a time it reports is checked from below: each one ("after N
// seconds", "runtime N seconds", "0h0mNs") of at least `least` is written
// as `least`, and the text compared with the one for `least`.
std::string reported_from_below(const std::string& text, int least) {
  static const std::regex reported("(after |runtime |0h0m)([0-9]+)( seconds|s)");
  std::string result;
  auto copied = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), reported), end; it != end; ++it) {
    const std::smatch& found = *it;
    result.append(copied, found[2].first);
    result += std::stoi(found[2].str()) >= least ? std::to_string(least) : found[2].str();
    copied = found[2].second;
  }
  return result.append(copied, text.cend());
}

// A request stopped by its time limit took, in processor time, at most what
// the same request takes without its long work (starting, reading the
// request, ending: its baseline), the limit, and the work up to the next
// check: load stretches wall time, never processor time. The shell that runs
// the program ends it after more than that, and the wall clock only guards
// against a hang.
const int processor_backstop_seconds = 20;
const double hang_guard_seconds = 120;

// Room for the work up to the next check (about a tenth of a second), what
// ending a request in the middle of its work adds, and the spread of the
// measurements under the sanitizers.
const double stop_margin_seconds = 1.5;

double stop_bound(const Measured_Result& baseline, int limit_seconds) {
  return baseline.cpu_seconds + limit_seconds + stop_margin_seconds;
}

// Whether the run ended at its time limit in one of the statements.
bool timed_out_in(const Measured_Result& run, const std::vector<std::string>& statements) {
  return stopped_by_limit_in(run.err, "timed out", statements);
}

// The request run until its limit falls in one of the statements and it
// keeps to the bound beside its baseline, at most three times.
Measured_Result run_limited(const std::function<Measured_Result()>& run,
                            const Measured_Result& baseline, int limit_seconds,
                            const std::vector<std::string>& statements) {
  const double bound = stop_bound(baseline, limit_seconds);
  return first_run_that_holds(run, [&](const Measured_Result& result) {
    return timed_out_in(result, statements) && result.cpu_seconds <= bound;
  });
}

void expect_stopped_soon_after(const Measured_Result& run, const Measured_Result& baseline,
                               int limit_seconds) {
  EXPECT_GT(reported_seconds(run.err), limit_seconds) << "stopped early: " << run.err;
  EXPECT_LE(run.cpu_seconds, stop_bound(baseline, limit_seconds))
      << "baseline " << baseline.cpu_seconds << " s, " << run.wall_seconds
      << " s of wall time; " << run.err;
  EXPECT_LT(run.wall_seconds, hang_guard_seconds);
}

// Each test gets a database of its own, so that it can read the log lines
// that its request appended.
class Tessel_Query_Limits : public ::testing::Test {
 protected:
  void SetUp() override {
    const Program_Result built =
        run_program(SYNTHETIC_DATA_PROGRAM, {"--nodes=50", "--seed=3", "--db-dir=" + db_dir()});
    ASSERT_EQ(built.status, 0) << built.err;
  }

  std::string db_dir() const { return dir_.path() + "/"; }

  Program_Result run(const std::string& request, const std::string& level = "--concise") {
    return run_program(program, {"--db-dir=" + db_dir(), level, "--request=" + request});
  }

  // The message of the last line of the database's log, without the time
  // and process stamp in front of it.
  std::string last_log_message() const {
    std::string log = read_file(db_dir() + "transactions.log");
    if (!log.empty() && log.back() == '\n') log.pop_back();
    const std::string line = log.substr(log.rfind('\n') + 1);
    const size_t stamp_end = line.find("] ");
    return stamp_end == std::string::npos ? line : line.substr(stamp_end + 2);
  }

 private:
  Temp_Dir dir_;
};

std::string xml_escaped(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c == '"') result += "&quot;";
    else if (c == '&') result += "&amp;";
    else if (c == '<') result += "&lt;";
    else if (c == '>') result += "&gt;";
    else result += c;
  }
  return result;
}

// The output was started before the limit struck, so it must be closed.
// A failure reported on standard error (one line) is also the document's
// last remark: a cut-off answer must not look complete.
void expect_closed_output(const Program_Result& result) {
  EXPECT_EQ(result.out.find("</osm>"), result.out.rfind("</osm>")) << "footer written twice";
  if (result.err.empty()) {
    EXPECT_TRUE(ends_with(result.out, "\n</osm>\n")) << result.out;
    EXPECT_EQ(result.out.find("<remark>"), std::string::npos) << result.out;
    return;
  }
  const std::string message = result.err.substr(0, result.err.size() - 1);
  ASSERT_EQ(message.find('\n'), std::string::npos) << result.err;
  EXPECT_TRUE(ends_with(result.out,
                        "\n<remark> " + xml_escaped(message) + " </remark>\n\n</osm>\n"))
      << result.out;
}

struct Memory_Case {
  const char* name;
  std::string element_limit;
  int nodes;
  int status;
  std::string err;  // all of standard error at the concise level
};

class Memory_Limit : public Tessel_Query_Limits,
                     public ::testing::WithParamInterface<Memory_Case> {};

TEST_P(Memory_Limit, ends_the_request_with_status_two_and_the_size_in_mebibytes) {
  const Memory_Case& c = GetParam();
  const Program_Result result =
      run("<osm-script element-limit=\"" + c.element_limit + "\"><test-fill n=\"" +
          std::to_string(c.nodes) + "\"/></osm-script>");
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.err, c.err);
  expect_closed_output(result);
}

std::string out_of_memory(int megabytes) {
  return "runtime error: Query run out of memory in \"osm-script\" at line 1 using about " +
         std::to_string(megabytes) + " MB of RAM.\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Memory_Limit,
    ::testing::Values(
        // 10 nodes are 144 bytes: equal to the limit passes, one byte less fails.
        Memory_Case{"tiny_limit", "100", 10, 2, out_of_memory(0)},
        Memory_Case{"size_one_byte_over_the_limit", "143", 10, 2, out_of_memory(0)},
        Memory_Case{"size_equal_to_the_limit", "144", 10, 0, ""},
        Memory_Case{"empty_result_under_the_smallest_limit", "1", 0, 0, ""},
        // 131064 nodes are exactly 1 MiB; 8 bytes less still counts as 0 MB.
        Memory_Case{"exactly_one_mebibyte", "1", 131064, 2, out_of_memory(1)},
        Memory_Case{"just_under_one_mebibyte", "1", 131063, 2, out_of_memory(0)},
        Memory_Case{"default_limit", "536870912", 131064, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tessel_Query_Limits, memory_limit_is_logged_with_the_size_in_bytes) {
  const Program_Result result =
      run("<osm-script element-limit=\"100\">\n<test-fill n=\"10\"/>\n</osm-script>");
  ASSERT_EQ(result.status, 2) << result.err;
  // The runtime is 0 or 1 depending on where the second boundary falls.
  const std::string message = last_log_message();
  EXPECT_EQ(message.rfind("Oversized: runtime ", 0), 0u) << message;
  EXPECT_TRUE(ends_with(message, " seconds, size 144 bytes, in line 1, statement osm-script"))
      << message;
}

TEST_F(Tessel_Query_Limits, timeout_names_the_spinning_statement_and_its_line) {
  const Program_Result result =
      run("<osm-script timeout=\"1\">\n<test-spin/>\n</osm-script>");
  EXPECT_EQ(result.status, 2);
  // The health check runs every few milliseconds, so the first elapsed
  // value above the limit of one second is two.
  EXPECT_EQ(reported_from_below(result.err, 2),
            "runtime error: Query timed out in \"test-spin\" at line 2 after 2 seconds.\n");
  expect_closed_output(result);
  EXPECT_EQ(reported_from_below(last_log_message(), 2),
            "Timeout: runtime 2 seconds, size 0 bytes, in line 2, statement test-spin");
}

TEST_F(Tessel_Query_Limits, timeout_is_preceded_by_a_progress_line_at_the_progress_level) {
  const Program_Result result =
      run("<osm-script timeout=\"1\">\n<test-spin/>\n</osm-script>", "--progress");
  EXPECT_EQ(result.status, 2);
  const std::string err = reported_from_below(result.err, 2);
  EXPECT_EQ(err.rfind("After 0h0m2s: in \"test-spin\", part 0, on line 2.", 0), 0u) << result.err;
  EXPECT_TRUE(ends_with(
      err, "\nruntime error: Query timed out in \"test-spin\" at line 2 after 2 seconds.\n"))
      << result.err;
}

TEST_F(Tessel_Query_Limits, checks_within_the_time_limit_let_the_request_finish) {
  const Program_Result result =
      run("<osm-script timeout=\"5\"><test-spin seconds=\"2\"/></osm-script>");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  expect_closed_output(result);
}

TEST_F(Tessel_Query_Limits, the_running_statement_reports_memory_over_the_limit) {
  // The filled set already exceeds the memory limit at the spin's first
  // check, long before the second that would end it by time.
  const Program_Result result = run(
      "<osm-script timeout=\"1\" element-limit=\"100\">\n<test-fill n=\"10\"/>\n"
      "<test-spin/>\n</osm-script>");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "runtime error: Query run out of memory in \"test-spin\" at line 3 using about 0 MB "
            "of RAM.\n");
}

const std::string too_weak =
    "Filters too weak in query statement: specify in addition a bbox, a tag filter, or similar.";

struct Failure_Case {
  const char* name;
  std::string request;
  int status;
  std::string message;  // the runtime error, on standard error and in the document
  std::string xml_tail;
  std::string json_tail;
  bool prints_nodes = false;
};

class Failed_Request : public Tessel_Query_Limits,
                       public ::testing::WithParamInterface<Failure_Case> {};

// Each request runs once per format (the root's attributes come first),
// and also quiet: that silences standard error, not the document. The time
// limit of the cases is one second, so a reported time is at least two.
TEST_P(Failed_Request, ends_with_its_status_and_the_error_as_the_last_remark) {
  const Failure_Case& c = GetParam();
  for (const std::string format : {"xml", "json"}) {
    for (const std::string level : {"--concise", "--quiet"}) {
      const Program_Result result =
          run("<osm-script output=\"" + format + "\" " + c.request + "</osm-script>", level);
      EXPECT_EQ(result.status, c.status) << format << level;
      EXPECT_EQ(reported_from_below(result.err, 2),
                level == "--quiet" ? "" : "runtime error: " + c.message + "\n")
          << format << level;
      const std::string& tail = format == "xml" ? c.xml_tail : c.json_tail;
      EXPECT_TRUE(ends_with(reported_from_below(result.out, 2), tail))
          << format << level << "\n" << result.out;
      const std::string node = format == "xml" ? "<node id=" : "\"type\": \"node\"";
      EXPECT_EQ(result.out.find(node) != std::string::npos, c.prints_nodes) << format;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Failed_Request,
    ::testing::Values(
        // Elements printed before the refusal stay; the refusal does not stop the request.
        Failure_Case{"reported_runtime_error",
                     "timeout=\"30\">\n<query type=\"node\"><has-kv k=\"amenity\"/></query>\n"
                     "<print mode=\"ids_only\"/>\n<query type=\"node\"/>\n",
                     4, too_weak,
                     "<remark> runtime error: " + too_weak + " </remark>\n\n</osm>\n",
                     "\n\n  ],\n\"remark\": \"runtime error: " + too_weak + "\"\n}\n", true},
        Failure_Case{"time_limit",
                     "timeout=\"1\">\n<test-spin/>\n", 2,
                     "Query timed out in \"test-spin\" at line 2 after 2 seconds.",
                     "<remark> runtime error: Query timed out in &quot;test-spin&quot; at line 2 "
                     "after 2 seconds. </remark>\n\n</osm>\n",
                     "\n\n  ],\n\"remark\": \"runtime error: Query timed out in \\\"test-spin\\\" "
                     "at line 2 after 2 seconds.\"\n}\n"},
        Failure_Case{"memory_limit",
                     "element-limit=\"100\">\n<test-fill n=\"10\"/>\n", 2,
                     "Query run out of memory in \"osm-script\" at line 1 using about 0 MB of RAM.",
                     "<remark> runtime error: Query run out of memory in &quot;osm-script&quot; "
                     "at line 1 using about 0 MB of RAM. </remark>\n\n</osm>\n",
                     "\n\n  ],\n\"remark\": \"runtime error: Query run out of memory in "
                     "\\\"osm-script\\\" at line 1 using about 0 MB of RAM.\"\n}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A query with only a negation reads the whole node file. The read checks
// the limits on its way (every few thousand records), and the progress line
// of the failed check shows the statement still fetching (part 4) instead
// of after its end. The size it reports depends on where the check fell.
TEST(Flat_Scan, a_negation_only_query_stops_at_the_memory_limit_while_it_reads) {
  Temp_Dir dir;
  const std::string db_dir = dir.path() + "/";
  const Program_Result built =
      run_program(SYNTHETIC_DATA_PROGRAM, {"--nodes=280000", "--seed=3", "--db-dir=" + db_dir});
  ASSERT_EQ(built.status, 0) << built.err;
  const Program_Result result = run_program(
      program, {"--db-dir=" + db_dir, "--progress",
                "--request=<osm-script element-limit=\"100000\">\n<query type=\"node\">"
                "<has-kv k=\"amenity\" modv=\"not\"/></query>\n<print mode=\"count\"/>\n"
                "</osm-script>"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find(": in \"query\", part 4, on line 2."), std::string::npos)
      << result.err;
  const std::string marker = "\nruntime error: ";
  const size_t last = result.err.rfind(marker);
  ASSERT_NE(last, std::string::npos) << result.err;
  std::string message = result.err.substr(last + marker.size());
  ASSERT_TRUE(ends_with(message, " MB of RAM.\n")) << result.err;
  message.pop_back();
  EXPECT_EQ(message.rfind("Query run out of memory in \"query\" at line 2 using about ", 0), 0u)
      << message;
  EXPECT_TRUE(ends_with(result.out, "<remark> runtime error: " + xml_escaped(message) +
                                        " </remark>\n\n</osm>\n"))
      << result.out;
  EXPECT_EQ(result.out.find("<count"), std::string::npos);
}

TEST_F(Tessel_Query_Limits, the_real_program_does_not_know_the_test_statements) {
  for (const std::string element : {"test-fill", "test-spin"}) {
    const Program_Result result =
        run_program(TESSEL_QUERY_PROGRAM, {"--db-dir=" + db_dir(), "--concise",
                                           "--request=<osm-script><" + element +
                                               "/></osm-script>"});
    EXPECT_EQ(result.err,
              "line 1: static error: Unknown tag \"" + element + "\" in line 1.\n");
    EXPECT_EQ(result.out, "");
  }
}

// Requests on the Monaco extract whose long steps used to run far past
// their limits: a polygon's outline and its tests, and around over a large
// set. Each must end with status 2 and the limit's remark closing a
// document that xmllint accepts, stopped by a check soon after the limit
// (the processor time the kernel accounts to the process), and a memory
// limit must also bound the peak resident memory that it accounts.
class Monaco_Limits : public ::testing::Test {
 protected:
  void SetUp() override {
    if (monaco_database().empty()) GTEST_SKIP() << "no extract at " << monaco_extract();
  }

  // Runs the real program on the extract from a shell, as a user runs it
  // (the shell replaces itself by the program, its processor time bounded),
  // the request on standard input (a long polygon exceeds what one argument
  // may hold).
  Measured_Result run_measured(const std::string& request) {
    const Measured_Result run = run_request_measured(TESSEL_QUERY_PROGRAM, monaco_database(),
                                                     request, processor_backstop_seconds);
    const std::string out = dir_.write_file("out.xml", run.out);
    const Program_Result lint = run_program("/usr/bin/xmllint", {"--noout", out});
    EXPECT_EQ(lint.status, 0) << lint.err.substr(0, 2000);
    return run;
  }

  Temp_Dir dir_;
};


std::string point_text(double lat, double lon) {
  char text[64];
  std::snprintf(text, sizeof text, "%.7f %.7f ", lat, lon);
  return text;
}

// Points around a centre, closed by the ring.
std::string circle_points(int count, double lat, double lon, double radius) {
  std::string points;
  for (int k = 0; k < count; ++k) {
    const double angle = 2 * M_PI * k / count;
    points += point_text(lat + radius * std::sin(angle), lon + radius * std::cos(angle));
  }
  return points;
}

// A comb of narrow teeth from -80 to 80 degrees: little area, but an
// outline that crosses a hundred thousands of blocks.
std::string comb_points(int teeth) {
  std::string points;
  for (int k = 0; k < teeth; ++k) {
    points += point_text(-80, 0.1 * k) + point_text(80, 0.1 * k + 0.02) +
              point_text(80, 0.1 * k + 0.04) + point_text(-80, 0.1 * k + 0.06);
  }
  return points;
}

TEST_F(Monaco_Limits, a_long_outline_stops_at_the_memory_limit_before_it_takes_the_memory) {
  const Measured_Result baseline = run_measured("node(1);out count;");
  ASSERT_EQ(baseline.status, 0) << baseline.err;
  const Measured_Result run =
      run_measured("[maxsize:10000000];node(poly:\"" + comb_points(100) + "\");out count;");
  EXPECT_EQ(run.status, 2) << run.err;
  const std::string prefix =
      "runtime error: Query run out of memory in \"polygon-query\" at line 1 using about ";
  EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
  expect_closed_output(run);
  EXPECT_EQ(run.out.find("<count"), std::string::npos);
  EXPECT_LE(run.peak_kilobytes, baseline.peak_kilobytes + 10000000 * 11 / 10 / 1024)
      << "baseline " << baseline.peak_kilobytes << " kB";
}

// A text of 1,024 letters, doubled by each of `steps` convert statements.
std::string doubled_text(const std::string& settings, int steps) {
  std::string request = settings + ";make x v=\"" + std::string(1024, 'a') + "\";";
  for (int step = 0; step < steps; ++step) request += "convert x v=t[\"v\"]+t[\"v\"];";
  return request;
}

struct Value_Memory_Case {
  const char* name;
  std::string request;
  // The same request with short values: what the process takes besides them.
  std::string baseline;
  uint64_t limit;
  std::string statement = "convert";  // the one whose check stops it
};

class Monaco_Value_Memory : public Monaco_Limits,
                            public ::testing::WithParamInterface<Value_Memory_Case> {};

// Derived elements whose values the request makes long: counted by the bytes
// of their values, they end the request at its memory limit before the
// process takes much more than the limit. The allowance covers what the
// estimate leaves out (allocator slack, and under the sanitizers their
// shadow memory and guard zones).
TEST_P(Monaco_Value_Memory, stops_at_the_limit_before_the_values_take_the_memory) {
  const Value_Memory_Case& c = GetParam();
  const Measured_Result baseline = run_measured(c.baseline);
  ASSERT_EQ(baseline.status, 0) << baseline.err;
  const Measured_Result run = run_measured(c.request);
  EXPECT_EQ(run.status, 2) << run.err;
  const std::string prefix = "runtime error: Query run out of memory in \"" + c.statement +
                             "\" at line 1 using about ";
  EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
  expect_closed_output(run);
  EXPECT_EQ(run.out.find("<count"), std::string::npos);
  const long allowance_kilobytes = 32 * 1024;
  EXPECT_LE(run.peak_kilobytes,
            baseline.peak_kilobytes + static_cast<long>(c.limit / 1024) + allowance_kilobytes)
      << "baseline " << baseline.peak_kilobytes << " kB";
}

const std::string three_values =
    "convert x a=t[\"v\"]+t[\"v\"],b=t[\"v\"]+t[\"v\"],c=t[\"v\"]+t[\"v\"];out count;";

// The distinct values of 48 KiB of the 634 named nodes of the town, folded
// into one: the fold keeps each of them and joins them.
std::string folded_values(size_t length) {
  return "[maxsize:67108864];node(43.5,7.2,43.9,7.6)[name]->.n;.n convert n v=id()+\"" +
         std::string(length, 'b') + "\"->.c;make y v=c.set(t[\"v\"]);out count;";
}

// Each of `copies` sets holds a value of `length` letters for each of the
// 634 named nodes of the town.
std::string stored_copies(int copies, size_t length) {
  std::string request = "[maxsize:67108864];node(43.5,7.2,43.9,7.6)[name]->.n;";
  for (int k = 0; k < copies; ++k)
    request += ".n convert n v=\"" + std::string(length, 'b') + "\"->.c" + std::to_string(k) + ";";
  return request + "out count;";
}

// A list of 512 items "a", doubled by each of `steps` convert statements.
std::string list_of_items(int steps) {
  std::string request = "[maxsize:67108864];make x v=\"a";
  for (int item = 1; item < 512; ++item) request += ";a";
  request += "\";";
  for (int step = 0; step < steps; ++step) request += "convert x v=t[\"v\"]+\";\"+t[\"v\"];";
  return request;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Monaco_Value_Memory,
    ::testing::Values(
        // 128 MiB in the last step: the join is refused before it is made.
        Value_Memory_Case{"a_text_doubled_past_the_limit",
                          doubled_text("[maxsize:67108864]", 17) + "out count;",
                          doubled_text("[maxsize:67108864]", 0) + "out count;", 67108864},
        Value_Memory_Case{"a_text_doubled_past_a_small_limit",
                          doubled_text("[maxsize:1048576]", 14) + "out count;",
                          doubled_text("[maxsize:1048576]", 0) + "out count;", 1048576},
        // Three values of 16 MiB for one element: each is made within the
        // limit, but not while the ones made before it are held.
        Value_Memory_Case{"values_of_one_element_together",
                          doubled_text("[maxsize:67108864]", 13) + three_values,
                          doubled_text("[maxsize:67108864]", 0) + three_values, 67108864},
        // A list of 8 Mi items of one letter, 16 MiB long: split into
        // items it takes over 30 times its length.
        Value_Memory_Case{"a_long_list_split_into_items",
                          list_of_items(14) + "convert x v=lrs_union(t[\"v\"],t[\"v\"]);out count;",
                          list_of_items(0) + "convert x v=lrs_union(t[\"v\"],t[\"v\"]);out count;",
                          67108864},
        // 30 MiB stored, as much again kept by the fold and joined.
        Value_Memory_Case{"values_kept_by_a_fold", folded_values(49152), folded_values(1),
                          67108864, "make"},
        // Each set of 20 MiB stays below the limit while it is built;
        // together they pass it once stored.
        Value_Memory_Case{"stored_sets_of_long_values", stored_copies(4, 32768),
                          stored_copies(4, 1), 67108864}),
    [](const auto& info) { return std::string(info.param.name); });

// A comparison chain over one value, doubled `steps` times: every operand is
// a copy of it.
std::string chain_of_copies(const std::string& settings, int steps, int operands) {
  std::string request = doubled_text(settings, steps) + "convert x v=t[\"v\"]";
  for (int k = 1; k < operands; ++k) request += "==t[\"v\"]";
  return request + ";out count;";
}

struct Slow_Case {
  const char* name;
  std::string request;
  // The request with its long step cut short, and without the time limit,
  // which a loaded machine may reach even so.
  std::string baseline;
  // The statement whose check stops it, then the statements around it and
  // before it: on a loaded machine the limit may pass while they still read
  // the town's blocks, before the long step begins. The processor time shows
  // that the long step itself has checks: without them it runs for minutes.
  std::vector<std::string> statements;
};

class Monaco_Slow_Request : public Monaco_Limits,
                            public ::testing::WithParamInterface<Slow_Case> {};

// Each request runs for many seconds without its limit of one second. The
// check that stops it comes soon after the limit.
TEST_P(Monaco_Slow_Request, stops_at_its_time_limit_inside_the_long_step) {
  const Slow_Case& c = GetParam();
  const Measured_Result baseline = run_measured(c.baseline);
  ASSERT_EQ(baseline.status, 0) << baseline.err;
  const Measured_Result run =
      run_limited([&] { return run_measured(c.request); }, baseline, 1, c.statements);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_TRUE(timed_out_in(run, c.statements)) << run.err;
  expect_stopped_soon_after(run, baseline, 1);
  expect_closed_output(run);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Monaco_Slow_Request,
    ::testing::Values(
        // Thirty thousand pieces of outline in the few blocks of the town:
        // every node and way is tested against all of them.
        Slow_Case{"dense_polygon",
                  "[timeout:1];nwr(poly:\"" + circle_points(30000, 43.735, 7.42, 0.02) +
                      "\");out count;",
                  "node(1);nwr._(poly:\"" + circle_points(30000, 43.735, 7.42, 0.02) +
                      "\");out count;",
                  {"polygon-query", "query"}},
        // A radius of 300 km around every node of the town.
        Slow_Case{"around_a_large_set",
                  "[timeout:1];node(43.5,7.2,43.9,7.6)->.a;nwr(around.a:300000);out count;",
                  "node(1)->.a;nwr(around.a:300000);out count;",
                  {"around", "query", "bbox-query"}},
        // Five thousand copies of a value of 16 MiB within one element.
        Slow_Case{"a_chain_over_a_long_value", chain_of_copies("[timeout:1]", 14, 5000),
                  chain_of_copies("[timeout:180]", 0, 5000), {"convert"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tag patterns whose single matches take tens of milliseconds, over 2,000
// nodes whose value of "long" is 1,001 bytes, nearly all "a" and each with
// a letter or two of its own so that no two values are the same. Without
// checks between the matches such requests ran for minutes.
class Pattern_Limits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<Temp_Dir>();
    using namespace tessel::db_builder;
    Osm_Data data;
    for (uint64_t id = 1; id <= 2000; ++id) {
      Node_Version node;
      node.id = id;
      node.version = 1;
      node.changeset = 1;
      node.user_id = 1;
      node.user = "u";
      node.ilat = static_cast<uint32_t>((43.7 + 91.0) * 1e7) + static_cast<uint32_t>(id);
      node.ulon = static_cast<uint32_t>(static_cast<int32_t>(7.4 * 1e7) + int32_t(id)) ^ 0x80000000u;
      std::string value(1001, 'a');
      value[id % 1001] = 'x';
      if (id > 1000) value[(id * 37) % 1001] = 'y';
      node.tags = {{"long", value}};
      data.nodes.push_back(node);
    }
    Database_Content content = compute_database_content(data);
    write_database(content, db_dir());
  }
  static void TearDownTestSuite() { dir_.reset(); }
  static std::string db_dir() { return dir_->path() + "/"; }

 private:
  static std::unique_ptr<Temp_Dir> dir_;
};
std::unique_ptr<Temp_Dir> Pattern_Limits::dir_;

struct Pattern_Case {
  const char* name;
  std::string settings;
  std::string nodes;  // the statement that selects the nodes to filter
  std::string filter;
  int limit_seconds;

  std::string request() const { return settings + ";" + nodes + filter + ";out count;"; }
  // The filter over node 1 alone, without the limits, which a loaded
  // machine may reach even so.
  std::string baseline() const { return "node(1);node._" + filter + ";out count;"; }
};

class Pattern_Time_Limit : public Pattern_Limits,
                           public ::testing::WithParamInterface<Pattern_Case> {};

// Run from a shell as a user would, its processor time bounded so that a
// request that does not stop ends the test instead of hanging it.
TEST_P(Pattern_Time_Limit, stops_within_a_second_of_the_limit) {
  const Pattern_Case& c = GetParam();
  const auto run = [](const std::string& request) {
    return run_request_measured(TESSEL_QUERY_PROGRAM, db_dir(), request,
                                processor_backstop_seconds);
  };
  const Measured_Result baseline = run(c.baseline());
  ASSERT_EQ(baseline.status, 0) << baseline.err;
  const Measured_Result result =
      run_limited([&] { return run(c.request()); }, baseline, c.limit_seconds, {"query"});
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_TRUE(timed_out_in(result, {"query"})) << result.err;
  expect_stopped_soon_after(result, baseline, c.limit_seconds);
  expect_closed_output(result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pattern_Time_Limit,
    ::testing::Values(
        Pattern_Case{"nested_counts_without_case", "[timeout:1]", "node",
                     "[long~\"(a{1,30}){1,30}!\",i]", 1},
        Pattern_Case{"nested_counts", "[timeout:1]", "node", "[long~\"(a{1,30}){1,30}!\"]", 1},
        Pattern_Case{"nested_counts_of_alternatives", "[timeout:1]", "node",
                     "[long~\"((a|b){1,30}){1,30}c\"]", 1},
        Pattern_Case{"counted_classes", "[timeout:1]", "node",
                     "[long~\"[[:alpha:]]{1,100}[[:alpha:]]{1,100}!\"]", 1},
        // The memory limit holds the compiled pattern.
        Pattern_Case{"counted_classes_under_a_memory_limit", "[maxsize:16777216][timeout:3]",
                     "node", "[long~\"[[:alpha:]]{1,100}[[:alpha:]]{1,100}!\"]", 3},
        Pattern_Case{"negated_pattern", "[timeout:1]", "node",
                     "[long!~\"((a|b){1,30}){1,30}c\"]", 1},
        Pattern_Case{"key_pattern", "[timeout:1]", "node", "[~\"^lo\"~\"(a{1,30}){1,30}!\"]", 1},
        Pattern_Case{"pattern_on_fetched_elements", "[timeout:1]", "node(43,7,44,8);node._",
                     "[long~\"((a|b){1,30}){1,30}c\"]", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
