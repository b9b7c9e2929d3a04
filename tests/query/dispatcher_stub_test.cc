// Opening the database directly: the running-dispatcher guard, version
// files, and the area version of a rules run.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "query/dispatcher_stub.h"
#include "query/parsed_query.h"
#include "query/resource_manager.h"
#include "storage/settings.h"
#include "storage/dispatcher_client.h"
#include "../storage/dispatcher_standin.h"
#include "../storage/temp_dir.h"
#include "tests/query/recording_error_output.h"

namespace {

// Writes the text through a temporary stream that closes at the end of the statement, so the file
// is complete before the next line reads it. Empty text still creates the file, which is all the
// running-dispatcher test needs.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A backslash is dropped and the character after it kept, except that n and t become newline and
// tab. A lone trailing backslash is dropped, and two backslashes give one.
TEST(De_Escape, turns_escapes_into_their_characters) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024-01-01T00\\:00\\:00Z", "2024-01-01T00:00:00Z"},
      {"a\\nb\\tc", "a\nb\tc"},
      {"end\\", "end"},
      {"\\\\", "\\"}};
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(de_escape(text), expected) << text;
}

// The directory part is dropped and the name is cut at its first dot, not its last:
// "nodes_meta.bin.idx" gives "nodes_meta". A path that ends in a slash gives an empty name.
TEST(Basename, is_the_name_up_to_its_first_dot) {
  // Called with text objects: a character literal would pick the C library's
  // function of the same name.
  const std::pair<std::string, std::string> cases[] = {
      {"/db/nodes_meta.bin.idx", "nodes_meta"}, {"nodes.map", "nodes"}, {"/db/", ""}};
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(basename(path), expected) << path;
}

// Each test gets a fresh temporary directory, an error recorder and default settings that it
// passes to every stub it opens.
class Direct_Stub : public ::testing::Test {
 protected:
  std::string dir() const { return temp.dir(); }
  Temp_Dir temp;
  Recording_Error_Output errors;
  Parsed_Query settings;
};

// The file named after the base settings' shared name marks a running dispatcher. An empty file is
// enough for the constructor to throw Context_Error, so FAIL() is reached only if opening
// succeeds.
TEST_F(Direct_Stub, refuses_a_directory_with_a_running_dispatcher) {
  write_text(dir() + osm_base_settings().shared_name, "");
  try {
    Dispatcher_Stub stub(dir(), &errors, "", keep_attic, 0, 0, 0, settings);
    FAIL() << "opened a directory in use";
  } catch (const Context_Error& e) {
    EXPECT_EQ(e.message, "File " + dir() + "/tessel_v0.7.55_osm_base present, which indicates a "
                         "running dispatcher. Delete file if no dispatcher is running.");
  }
}

// Only the first line of a version file is read, and its escaped colons are unescaped. The second
// line here must not leak into the timestamp.
TEST_F(Direct_Stub, reads_the_data_version_without_escapes) {
  write_text(dir() + "osm_base_version", "2024-01-01T00\\:00\\:00Z\nsecond line\n");
  write_text(dir() + "area_version", "2023-05-05T00\\:00\\:00Z\n");
  Dispatcher_Stub stub(dir(), &errors, "", keep_attic, 1, 0, 0, settings);
  EXPECT_EQ(stub.get_timestamp(), "2024-01-01T00:00:00Z");
  EXPECT_EQ(stub.get_area_timestamp(), "2023-05-05T00:00:00Z");
}

// A version line goes into the frame of every answer: a damaged one is a
// failed file, not a malformed frame.
TEST_F(Direct_Stub, a_version_file_whose_first_line_is_no_timestamp_is_a_failed_file) {
  // Each case damages one file: markup after a valid date, a date only on the second line, a blank
  // first line, an empty file, a date with a space instead of T, or a trailing ampersand.
  const std::pair<const char*, const char*> cases[] = {
      {"osm_base_version", "2024-01-01T00\\:00\\:00Z\"/><x y=\"\n"},
      {"osm_base_version", "<damaged>\n2024-01-01T00:00:00Z\n"},
      {"osm_base_version", "\n"},
      {"osm_base_version", ""},
      {"osm_base_version", "2024-01-01 00:00:00\n"},
      {"area_version", "2023-05-05T00:00:00Z&\n"},
      {"area_version", "\n"}};
  for (const auto& [name, content] : cases) {
    // Each case gets its own directory and a valid base version first, so only the named file is
    // damaged. For base-version cases the second write replaces the first.
    Temp_Dir own;
    write_text(own.dir() + "osm_base_version", "2024-01-01T00:00:00Z\n");
    write_text(own.dir() + name, content);
    try {
      Dispatcher_Stub stub(own.dir(), &errors, "", keep_attic, 1, 0, 0, settings);
      // ADD_FAILURE rather than FAIL, so the remaining cases still run after an accepted one.
      ADD_FAILURE() << "accepted " << name << ": " << content;
    } catch (const File_Error& e) {
      EXPECT_EQ(e.filename, own.dir() + name);
      EXPECT_EQ(e.origin, "Dispatcher_Stub::version_file_holds_no_timestamp");
    }
  }
}

