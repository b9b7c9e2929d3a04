// Values that evaluators make in loops, stopped by the request's limits,
// end to end: long lists split into items, many values made for one derived
// element, and the lists that per_member and per_vertex join over a way of
// 30,000 nodes. Each request runs as a user runs it, from a shell, with a
// processor-time backstop; a time limit must end it within a little more
// processor time than the limit, a memory limit before its peak memory
// passes the limit by more than a fixed allowance.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "program_runner.h"
#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"

namespace {

constexpr uint64_t way_length = 30000;

// Version 1 of an element, by user 1 in changeset 1.
template <typename Version>
Version first_version(uint64_t id) {
  Version version;
  version.id = id;
  version.version = 1;
  version.changeset = 1;
  version.user_id = 1;
  version.user = "u";
  return version;
}

// One way of 30,000 nodes, the nodes 1 to 30,000 in a line near 43.7, 7.4,
// with a list of 32,768 items "a" as its value of "list", the longest value
// a database holds.
class Value_Limits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<Temp_Dir>();
    using namespace tessel::db_builder;
    Osm_Data data;
    auto way = first_version<Way_Version>(1);
    std::string list = "a";
    for (int item = 1; item < 32768; ++item) list += ";a";
    way.tags = {{"list", list}};
    for (uint64_t id = 1; id <= way_length; ++id) {
      auto node = first_version<Node_Version>(id);
      node.ilat = static_cast<uint32_t>((43.7 + 91.0) * 1e7) + static_cast<uint32_t>(id);
      node.ulon = static_cast<uint32_t>(static_cast<int32_t>(7.4 * 1e7)) ^ 0x80000000u;
      data.nodes.push_back(node);
      way.nds.push_back(id);
    }
    data.ways.push_back(way);
    Database_Content content = compute_database_content(data);
    write_database(content, db_dir());
  }
  static void TearDownTestSuite() { dir_.reset(); }
  static std::string db_dir() { return dir_->path() + "/"; }

  // The real program on the database, the request on standard input.
  static Measured_Result run(const std::string& request) {
    return run_request_measured(TESSEL_QUERY_PROGRAM, db_dir(), request, 30);
  }
  // The request run until its limit falls in `statement` and the run keeps
  // to the bound, at most three times.
  static Measured_Result run_timed(const std::string& request, const std::string& statement,
                                   double bound_seconds);

 private:
  static std::unique_ptr<Temp_Dir> dir_;
};
std::unique_ptr<Temp_Dir> Value_Limits::dir_;

// The document was closed after the limit's remark, not completed.
void expect_cut_off_document(const Measured_Result& result) {
  EXPECT_TRUE(ends_with(result.out, " </remark>\n\n</osm>\n")) << result.out.substr(0, 2000);
  EXPECT_EQ(result.out.find("<count"), std::string::npos);
}

bool timed_out_in(const Measured_Result& result, const std::string& statement) {
  return stopped_by_limit_in(result.err, "timed out", {statement});
}

// Stopped by the time limit in `statement`, with the limit's remark.
void expect_timed_out_in(const Measured_Result& result, const std::string& statement) {
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_TRUE(timed_out_in(result, statement)) << result.err;
  expect_cut_off_document(result);
}

Measured_Result Value_Limits::run_timed(const std::string& request,
                                        const std::string& statement, double bound_seconds) {
  return first_run_that_holds([&] { return run(request); },
                              [&](const Measured_Result& result) {
                                return timed_out_in(result, statement) &&
                                       result.cpu_seconds <= bound_seconds;
                              });
}

// A list of 512 items "a", doubled by each of `steps` convert statements.
std::string list_of_items(const std::string& settings, int steps) {
  std::string request = settings + ";make x v=\"a";
  for (int item = 1; item < 512; ++item) request += ";a";
  request += "\";";
  for (int step = 0; step < steps; ++step) request += "convert x v=t[\"v\"]+\";\"+t[\"v\"];";
  return request;
}

std::string letters(std::size_t count) { return std::string(count, 'a'); }

// A convert of `times` values of `expression` for one derived element: one
// split and sort of the long list takes one to three seconds optimised,
// and each evaluation frees its items before the next, so repeating it makes
// the work last without holding more memory.
std::string convert_repeated(const std::string& expression, int times) {
  std::string request = "convert x ";
  for (int key = 0; key < times; ++key)
    request += (key ? ",m" : "m") + std::to_string(key) + "=" + expression;
  return request + ";out count;";
}

struct Time_Case {
  const char* name;
  std::string request;
  std::string statement;  // the one whose check stops it
  int limit_seconds;
};

class Time_Limit : public Value_Limits, public ::testing::WithParamInterface<Time_Case> {};

