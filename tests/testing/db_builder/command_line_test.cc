// The builder programs as the demo and the benchmarks run them: exit
// status and what they print.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/storage/temp_dir.h"

namespace {

// kTools ends in a slash, so each case's arguments begin with a bare program name; the chained
// case in the cases below prefixes kTools again before its second command.
const std::string kTools = std::string(TESSEL_BINARY_DIR) + "/testing/db_builder/";
const std::string kSample = std::string(DB_BUILDER_TEST_DIR) + "/../../../samples/town.osh";

struct Run_Result {
  int status;
  std::string output;
};

// Runs the command through the shell and collects everything it prints; appending 2>&1 routes
// stderr into the output so the "error: " and "usage: " messages can be matched.
Run_Result run(const std::string& command) {
  Run_Result result{-1, ""};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  // If popen fails, the result keeps status -1 and empty output, which no case expects.
  if (!pipe) return result;
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int status = pclose(pipe);
  // This is the shell's exit status, so for an && chain it is the status of the last command the
  // shell ran; a shell killed by a signal yields -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

struct Command_Case {
  const char* name;
  std::string arguments;  // "{dir}" stands for a fresh directory
  int status;
  const char* printed;
};

class Builder_Programs : public ::testing::TestWithParam<Command_Case> {};

TEST_P(Builder_Programs, ExitAndPrint) {
  Temp_Dir dir;
  std::string arguments = GetParam().arguments;
  // Every occurrence gets the same path, so both builds in the chained case target one directory;
  // the search restarts from the start after each replacement.
  for (size_t at = arguments.find("{dir}"); at != std::string::npos; at = arguments.find("{dir}"))
    arguments.replace(at, 5, dir.file("db"));
  const Run_Result result = run(kTools + arguments);
  EXPECT_EQ(result.status, GetParam().status) << result.output;
  // The expected text only has to appear somewhere in the combined output, and the output is
  // printed on failure.
  EXPECT_NE(result.output.find(GetParam().printed), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Builder_Programs,
    ::testing::Values(
        Command_Case{"SampleBuildsAndShowsItsFiles", "tessel_db_builder " + kSample + " {dir}", 0,
                     "nodes_attic_undeleted"},
        Command_Case{"ExistingDatabaseIsLeftAlone",
                     "tessel_db_builder " + kSample + " {dir} && " + kTools + "tessel_db_builder " +
                         kSample + " {dir}",
                     1, "already holds a database"},
        Command_Case{"MissingInputFails", "tessel_db_builder /nonexistent.osm {dir}", 1, "error: "},
        Command_Case{"BuilderWithoutArgumentsShowsUsage", "tessel_db_builder", 2, "usage: "},
        Command_Case{"GeneratorBuildsAndReportsItsRate",
                     "tessel_synthetic_data --nodes=2000 --seed=9 --history --db-dir={dir}", 0,
                     "nodes per second"},
        Command_Case{"GeneratorRejectsABadCount", "tessel_synthetic_data --nodes=lots --db-dir={dir}",
                     2, "usage: "},
        Command_Case{"GeneratorNeedsOneTarget", "tessel_synthetic_data --nodes=10", 2, "usage: "}),
    [](const ::testing::TestParamInfo<Command_Case>& info) { return std::string(info.param.name); });

}  // namespace
