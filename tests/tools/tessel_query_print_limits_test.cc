// Prints whose documents take many seconds to write, stopped by the time
// limit: the differences over a whole synthetic history, and a few derived
// elements whose geometry repeats every way of it. Without checks between
// their elements (a difference print had none, an ordinary print one per
// 256 elements) they wrote the whole document and only then reported the
// limit, or finished with status 0 long after it.
//
// Each request runs from a shell as a user would, its processor time
// bounded by `ulimit -t` against a hang. It must end with status 2 and the
// remark of the limit closing the document, stopped in the print soon after
// the limit in processor time (which load does not stretch), having
// written only part of its elements.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

// Nodes of the synthetic history; its ways and relations follow from them.
constexpr int history_nodes = 200000;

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
    return run_measured("/bin/sh",
                        {"-c", "ulimit -t 120; exec \"$0\" --db-dir=\"$1\" --concise",
                         TESSEL_QUERY_PROGRAM, db_dir()},
                        request);
  }

 private:
  static std::unique_ptr<Temp_Dir> dir_;
};
std::unique_ptr<Temp_Dir> Print_Limits::dir_;

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct Print_Case {
  const char* name;
  std::string request;
  int limit_seconds;
  // Printed once per element; the whole document holds at least `all` of them.
  std::string element_mark;
  size_t all;
};

class Long_Print : public Print_Limits, public ::testing::WithParamInterface<Print_Case> {};

TEST_P(Long_Print, stops_soon_after_the_limit_with_part_of_the_document) {
  const Print_Case& c = GetParam();
  const Measured_Result run = Print_Limits::run(c.request);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.err.rfind("runtime error: Query timed out in \"print\" at line 1 after ", 0), 0u)
      << run.err;
  // The engine counts whole seconds, so it stops a second or two after
  // the limit; one element of the longest text adds less than a second.
  EXPECT_LE(run.cpu_seconds, c.limit_seconds + 3.0);
  EXPECT_LT(occurrences(run.out, c.element_mark), c.all) << run.out.size() << " bytes";
  EXPECT_TRUE(ends_with(run.out, " </remark>\n\n</osm>\n"))
      << run.out.substr(run.out.size() < 300 ? 0 : run.out.size() - 300);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Long_Print,
    ::testing::Values(
        Print_Case{"augmented_difference",
                   "[timeout:1][adiff:\"2020-08-03T08:00:00Z\"];nwr(-90,-180,90,180);"
                   "out meta geom;",
                   1, "<action ", 100000},
        Print_Case{"difference",
                   "[timeout:1][diff:\"2020-08-03T08:00:00Z\"];nwr(-90,-180,90,180);"
                   "out meta geom;",
                   1, "<action ", 100000},
        Print_Case{"derived_elements_with_long_geometries",
                   "[timeout:1];way(-90,-180,90,180)->.w;node(id:1,2,3,4,5,6,7,8,9,10);"
                   "foreach->.n(make x ::geom=w.gcat(geom());(._;.acc;)->.acc;);"
                   ".acc out geom;",
                   1, "<x ", 10}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