// A rules run on a copy, which has no data date, writes an empty area date.
TEST_F(Direct_Stub, without_a_data_date_an_empty_area_version_line_is_an_empty_date) {
  // The same blank area line that fails as a case above is accepted here, because no base version
  // file exists.
  write_text(dir() + "area_version", "\n");
  Dispatcher_Stub stub(dir(), &errors, "", keep_attic, 1, 0, 0, settings);
  EXPECT_EQ(stub.get_timestamp(), "");
  EXPECT_EQ(stub.get_area_timestamp(), "");
}

// Missing version files are not an error: both timestamps come back empty.
TEST_F(Direct_Stub, a_missing_version_file_gives_an_empty_timestamp) {
  Dispatcher_Stub stub(dir(), &errors, "", keep_attic, 1, 0, 0, settings);
  EXPECT_EQ(stub.get_timestamp(), "");
  EXPECT_EQ(stub.get_area_timestamp(), "");
}

// The "Max address space" line of /proc/self/limits in a child that opened
// the database with these limits: the limits cannot be raised again, so
// the test process itself must keep its own.
std::string address_space_line_after_opening(const std::string& dir, uint32_t time,
                                              uint64_t space) {
  // The child opens the database and sends its limits line back through this pipe. A marker text
  // on failure makes the comparison in the test fail visibly.
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string line = "no line";
    try {
      Parsed_Query settings;
      // The sixth and seventh arguments are the time and space limits; the child passes a null
      // error output.
      Dispatcher_Stub stub(dir, nullptr, "", keep_attic, 0, time, space, settings);
      std::ifstream limits("/proc/self/limits");
      for (std::string candidate; std::getline(limits, candidate);)
        if (candidate.rfind("Max address space", 0) == 0) line = candidate;
    } catch (...) {
      line = "failed to open";
    }
    // _exit skips the exit handlers and buffered output copied from the parent. The status records
    // only whether the whole line was written.
    const ssize_t written = write(fds[1], line.data(), line.size());
    _exit(written == static_cast<ssize_t>(line.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string line;
  char buffer[256];
  // Reads until end of file, which comes when the child exits. This works only because the parent
  // closed its own write end first.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) line.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return line;
}

// A memory limit near the top of its range must not double into the
// system's "unlimited": the largest finite limit is the backstop then.
TEST_F(Direct_Stub, a_huge_memory_limit_keeps_an_address_space_limit) {
  // The expected limits are only checked when the build sets an address-space limit and this
  // process still has no soft limit.
  rlimit current;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &current), 0);
  if (!address_space_limited || current.rlim_cur != RLIM_INFINITY)
    GTEST_SKIP() << "the address-space limit is not set in this build or environment";
  // The stub's limit is twice the memory limit plus 2^30: 536870912 gives 2·536870912 + 1073741824
  // = 2147483648. From 9223372036854775807 upward that sum passes 2^64 − 2, and 2^64 − 2 is kept
  // instead.
  const std::string largest = "18446744073709551614";
  const std::pair<uint64_t, std::string> cases[] = {
      {536870912ull, "2147483648"},
      {4611686018427387903ull, "9223372037928517630"},
      {9223372036854775807ull, largest},
      {9223372036854775808ull, largest},
      {18446744073709551615ull, largest}};
  for (const auto& [space, expected] : cases) {
    // Both columns are expected to show the same value, so the soft and hard limits are both set.
    // The search from column 17 skips the label and its padding.
    const std::string line = address_space_line_after_opening(dir(), 180, space);
    // The columns: soft limit, hard limit, unit.
    EXPECT_EQ(line.substr(line.find_first_not_of(' ', 17)),
              expected + std::string(21 - expected.size(), ' ') + expected +
                  std::string(21 - expected.size(), ' ') + "bytes     ")
        << space;
  }
}

