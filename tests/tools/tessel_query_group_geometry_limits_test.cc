// tessel_query on the Monaco extract with requests that keep large values
// outside the named sets: the values of the groups of "for", and
// geometries joined from a whole set, copied into derived elements and
// accumulated by a loop; and on a ring of ways made here, the trace and the
// hull of one long join. Run from a shell as a user runs them, each must
// end with status 2 near its limit: a memory limit bounds the peak
// resident memory that the kernel accounts to the process, a time limit
// its processor time, which a loaded machine does not stretch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "monaco_database.h"
#include "node_database.h"
#include "program_runner.h"

namespace {

class Group_Geometry_Limits : public ::testing::Test {
 protected:
  void SetUp() override {
    if (monaco_database().empty()) GTEST_SKIP() << "no extract at " << monaco_extract();
  }

  // The request on standard input (a long value exceeds what one argument
  // may hold); a processor-time backstop ends a request that never stops.
  static Measured_Result run(const std::string& request,
                             const std::string& database = monaco_database()) {
    return run_request_measured(TESSEL_QUERY_PROGRAM, database, request, 120);
  }
};

const std::string town = "(43.5,7.2,43.9,7.6)";

// Every node of the town in a group of its own, named by a value of
// `length` letters and the node's id.
std::string grouped_by_long_values(const std::string& settings, size_t length) {
  return settings + "node" + town + ";for(\"" + std::string(length, 'a') +
         "\"+id()){}out count;";
}

// The ways of the town joined into one geometry (37,000 points in 3,603
// parts) for each node of a box, with the statement `make_join` written
// around `w.gcat(geom())`.
std::string joins_per_node(const std::string& settings, const std::string& box,
                           const std::string& make_join) {
  return settings + "way" + town + "->.w;node" + box + "->.n;" + make_join;
}

// 56 nodes, and the first of them alone.
const std::string box = "(43.73,7.42,43.7307,7.4207)";
const std::string one_node = "(43.73,7.42,43.7301,7.4201)";

// A copy of the join for each node, made by a loop into a derived element
// and accumulated.
const std::string accumulated =
    "foreach.n->.n(make x ::geom=w.gcat(geom());(._;.acc;)->.acc;);.acc out ids;";
// The join joined once for each node.
const std::string joined_joins = "make x ::geom=n.gcat(w.gcat(geom()));out count;";
// A derived element with a copy of the join for each node.
const std::string converted = ".n convert x ::geom=w.gcat(geom());out count;";

struct Memory_Case {
  const char* name;
  std::string request;
  // The same request with small values: what the process takes besides them.
  std::string baseline;
  uint64_t limit;
  std::vector<std::string> statements;  // one of them stops it
  const std::string& (*database)() = monaco_database;
};

void PrintTo(const Memory_Case& c, std::ostream* out) { *out << c.name; }

class Memory_Limit : public Group_Geometry_Limits,
                     public ::testing::WithParamInterface<Memory_Case> {};

// The allowance covers what the estimate leaves out (allocator slack, and
// under the sanitizers their shadow memory and guard zones).
TEST_P(Memory_Limit, ends_near_the_limit) {
  const Memory_Case& c = GetParam();
  const Measured_Result baseline = run(c.baseline, c.database());
  ASSERT_EQ(baseline.status, 0) << baseline.err;
  const Measured_Result result = run(c.request, c.database());
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_TRUE(stopped_by_limit_in(result.err, "run out of memory", c.statements)) << result.err;
  const long allowance_kilobytes = 32 * 1024;
  EXPECT_LE(result.peak_kilobytes,
            baseline.peak_kilobytes + static_cast<long>(c.limit / 1024) + allowance_kilobytes)
      << "baseline " << baseline.peak_kilobytes << " kB";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Memory_Limit,
    ::testing::Values(
        Memory_Case{"group_values",
                    grouped_by_long_values("[maxsize:16777216];", 8192),
                    grouped_by_long_values("[maxsize:16777216];", 1), 16777216, {"for"}},
        Memory_Case{"joined_geometries_accumulated_by_a_loop",
                    joins_per_node("[maxsize:4194304];", box, accumulated),
                    joins_per_node("[maxsize:4194304];", one_node, accumulated), 4194304,
                    {"make", "union", "foreach"}},
        Memory_Case{"a_join_of_joins",
                    joins_per_node("[maxsize:4194304];", box, joined_joins),
                    joins_per_node("[maxsize:4194304];", one_node, joined_joins), 4194304,
                    {"make"}},
        Memory_Case{"joins_copied_into_converted_elements",
                    joins_per_node("[maxsize:4194304];", box, converted),
                    joins_per_node("[maxsize:4194304];", one_node, converted), 4194304,
                    {"convert"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Time_Case {
  const char* name;
  std::string request;
  std::vector<std::string> statements;  // one of them stops it
};

void PrintTo(const Time_Case& c, std::ostream* out) { *out << c.name; }

class Time_Limit : public Group_Geometry_Limits,
                   public ::testing::WithParamInterface<Time_Case> {};

// A second for the limit, another for reading the town and for the
// checks' pace under the sanitizers; without checks the requests run for
// many seconds.
TEST_P(Time_Limit, ends_soon_after_the_limit) {
  const Time_Case& c = GetParam();
  const double bound = 4.0;
  const Measured_Result result = first_run_that_holds(
      [&] { return run(c.request); },
      [&](const Measured_Result& run) {
        return stopped_by_limit_in(run.err, "timed out", c.statements) && run.cpu_seconds <= bound;
      });
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_TRUE(stopped_by_limit_in(result.err, "timed out", c.statements)) << result.err;
  EXPECT_LE(result.cpu_seconds, bound) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Time_Limit,
    ::testing::Values(Time_Case{
        "group_values", grouped_by_long_values("[timeout:1][maxsize:4294967296];", 30000),
        {"for"}}),
    [](const auto& info) { return std::string(info.param.name); });

// 90,000 nodes on a ring 10 degrees wide around Monaco, in nine ways of
// 10,001 nodes that join end to end. The hull of so many corners on a
// convex ring compares each point with thousands of arcs, and the trace of
// the ring joined with itself cuts it at every node.
tessel::db_builder::Osm_Data ring() {
  using namespace tessel::db_builder;
  constexpr uint64_t nodes = 90000;
  constexpr uint64_t per_way = 10000;
  Osm_Data data;
  for (uint64_t id = 1; id <= nodes; ++id) {
    const double angle = 2 * std::acos(-1.0) * double(id) / nodes;
    data.nodes.push_back(
        test_node(id, 43.7 + 10 * std::sin(angle), 7.4 + 10 * std::cos(angle), {}));
  }
  for (uint64_t way = 0; way < nodes / per_way; ++way) {
    Way_Version version;
    version.id = way + 1;
    version.version = 1;
    version.changeset = 1;
    version.user_id = 1;
    version.user = "u";
    for (uint64_t k = 0; k <= per_way; ++k) version.nds.push_back((way * per_way + k) % nodes + 1);
    data.ways.push_back(version);
  }
  return data;
}

// The ring is made by this file, so a changed file makes it anew; every
// case of one build reads one copy.
const std::string& ring_database() {
  static const std::string dir = tessel::db_builder::cached_database(
      std::string(TESSEL_SOURCE_DIR) + "/tests/tools/tessel_query_group_geometry_limits_test.cc",
      ring);
  return dir;
}

// The ring's ways joined, and that join joined once for each of `copies`
// nodes, in a derived element; `function` around it.
std::string ring_request(const std::string& settings, int copies, const std::string& function) {
  std::string nodes = "1";
  for (int id = 2; id <= copies; ++id) nodes += "," + std::to_string(id);
  return settings + "way(id:1,2,3,4,5,6,7,8,9)->.w;node(id:" + nodes + ")->.n;make x ::geom=" +
         function + "(n.gcat(w.gcat(geom())));out count;";
}

struct Walk_Case {
  const char* name;
  std::string function;
  int copies;
};

void PrintTo(const Walk_Case& c, std::ostream* out) { *out << c.name; }

class Long_Walk : public ::testing::TestWithParam<Walk_Case> {
 protected:
  static Measured_Result run(const std::string& request) {
    return run_request_measured(TESSEL_QUERY_PROGRAM, ring_database(), request, 60);
  }
};

// The request reaches the function well within a second; without checks
// inside, the function runs on for seconds (a minute under the
// sanitizers). The baseline is the ring joined once without the function:
// what the process takes besides the limited work. The margin covers the
// checks' pace under the sanitizers.
TEST_P(Long_Walk, ends_soon_after_the_limit) {
  const Walk_Case& c = GetParam();
  const int limit_seconds = 1;
  const double margin_seconds = 1.0;
  const std::string room = "[maxsize:4294967296];";
  const Measured_Result baseline = run(ring_request(room, 1, ""));
  ASSERT_EQ(baseline.status, 0) << baseline.err;
  const double bound = baseline.cpu_seconds + limit_seconds + margin_seconds;
  const Measured_Result result = first_run_that_holds(
      [&] {
        return run(ring_request("[timeout:" + std::to_string(limit_seconds) + "]" + room,
                                c.copies, c.function));
      },
      [&](const Measured_Result& run) {
        return stopped_by_limit_in(run.err, "timed out", {"make"}) && run.cpu_seconds <= bound;
      });
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_TRUE(stopped_by_limit_in(result.err, "timed out", {"make"})) << result.err;
  EXPECT_GE(reported_seconds(result.err), limit_seconds) << result.err;
  EXPECT_LE(result.cpu_seconds, bound) << "baseline " << baseline.cpu_seconds << " s, "
                                       << result.wall_seconds << " s of wall time; " << result.err;
}

// The ring's ways joined once (1.5 MB) fit the limit, also beside a
// derived element that copies them; the copy that trace or hull takes
// apart, and the vertex counts or the points and the ring they build, do
// not.
INSTANTIATE_TEST_SUITE_P(
    Ring, Memory_Limit,
    ::testing::Values(Memory_Case{"trace_holds_what_it_builds",
                                  ring_request("[maxsize:4194304];", 1, "trace"),
                                  ring_request("[maxsize:4194304];", 1, ""), 4194304, {"make"},
                                  ring_database},
                      Memory_Case{"hull_holds_what_it_builds",
                                  ring_request("[maxsize:4194304];", 1, "hull"),
                                  ring_request("[maxsize:4194304];", 1, ""), 4194304, {"make"},
                                  ring_database}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Cases, Long_Walk,
    ::testing::Values(Walk_Case{"trace_of_a_join_of_joins", "trace", 40},
                      Walk_Case{"hull_of_many_corners", "hull", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
