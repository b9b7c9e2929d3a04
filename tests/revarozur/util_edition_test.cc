/*
 * Tests the util helpers and a few process helpers: hex output, path name splitting, typed getenv
 * with fallbacks, core affinity, time validity, file reads and writes, symlinks, directory reads
 * and string_format. Tests that change process state, such as the environment, CPU affinity or
 * temporary files, restore or remove it at the end.
 */
#include "revarozur/common/util.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

namespace {

TEST(UtilEdition, HexOfBytesAndTexts) {
  const uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(util::tohex(bytes, sizeof(bytes)), "000fa0ff");
  EXPECT_EQ(util::tohex(bytes, 0), "");
  // hexdump prints each byte of the string as two lowercase digits, including the leading 0x01 and
  // the high byte 0x80.
  EXPECT_EQ(util::hexdump(std::string("\x01Z\x80", 3)), "015a80");
}

TEST(UtilEdition, BaseAndDirNames) {
  struct Case {
    const char* path;
    const char* base;
    const char* dir;
  };
  // A leading slash gives an empty dir name rather than "/". A trailing slash gives an empty base
  // name.
  const Case cases[] = {
      {"name", "name", ""},
      {"/name", "name", ""},
      {"a/b/c", "c", "a/b"},
      {"a/b/", "", "a/b"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(util::base_name(c.path), c.base);
    EXPECT_EQ(util::dir_name(c.path), c.dir);
  }
}

TEST(UtilEdition, GetenvFormsFallBackOnlyWhenUnset) {
  unsetenv("REVAROZUR_TEST_VAR");
  EXPECT_EQ(util::getenv("REVAROZUR_TEST_VAR", "fallback"), "fallback");
  EXPECT_EQ(util::getenv("REVAROZUR_TEST_VAR", 7), 7);
  EXPECT_FLOAT_EQ(util::getenv("REVAROZUR_TEST_VAR", 1.5f), 1.5f);

  setenv("REVAROZUR_TEST_VAR", "0.5", 1);
  EXPECT_EQ(util::getenv("REVAROZUR_TEST_VAR", "fallback"), "0.5");
  // The int form reads "0.5" as 0. The fallback 7 is used only when the variable is unset.
  EXPECT_EQ(util::getenv("REVAROZUR_TEST_VAR", 7), 0);
  EXPECT_FLOAT_EQ(util::getenv("REVAROZUR_TEST_VAR", 1.5f), 0.5f);

  setenv("REVAROZUR_TEST_VAR", "", 1);
  // A value that is set but empty is returned as is, not replaced by the fallback.
  EXPECT_EQ(util::getenv("REVAROZUR_TEST_VAR", "fallback"), "");
  unsetenv("REVAROZUR_TEST_VAR");
}

TEST(UtilEdition, CoreAffinityBindsOneCoreOrNone) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
  // A return of 0 means success, and the mask then holds core 0 alone.
  EXPECT_EQ(set_core_affinity(0), 0);
  cpu_set_t now;
  ASSERT_EQ(sched_getaffinity(0, sizeof(now), &now), 0);
  EXPECT_EQ(CPU_COUNT(&now), 1);
  EXPECT_TRUE(CPU_ISSET(0, &now));
  // An empty set is refused by the kernel; nothing past the set is touched.
  EXPECT_EQ(set_core_affinity(4096), -1);
  EXPECT_EQ(set_core_affinity(-1), -1);
  // Restores the saved mask so later tests can run on all their cores again.
  sched_setaffinity(0, sizeof(before), &before);
}

TEST(UtilEdition, TimeValidFromJune2023) {
  struct Case {
    int year;
    int month;
    bool valid;
  };
  // June 2023 is the first valid month, so May 2023 and December 2022 are rejected.
  const Case cases[] = {{2023, 5, false}, {2023, 6, true}, {2024, 1, true}, {2022, 12, false}};
  for (const Case& c : cases) {
    // Every other tm field stays zero; only the year and month vary.
    struct tm t {};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    EXPECT_EQ(util::time_valid(t), c.valid) << c.year << "-" << c.month;
  }
}

TEST(UtilEdition, ReadFileOfProcAndMissingFile) {
  // A /proc file reports a size of zero, yet its text must still be read.
  const std::string status = util::read_file("/proc/self/status");
  EXPECT_NE(status.find("Name:"), std::string::npos);
  // A missing file gives an empty string rather than an error.
  EXPECT_EQ(util::read_file("/nonexistent/file"), "");
}

TEST(UtilEdition, FileHelpers) {
  std::string dir = "/tmp/util_edition_XXXXXX";
  ASSERT_NE(mkdtemp(&dir[0]), nullptr);
  const std::string file = dir + "/value";
  EXPECT_EQ(util::write_file(file.c_str(), "abc", 3, O_WRONLY | O_CREAT | O_TRUNC, 0644), 0);
  EXPECT_EQ(util::read_file(file), "abc");
  EXPECT_TRUE(util::file_exists(file));
  // Writing into a missing directory returns -1 and does not create the directory.
  EXPECT_EQ(util::write_file((dir + "/missing/x").c_str(), "abc", 3, O_WRONLY | O_CREAT, 0644), -1);
  EXPECT_FALSE(util::file_exists(dir + "/missing"));

  ASSERT_EQ(symlink("value", (dir + "/link").c_str()), 0);
  EXPECT_EQ(util::readlink(dir + "/link"), "value");
  // readlink on a regular file gives an empty string.
  EXPECT_EQ(util::readlink(file), "");
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);

  const std::map<std::string, std::string> expected = {{"link", "abc"}, {"value", "abc"}};
  // The link is followed and read as its target's content. The subdirectory is left out.
  EXPECT_EQ(util::read_files_in_dir(dir), expected);
  EXPECT_TRUE(util::read_files_in_dir(dir + "/missing").empty());

  for (const char* name : {"/link", "/value", "/sub"}) ::remove((dir + name).c_str());
  rmdir(dir.c_str());
}

TEST(UtilEdition, StringFormatKeepsExactLength) {
  EXPECT_EQ(util::string_format("errno=%d", 13), "errno=13");
  // A 300-character result comes back at exactly its full length.
  EXPECT_EQ(util::string_format("%s", std::string(300, 'x').c_str()).size(), 300u);
}

}  // namespace