// Without its limit each request runs for at least four times its limit in
// processor time even in an optimised build, where the lists take about 18
// seconds and the walks over the way 16 to 80 (some until the backstop ends
// them); unoptimised and sanitized builds only take longer. The engine counts
// whole seconds of a clock that load does not slow, so it stops within a
// second after the limit, and the process takes at most that and its start
// (over a second under the sanitizers) in processor time. The lists take a
// fraction of a second to make (a third optimised), so their limit leaves
// room for that.
TEST_P(Time_Limit, stops_soon_after_the_limit) {
  const Time_Case& c = GetParam();
  const double bound = c.limit_seconds + 3.0;
  const Measured_Result result = run_timed(c.request, c.statement, bound);
  expect_timed_out_in(result, c.statement);
  EXPECT_LE(result.cpu_seconds, bound) << result.err;
}

// The greatest position seen from each member: a list of 30,000 positions
// made and split for every one of 30,000 members, short values throughout.
const std::string nested_walk = "lrs_max(per_member(pos()))";

INSTANTIATE_TEST_SUITE_P(
    Cases, Time_Limit,
    ::testing::Values(
        // 4 Mi items, split and sorted eight times.
        Time_Case{"intersection_of_a_long_list",
                  list_of_items("[timeout:2]", 13) +
                      convert_repeated("lrs_isect(t[\"v\"],\"a\")", 8),
                  "convert", 2},
        Time_Case{"union_of_a_long_list",
                  list_of_items("[timeout:2]", 13) +
                      convert_repeated("lrs_union(\"a\",t[\"v\"])", 8),
                  "convert", 2},
        // The way's list read once per member: a billion items, checked
        // only between the members without checks inside the list.
        Time_Case{"greatest_item_per_member",
                  "[timeout:1];way(1);convert x m=per_member(lrs_max(t[\"list\"]));out count;",
                  "convert", 1},
        Time_Case{"membership_per_member",
                  "[timeout:1];way(1);convert x m=per_member(lrs_in(\"b\",t[\"list\"]));"
                  "out count;",
                  "convert", 1},
        Time_Case{"lists_per_member",
                  "[timeout:1];way(1);convert x n=per_member(" + nested_walk + ");out count;",
                  "convert", 1},
        Time_Case{"lists_per_vertex",
                  "[timeout:1];way(1);convert x n=per_vertex(lrs_max(per_vertex(pos())));"
                  "out count;",
                  "convert", 1},
        Time_Case{"lists_per_member_in_a_filter",
                  "[timeout:1];way(1)(if:per_member(" + nested_walk + ")==\"\");out count;",
                  "query", 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct Slow_Walk_Case {
  const char* name;
  std::string request;
  // The same request with one evaluation of the slow expression in place of
  // the walk: starting, reading the way and ending.
  std::string baseline;
  std::string statement;  // the one whose check stops it
};

class Slow_Expression_Per_Member : public Value_Limits,
                                   public ::testing::WithParamInterface<Slow_Walk_Case> {};

// The way's length, computed anew for each member or vertex, takes about a
// millisecond per member: a walk checked after so many members would run
// many seconds past the limit. Timed, it stops within a little more
// processor time than the limit beside its baseline.
TEST_P(Slow_Expression_Per_Member, stops_soon_after_the_limit) {
  const Slow_Walk_Case& c = GetParam();
  const Measured_Result baseline = run(c.baseline);
  ASSERT_EQ(baseline.status, 0) << baseline.err;
  const int limit_seconds = 1;
  // Room for ending the request in the middle of its work and for the
  // spread of the measurements under the sanitizers.
  const double margin_seconds = 1.5;
  const double bound = baseline.cpu_seconds + limit_seconds + margin_seconds;
  const Measured_Result result = run_timed(c.request, c.statement, bound);
  expect_timed_out_in(result, c.statement);
  EXPECT_GT(reported_seconds(result.err), limit_seconds) << "stopped early: " << result.err;
  EXPECT_LE(result.cpu_seconds, bound) << "baseline " << baseline.cpu_seconds << " s; "
                                       << result.err;
}

// A list of 12,000 items, searched anew for each node of the way: a
// fraction of a millisecond each, too little work for the search to check
// the limits itself (three quarters of the work between two checks), and
// 30,000 of them add up to 7 seconds or more in an optimised build.
std::string per_node(const std::string& statements, int limit_seconds = 1) {
  return "[timeout:" + std::to_string(limit_seconds) + "];way(1);node(w)" + statements +
         ";out count;";
}
// The baselines build as many elements and values as their requests, which
// a loaded machine may stretch past one second of wall time: they run under
// a limit they cannot meet.
constexpr int baseline_limit = 60;
const std::string slow_search = "lrs_in(\"z\",\"" + [] {
  std::string list = "a";
  for (int item = 1; item < 12000; ++item) list += ";a";
  return list;
}() + "\")";
const std::string quick_search = "lrs_in(\"z\",\"a\")";

INSTANTIATE_TEST_SUITE_P(
    Elements, Slow_Expression_Per_Member,
    ::testing::Values(
        Slow_Walk_Case{"search_per_node_in_a_filter", per_node("(if:" + slow_search + ")"),
                       per_node("(if:" + quick_search + ")", baseline_limit), "query"},
        Slow_Walk_Case{"search_per_node_in_a_sum",
                       per_node(";make x s=sum(" + slow_search + ")"),
                       per_node(";make x s=sum(" + quick_search + ")", baseline_limit), "make"},
        Slow_Walk_Case{"search_per_node_in_a_for", per_node(";for(" + slow_search + "){}"),
                       per_node(";for(" + quick_search + "){}", baseline_limit), "for"},
        Slow_Walk_Case{"search_per_node_in_a_convert",
                       per_node(";convert x s=" + slow_search),
                       per_node(";convert x s=" + quick_search, baseline_limit), "convert"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Cases, Slow_Expression_Per_Member,
    ::testing::Values(
        Slow_Walk_Case{"length_per_member",
                       "[timeout:1];way(1);convert x n=per_member(length());out count;",
                       "[timeout:60];way(1);convert x n=length();out count;", "convert"},
        Slow_Walk_Case{"length_per_vertex",
                       "[timeout:1];way(1);convert x n=per_vertex(length());out count;",
                       "[timeout:60];way(1);convert x n=length();out count;", "convert"},
        Slow_Walk_Case{"length_per_member_in_a_filter",
                       "[timeout:1];way(1)(if:per_member(length())==\"\");out count;",
                       "[timeout:60];way(1)(if:length()==\"\");out count;", "query"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Memory_Case {
  const char* name;
  std::string request;
  // The same request with short values: what the process takes besides them.
  std::string baseline;
  uint64_t limit;
};

class Memory_Limit : public Value_Limits, public ::testing::WithParamInterface<Memory_Case> {};

// The allowance covers what the estimate leaves out: allocator slack, and
// under the sanitizers their shadow memory and guard zones.
TEST_P(Memory_Limit, stops_before_the_values_pass_the_limit) {
  const Memory_Case& c = GetParam();
  const Measured_Result baseline = run(c.baseline);
  ASSERT_EQ(baseline.status, 0) << baseline.err;
  const Measured_Result result = run(c.request);
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_EQ(result.err.rfind("runtime error: Query run out of memory in \"convert\" at line 1 "
                             "using about ",
                             0),
            0u)
      << result.err;
  expect_cut_off_document(result);
  const long allowance_kilobytes = 32 * 1024;
  EXPECT_LE(result.peak_kilobytes,
            baseline.peak_kilobytes + static_cast<long>(c.limit / 1024) + allowance_kilobytes)
      << "baseline " << baseline.peak_kilobytes << " kB";
}

// Six tags of 1 KiB doubled `steps` times, then a copy of all of them.
std::string copied_tags(int steps) {
  std::string request = "[maxsize:134217728];make x v=\"" + letters(1024) + "\";";
  for (int step = 0; step < steps; ++step) request += "convert x v=t[\"v\"]+t[\"v\"];";
  request += "convert x a=t[\"v\"],b=t[\"v\"],c=t[\"v\"],d=t[\"v\"],e=t[\"v\"],f=t[\"v\"];";
  return request + "convert y ::=::;out count;";
}

// 2,000 tags of one element, each a copy of a value of `length` letters.
std::string many_keys(std::size_t length) {
  std::string request = "[maxsize:16777216];make x v=\"" + letters(length) + "\";convert x ";
  for (int key = 0; key < 2000; ++key)
    request += (key ? ",k" : "k") + std::to_string(key) + "=t[\"v\"]";
  return request + ";out count;";
}

// The value of every member or vertex of the way, `length` letters each.
std::string joined_per(const std::string& function, std::size_t length) {
  return "[maxsize:67108864];way(1);convert x n=" + function + "(\"" + letters(length) +
         "\");out count;";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Memory_Limit,
    ::testing::Values(
        // 96 MiB stored: one copy of each of six tags of 16 MiB passes the
        // limit, though every copy alone stays below it.
        Memory_Case{"a_copy_of_all_tags_at_once", copied_tags(14), copied_tags(0), 134217728},
        // 120 MB in values of 60 kB, each too short to be checked alone.
        Memory_Case{"many_short_values", many_keys(60000), many_keys(1), 16777216},
        // 120 MB joined.
        Memory_Case{"values_per_member", joined_per("per_member", 4000),
                    joined_per("per_member", 1), 67108864},
        Memory_Case{"values_per_vertex", joined_per("per_vertex", 4000),
                    joined_per("per_vertex", 1), 67108864}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
