/*
 * Tests the util helpers: file reading and writing, links, directory creation, path and text
 * helpers, date checks, environment lookups, formatting, random values and per-thread process
 * settings. File tests use the TempDir fixture, which gives each test its own directory from
 * mkdtemp and deletes it in TearDown. Other tests are plain or parameterized by tables of cases.
 * Where the result depends on the system, such as /proc contents, thread names, affinity or
 * limits, the test checks it with direct system calls.
 */
#include "common/util.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace {

// A fresh directory under /tmp, removed with its content afterwards.
class TempDir : public ::testing::Test {
 protected:
  // mkdtemp fills in the X's in place, so tmpl then holds the real name; if the ASSERT fails, the
  // test body does not run.
  void SetUp() override {
    char tmpl[] = "/tmp/common_util_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  // Runs even when the test fails. The single quotes keep the path one shell word.
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Binary mode stores bytes such as \0 and \xff unchanged. The temporary stream is closed at the
  // end of the statement, so the content is on disk before the next line reads it.
  void put(const std::string& name, const std::string& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
  }
  std::string dir_;
};

// The reference reader: plain read calls until 0 or an error, which works for /proc files whose
// stat size is 0.
std::string read_with_syscalls(const char* path) {
  std::string out;
  const int fd = open(path, O_RDONLY);
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

using ReadFileTest = TempDir;

TEST_F(ReadFileTest, ReturnsWholeContentOfRegularAndProcFiles) {
  // The explicit length of 6 keeps the embedded \0 in the string.
  const std::string binary("a\0b\nc\xff", 6);
  put("bin", binary);
  EXPECT_EQ(util::read_file(path("bin")), binary);

  // Files of /proc report size 0 but have content.
  const std::string cmdline = util::read_file("/proc/self/cmdline");
  EXPECT_FALSE(cmdline.empty());
  // The content must match what direct read calls give, byte for byte.
  EXPECT_EQ(cmdline, read_with_syscalls("/proc/self/cmdline"));
  EXPECT_NE(util::read_file("/proc/self/status").find("Name:"), std::string::npos);
}

// A missing file and an empty one both give "", so callers cannot tell them apart.
TEST_F(ReadFileTest, MissingOrEmptyFileGivesEmptyText) {
  put("empty", "");
  EXPECT_EQ(util::read_file(path("empty")), "");
  EXPECT_EQ(util::read_file(path("missing")), "");
}

// b is written before a, so the expectation on begin() shows the result is ordered by name, not by
// creation; the sub directory must be left out, giving a size of 2.
TEST_F(ReadFileTest, ReadFilesInDirSkipsDirectories) {
  put("b", "second");
  put("a", "first");
  ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
  const auto files = util::read_files_in_dir(dir_);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files.begin()->first, "a");
  EXPECT_EQ(files.at("a"), "first");
  EXPECT_EQ(files.at("b"), "second");
  EXPECT_TRUE(util::read_files_in_dir(path("missing")).empty());
}

using WriteFileTest = TempDir;

TEST_F(WriteFileTest, ReportsWhetherEveryByteWasWritten) {
  const std::string data = "hello\nworld";
  EXPECT_EQ(util::write_file(path("out").c_str(), data.data(), data.size(),
                             O_WRONLY | O_CREAT | O_TRUNC, 0644), 0);
  EXPECT_EQ(util::read_file(path("out")), data);

  // No such directory, and a descriptor that cannot be written.
  EXPECT_EQ(util::write_file(path("no/out").c_str(), data.data(), data.size(),
                             O_WRONLY | O_CREAT, 0644), -1);
  // open succeeds read-only but the write fails, giving -1. Without O_TRUNC the file keeps its
  // earlier content, as the next line checks.
  EXPECT_EQ(util::write_file(path("out").c_str(), data.data(), data.size(), O_RDONLY, 0), -1);
  EXPECT_EQ(util::read_file(path("out")), data);
}

TEST_F(WriteFileTest, SafeStreamWrappersWriteEverything) {
  FILE* f = util::safe_fopen(path("stream").c_str(), "w");
  ASSERT_NE(f, nullptr);
  const int values[] = {1, 2, 3, 4};
  // fwrite counts items, so the result is 4, not 4 * sizeof(int) bytes.
  EXPECT_EQ(util::safe_fwrite(values, sizeof(int), 4, f), 4u);
  EXPECT_EQ(util::safe_fflush(f), 0);
  fclose(f);
  // Flushed and closed, the file holds exactly the array's bytes.
  EXPECT_EQ(util::read_file(path("stream")).size(), sizeof values);
  EXPECT_EQ(util::safe_fopen(path("no/stream").c_str(), "r"), nullptr);
}

using LinkTest = TempDir;

// readlink gives the link's stored text ("target"), not a resolved absolute path; a regular file
// or a missing path gives "".
TEST_F(LinkTest, ReadlinkAndFileExists) {
  put("target", "x");
  ASSERT_EQ(symlink("target", path("link").c_str()), 0);
  EXPECT_EQ(util::readlink(path("link")), "target");
  EXPECT_EQ(util::readlink(path("target")), "");
  EXPECT_EQ(util::readlink(path("missing")), "");
  EXPECT_TRUE(util::file_exists(path("target")));
  EXPECT_TRUE(util::file_exists(dir_));
  EXPECT_FALSE(util::file_exists(path("missing")));
  // A dangling link does not count: stat follows it.
  ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
  EXPECT_FALSE(util::file_exists(path("dangling")));
}

using CreateDirectoriesTest = TempDir;

// Running inside the temporary directory makes the relative path land there; a trailing slash is
// accepted, repeating the call on existing levels still returns true, and doubled slashes are
// tolerated.
TEST_F(CreateDirectoriesTest, CreatesMissingLevels) {
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  EXPECT_TRUE(util::create_directories("a/b/c/", 0755));
  struct stat st {};
  ASSERT_EQ(stat(path("a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(util::create_directories("a/b/c/", 0755));
  EXPECT_TRUE(util::create_directories(path("x//y///"), 0755));
  EXPECT_TRUE(util::file_exists(path("x/y")));
  // Leaves the directory before TearDown deletes it, so later tests do not run in a removed
  // working directory.
  ASSERT_EQ(chdir("/"), 0);
}

// A regular file at the last level or at a middle level gives false, and so does an empty path.
TEST_F(CreateDirectoriesTest, RefusesFilesInTheWay) {
  put("file", "x");
  EXPECT_FALSE(util::create_directories(path("file"), 0755));
  EXPECT_FALSE(util::create_directories(path("file/sub"), 0755));
  EXPECT_FALSE(util::create_directories("", 0755));
}

struct DirNameCase {
  const char* path;
  const char* dir;
};

class DirNameTest : public ::testing::TestWithParam<DirNameCase> {};

// The result is the text before the last slash: "/name" gives "" (the root is not kept), and
// "a/b/" gives "a/b".
TEST_P(DirNameTest, TextBeforeLastSlash) {
  EXPECT_EQ(util::dir_name(GetParam().path), GetParam().dir);
}

INSTANTIATE_TEST_SUITE_P(Paths, DirNameTest,
                         ::testing::Values(DirNameCase{"name", ""}, DirNameCase{"/name", ""},
                                           DirNameCase{"a/b/c", "a/b"},
                                           DirNameCase{"/data/params/d", "/data/params"},
                                           DirNameCase{"a/b/", "a/b"}, DirNameCase{"", ""}));

struct AffixCase {
  const char* text;
  const char* affix;
  bool starts;
  bool ends;
};

class AffixTest : public ::testing::TestWithParam<AffixCase> {};

// An empty affix matches both ends of any text, including an empty one; an affix longer than the
// text matches neither.
TEST_P(AffixTest, StartsAndEndsWith) {
  const AffixCase& c = GetParam();
  EXPECT_EQ(util::starts_with(c.text, c.affix), c.starts);
  EXPECT_EQ(util::ends_with(c.text, c.affix), c.ends);
}

INSTANTIATE_TEST_SUITE_P(Texts, AffixTest,
                         ::testing::Values(AffixCase{"abcabc", "abc", true, true},
                                           AffixCase{"abcd", "ab", true, false},
                                           AffixCase{"abcd", "cd", false, true},
                                           AffixCase{"ab", "abc", false, false},
                                           AffixCase{"", "", true, true},
                                           AffixCase{"abc", "", true, true}));

struct TimeCase {
  int year;
  int month;  // 1 to 12
  bool valid;
};

class TimeValidTest : public ::testing::TestWithParam<TimeCase> {};

// tm_year counts from 1900 and tm_mon from 0, so June 2023 is tm_year 123 and tm_mon 5. The day is
// fixed at 15, and the table puts the boundary between May and June 2023.
TEST_P(TimeValidTest, JuneTwentyTwentyThreeOrLater) {
  struct tm t {};
  t.tm_year = GetParam().year - 1900;
  t.tm_mon = GetParam().month - 1;
  t.tm_mday = 15;
  EXPECT_EQ(util::time_valid(t), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Dates, TimeValidTest,
                         ::testing::Values(TimeCase{2023, 5, false}, TimeCase{2023, 6, true},
                                           TimeCase{2023, 12, true}, TimeCase{2024, 1, true},
                                           TimeCase{2022, 12, false}, TimeCase{1970, 1, false},
                                           TimeCase{2031, 3, true}));

TEST(UtilTime, GetTimeIsCurrentUtc) {
  const time_t now = time(nullptr);
  struct tm t = util::get_time();
  // timegm reads the fields as UTC, so a result within 2 s of time(nullptr) shows get_time fills
  // in UTC fields, not local time.
  const time_t back = timegm(&t);
  EXPECT_LE(std::labs(static_cast<long>(back - now)), 2);
}

// The overload follows the fallback's type. "42.5" read as an int gives 42, and a set but empty
// variable gives "" or 0, not the fallback.
TEST(UtilEnv, GetenvFormsFallBackOnlyWhenUnset) {
  setenv("COMMON_UTIL_TEST_SET", "42.5", 1);
  setenv("COMMON_UTIL_TEST_EMPTY", "", 1);
  unsetenv("COMMON_UTIL_TEST_UNSET");
  EXPECT_EQ(util::getenv("COMMON_UTIL_TEST_SET", std::string("d")), "42.5");
  EXPECT_EQ(util::getenv("COMMON_UTIL_TEST_SET", 7), 42);
  EXPECT_FLOAT_EQ(util::getenv("COMMON_UTIL_TEST_SET", 1.0f), 42.5f);
  EXPECT_EQ(util::getenv("COMMON_UTIL_TEST_EMPTY", std::string("d")), "");
  EXPECT_EQ(util::getenv("COMMON_UTIL_TEST_EMPTY", 7), 0);
  EXPECT_EQ(util::getenv("COMMON_UTIL_TEST_UNSET", std::string("d")), "d");
  EXPECT_EQ(util::getenv("COMMON_UTIL_TEST_UNSET", 7), 7);
  EXPECT_FLOAT_EQ(util::getenv("COMMON_UTIL_TEST_UNSET", 0.25f), 0.25f);
}

// Two lowercase digits per byte with leading zeros kept, so 0x00 gives "00" and 0x0f gives "0f";
// zero length gives "".
TEST(UtilText, HexdumpAndStringFormat) {
  const uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff, 0x5c};
  EXPECT_EQ(util::hexdump(bytes, sizeof bytes), "000fa0ff5c");
  EXPECT_EQ(util::hexdump(bytes, 0), "");

  EXPECT_EQ(util::string_format("%s-%d-%.2f", "ab", -3, 1.5), "ab--3-1.50");
  EXPECT_EQ(util::string_format("%s", ""), "");
  const std::string long_text(5000, 'q');
  // A result of 5002 characters must come back whole.
  EXPECT_EQ(util::string_format("<%s>", long_text.c_str()), "<" + long_text + ">");
}

// 2000 characters make it very likely that digits, lower case and upper case all appear. Two
// 32-character draws must differ.
TEST(UtilRandom, StringsUseDigitsAndLettersOnly) {
  EXPECT_EQ(util::random_string(0), "");
  const std::string s = util::random_string(2000);
  ASSERT_EQ(s.size(), 2000u);
  bool digit = false, lower = false, upper = false;
  for (const char ch : s) {
    ASSERT_TRUE(isdigit(static_cast<unsigned char>(ch)) || isalpha(static_cast<unsigned char>(ch)))
        << ch;
    digit |= isdigit(static_cast<unsigned char>(ch)) != 0;
    lower |= islower(static_cast<unsigned char>(ch)) != 0;
    upper |= isupper(static_cast<unsigned char>(ch)) != 0;
  }
  EXPECT_TRUE(digit && lower && upper);
  EXPECT_NE(util::random_string(32), util::random_string(32));
}

TEST(UtilRandom, IntsStayInsideBothEnds) {
  bool saw_min = false, saw_max = false;
  for (int i = 0; i < 400; i++) {
    // Both ends are included: four possible values, each expected within 400 draws.
    const int v = util::random_int(-2, 1);
    ASSERT_GE(v, -2);
    ASSERT_LE(v, 1);
    saw_min |= v == -2;
    saw_max |= v == 1;
  }
  EXPECT_TRUE(saw_min && saw_max);
  EXPECT_EQ(util::random_int(5, 5), 5);
}

// The output is collected in full even though the shell exits with status 3.
TEST(UtilProcess, CheckOutputCollectsEverything) {
  EXPECT_EQ(util::check_output("head -c 1000 /dev/zero | tr '\\0' x; exit 3"),
            std::string(1000, 'x'));
  EXPECT_EQ(util::check_output("true"), "");
}

TEST(UtilProcess, ThreadSettersActOnTheCallingThread) {
  // Runs in its own thread so the new name and affinity do not stick to the main test thread;
  // PR_GET_NAME reads the calling thread's name.
  std::thread([] {
    EXPECT_EQ(util::set_thread_name("util-test"), 0);
    char name[32] = {};
    prctl(PR_GET_NAME, reinterpret_cast<unsigned long>(name), 0, 0, 0);
    EXPECT_STREQ(name, "util-test");

    // Unlisted and out-of-range core numbers are skipped.
    EXPECT_EQ(util::set_core_affinity({0, -1, 5000}), 0);
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    // Exactly one core, core 0, must remain in the mask.
    EXPECT_EQ(CPU_COUNT(&set), 1);
    EXPECT_TRUE(CPU_ISSET(0, &set));
    // With no usable core in the list, the call fails with -1.
    EXPECT_EQ(util::set_core_affinity({-1, 5000}), -1);
  }).join();
}

TEST(UtilProcess, FileDescriptorLimitKeepsHardLimit) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  // The soft limit is lowered by one when it is above 64, so the call actually changes it; the
  // hard limit must stay as it was.
  const rlim_t wanted = before.rlim_cur > 64 ? before.rlim_cur - 1 : before.rlim_cur;
  EXPECT_EQ(util::set_file_descriptor_limit(wanted), 0);
  rlimit after{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, wanted);
  EXPECT_EQ(after.rlim_max, before.rlim_max);
  // Asking for more than a finite hard limit must fail.
  if (before.rlim_max != RLIM_INFINITY) {
    EXPECT_LT(util::set_file_descriptor_limit(before.rlim_max + 1), 0);
  }
  // Restores the original limits for the rest of the binary.
  setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace
