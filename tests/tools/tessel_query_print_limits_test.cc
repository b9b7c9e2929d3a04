// Prints whose documents take many seconds to write, stopped by the time
// limit. A print checked the limits only every 256 elements and a
// difference print not at all, so a few derived elements with long
// geometries, alone or as the new side of a difference, were written to
// the end before the limit was reported (or the request even ended with
// status 0 far past it).
//
// Each request runs from a shell as a user would, its processor time
// bounded by `ulimit -t` against a hang. It must end with status 2 and the
// remark of the limit closing the document, not before the limit by the
// seconds it reports and soon after it in processor time (which load does
// not stretch), having printed only part of its elements.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

// The town of this history lies within the box of the requests.
constexpr int history_nodes = 20000;
const std::string town_ways = "way(5,-92,7,-90)";

class Print_Limits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<Temp_Dir>();
    const Program_Result built =
        run_program(SYNTHETIC_DATA_PROGRAM, {"--nodes=" + std::to_string(history_nodes),
                                             "--seed=3", "--history", "--db-dir=" + db_dir()});
    ASSERT_EQ(built.status, 0) << built.err;
  }
  static void TearDownTestSuite() { dir_.reset(); }
  static std::string db_dir() { return dir_->path() + "/"; }

  static Measured_Result run(const std::string& request) {
    return run_request_measured(TESSEL_QUERY_PROGRAM, db_dir(), request, 120);
  }

 private:
  static std::unique_ptr<Temp_Dir> dir_;
};
std::unique_ptr<Temp_Dir> Print_Limits::dir_;

// "1,2,…,count": node ids for a list of derived elements, one a node.
std::string id_list(size_t count) {
  std::string ids;
  for (size_t id = 1; id <= count; ++id) ids += (id == 1 ? "" : ",") + std::to_string(id);
  return ids;
}

// Derived elements "x", each with the geometry of every way of the town
// twice over (60,000 points, 3 MB of XML): the geometry is doubled, then
// copied. Making them takes about a third of the time that printing them
// once takes; they are printed `prints` times, so that a machine several
// times faster than the one these figures come from still meets the limit
// in a print (in a difference, each print compares the two sides anew).
std::string long_geometries(const std::string& settings, size_t copies, size_t prints) {
  std::string request = settings + town_ways + ";make x ::geom=gcat(geom())->.d;" +
                        "node(id:1,2);convert x ::geom=d.gcat(geom())->.e;" +
                        "make x ::geom=e.gcat(geom())->.d;node(id:" + id_list(copies) +
                        ");convert x ::geom=d.gcat(geom());";
  for (size_t print = 0; print < prints; ++print) request += "out geom;";
  return request;
}

constexpr size_t prints = 4;

struct Print_Case {
  const char* name;
  std::string settings;
  int limit_seconds;
  size_t copies;
};

class Long_Print : public Print_Limits, public ::testing::WithParamInterface<Print_Case> {};