// The stub writes the area version when it is destroyed normally: it copies the base version's
// first line in its escaped form.
TEST_F(Direct_Stub, a_rules_run_writes_the_area_version_only_when_it_succeeds) {
  write_text(dir() + "osm_base_version", "2024-01-01T00\\:00\\:00Z\n");
  {
    Dispatcher_Stub stub(dir(), &errors, "", keep_attic, 2, 0, 0, settings);
    EXPECT_EQ(stub.get_area_timestamp(), "2024-01-01T00:00:00Z");
  }
  EXPECT_EQ(read_text(dir() + "area_version"), "2024-01-01T00\\:00\\:00Z\n");

  write_text(dir() + "osm_base_version", "2025-02-02T00\\:00\\:00Z\n");
  // The exception is thrown while the stub is alive, so it is destroyed during unwinding. The area
  // file must keep the first date even though the base version has moved on.
  try {
    Dispatcher_Stub stub(dir(), &errors, "", keep_attic, 2, 0, 0, settings);
    throw std::runtime_error("request failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(read_text(dir() + "area_version"), "2024-01-01T00\\:00\\:00Z\n");
}

// A rules run through the dispatcher: the area write is committed and the
// area version replaced only when the run succeeds; a failed run gives the
// write right back and leaves the area version alone.
class Dispatcher_Rules_Run : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix = temp.file("prefix");
    data_dir = temp.file("data") + "/";
    area_dir = temp.file("areas") + "/";
    for (const std::string& dir : {prefix, data_dir, area_dir, temp.file("data_work"),
                                   temp.file("area_work")})
      mkdir(dir.c_str(), 0700);
    set_installation_prefix(prefix);
    write_text(data_dir + "osm_base_version", "2024-03-03T00\\:00\\:00Z\n");
    // "old" cannot be mistaken for a date, so any replacement of the area version shows.
    write_text(area_dir + "area_version", "old\n");
    data = std::make_unique<Dispatcher_Standin>(
        Standin_Paths{prefix, osm_base_settings().shared_name, data_dir, data_dir + "shadow"},
        "{}", temp.file("data_work"));
    areas = std::make_unique<Dispatcher_Standin>(
        Standin_Paths{prefix, area_settings().shared_name, area_dir, area_dir + "shadow"}, "{}",
        temp.file("area_work"));
  }

  // An empty directory makes the stub go through the dispatchers rather than open files itself.
  // With fail set, the stub is destroyed during unwinding from a thrown error.
  void open_and_end(bool fail) {
    try {
      Dispatcher_Stub stub("", &errors, "<osm-script/>", keep_attic, 2, 0, 0, settings);
      EXPECT_EQ(stub.get_timestamp(), "2024-03-03T00:00:00Z");
      if (fail)
        throw std::runtime_error("request failed");
    } catch (const std::runtime_error&) {
    }
  }

  Temp_Dir temp;
  std::string prefix, data_dir, area_dir;
  std::unique_ptr<Dispatcher_Standin> data, areas;
  Recording_Error_Output errors;
  Parsed_Query settings;
};

TEST_F(Dispatcher_Rules_Run, a_successful_run_commits_and_replaces_the_area_version) {
  open_and_end(false);
  const std::vector<std::string> area_commands = areas->transcript();
  ASSERT_EQ(area_commands.size(), 4u);
  EXPECT_EQ(area_commands[1], "101");
  EXPECT_EQ(area_commands[2], "103");
  EXPECT_EQ(read_text(area_dir + "area_version"), "2024-03-03T00\\:00\\:00Z\n");
  const std::vector<std::string> data_commands = data->transcript();
  ASSERT_EQ(data_commands.size(), 5u);
  EXPECT_EQ(data_commands[1], "201 0 0 0");
  EXPECT_EQ(data_commands[3], "203");
}

TEST_F(Dispatcher_Rules_Run, a_failed_run_rolls_back_and_keeps_the_area_version) {
  open_and_end(true);
  const std::vector<std::string> area_commands = areas->transcript();
  ASSERT_EQ(area_commands.size(), 4u);
  EXPECT_EQ(area_commands[1], "101");
  EXPECT_EQ(area_commands[2], "102");
  EXPECT_EQ(read_text(area_dir + "area_version"), "old\n");
  // A failed run leaves no shadow copy of the area version behind.
  std::ifstream shadow(area_dir + "area_version.shadow");
  EXPECT_FALSE(shadow.good());
}

}  // namespace