// Status 2, the remark of the limit ("timed out", "run out of memory")
// first on standard error, and the document closed after the remark.
void expect_stopped_by(const Measured_Result& run, const std::string& limit) {
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.err.rfind("runtime error: Query " + limit + " in \"", 0), 0u) << run.err;
  EXPECT_TRUE(ends_with(run.out, " </remark>\n\n</osm>\n"))
      << run.out.substr(run.out.size() < 300 ? 0 : run.out.size() - 300);
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// Under the sanitizers the elements are made in about half the limit, and
// printing them all (in a difference, after comparing the sides each time)
// takes about three times the limit; without checks between the elements,
// or in the comparison, the print ran to its end or far past the limit.
// Where the limit falls depends on the load of the machine, which
// stretches the wall time the limit counts: on a loaded machine it may
// fall while the elements are made. Wherever it falls, the program does at
// most the limit's worth of work before it and little after it, so its
// processor time (which load does not stretch) is bounded. A build fast
// enough to print everything within the limit has nothing to stop.
TEST_P(Long_Print, stops_soon_after_the_limit_with_part_of_the_elements) {
  const Print_Case& c = GetParam();
  const Measured_Result run = Print_Limits::run(
      long_geometries("[timeout:" + std::to_string(c.limit_seconds) + "]" + c.settings, c.copies,
                      prints));
  if (run.status == 0) GTEST_SKIP() << "everything was printed within the limit";
  expect_stopped_by(run, "timed out");
  EXPECT_GE(reported_seconds(run.err), c.limit_seconds) << run.err;
  EXPECT_LT(occurrences(run.out, "<x "), c.copies * prints) << run.out.size() << " bytes";
  EXPECT_LE(run.cpu_seconds, c.limit_seconds + 3.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Long_Print,
    ::testing::Values(Print_Case{"print", ";", 4, 40},
                      // The new side of a difference: the town did not
                      // exist at its start.
                      Print_Case{"augmented_difference", "[adiff:\"2020-08-03T08:00:00Z\"];", 5,
                                 30},
                      Print_Case{"difference", "[diff:\"2020-08-03T08:00:00Z\"];", 5, 30}),
    [](const auto& info) { return std::string(info.param.name); });

// Before a difference print, derived elements are compared by content:
// equal ones walk all their points in every comparison of the sort. A
// hundred copies of the town's geometry at two dates between which the
// town did not change make the comparison take about twice as long as
// making them, with nothing to print; the comparison was not checked at
// all and ran to its end, seconds past the limit that fell inside it.
TEST_F(Print_Limits, comparing_equal_derived_elements_stops_soon_after_the_limit) {
  constexpr int limit_seconds = 4;
  const Measured_Result run =
      Print_Limits::run("[timeout:" + std::to_string(limit_seconds) +
                        "][adiff:\"2021-01-01T00:00:00Z\"];" + town_ways +
                        ";make x ::geom=gcat(geom())->.d;node(id:" + id_list(100) +
                        ");convert x ::geom=d.gcat(geom());out geom;");
  if (run.status == 0) GTEST_SKIP() << "everything was compared within the limit";
  expect_stopped_by(run, "timed out");
  EXPECT_GE(reported_seconds(run.err), limit_seconds) << run.err;
  EXPECT_LE(run.cpu_seconds, limit_seconds + 3.0);
}

// A difference keeps a copy of the old side of each print until the new
// side is compared with it. Forty copies of the town's geometry take about
// 25 MB, which the request holds once without a difference and about twice
// with one: the copy was not counted, and the difference ended with status
// 0 far above the limit. Its peak may pass that of the same request
// without a difference by at most the limit.
TEST_F(Print_Limits, the_old_side_of_a_difference_counts_against_the_memory_limit) {
  const std::string limit = "[maxsize:33554432]";
  const std::string body = town_ways + ";make x ::geom=gcat(geom())->.d;node(id:" + id_list(40) +
                           ");convert x ::geom=d.gcat(geom());out count;";
  const Measured_Result plain = Print_Limits::run(limit + ";" + body);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const Measured_Result run =
      Print_Limits::run(limit + "[adiff:\"2021-01-01T00:00:00Z\"];" + body);
  expect_stopped_by(run, "run out of memory");
  EXPECT_LE(run.peak_kilobytes, plain.peak_kilobytes + 32768);
}

// A difference keeps every element it compares, with its tags and geometry,
// and every changed one in both forms: several times what the set itself
// is counted with. The whole history under 2 MiB prints with status 0
// without a difference; as the new side of one (nothing existed at its
// start), the comparison kept it uncounted and ended with status 0 too.
TEST_F(Print_Limits, the_elements_a_difference_compares_count_against_the_memory_limit) {
  const std::string limit = "[maxsize:2097152]";
  const std::string body = "nwr(-90,-180,90,180);out geom;";
  const Measured_Result plain = Print_Limits::run(limit + ";" + body);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const Measured_Result run =
      Print_Limits::run(limit + "[adiff:\"2020-08-03T08:00:00Z\"];" + body);
  expect_stopped_by(run, "run out of memory");
}

// A compare with a delta keeps the value of its expression for every
// element of the old side until the new side is evaluated. Values of 20 kB,
// each below the size at which a value is checked alone, for the 24,000
// elements of the history make about 480 MB, none of it counted: the
// request ended with status 0 at 15 times its limit.
TEST_F(Print_Limits, the_values_a_compare_keeps_count_against_the_memory_limit) {
  const std::string limit = "[maxsize:67108864]";
  const Measured_Result plain = Print_Limits::run(limit + ";nwr(-90,-180,90,180);out count;");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const Measured_Result run = Print_Limits::run(
      limit + "[diff:\"2021-01-01T00:00:00Z\"];nwr(-90,-180,90,180);compare(delta:\"" +
      std::string(20000, 'a') + "\"+id());out count;");
  expect_stopped_by(run, "run out of memory");
  // The allocator of the sanitizers rounds values of 20 kB up by a half.
  EXPECT_LE(run.peak_kilobytes, plain.peak_kilobytes + 65536 + 65536);
}

}  // namespace
