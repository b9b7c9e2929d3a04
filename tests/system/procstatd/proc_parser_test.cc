/*
 * Tests procstatd's Parser against made-up and live /proc text: stat lines, per-CPU times,
 * meminfo, NUL-split command lines, numeric pid directories, and the per-pid cache of exe and
 * command line. Parameterized stat cases use lines from stat_line and compare either each parsed
 * field or the error log captured from standard output. Other tests read this process's own /proc
 * files, fork children, or fill a temporary directory. The cache is shared by every test in the
 * process, so the pruning test first clears what earlier tests left.
 */
#include "system/procstatd/proc_parser.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/util.h"

namespace {

// A stat line whose field i (from 3 on) holds i * 10 + 1, so a value read
// from the wrong position shows at once.
std::string stat_line(const std::string& name, size_t count = 52, const std::string& pid = "4242") {
  // Positions count from 0. The pid, the bracketed name and the state S fill positions 0 to 2, so
  // the default count gives 52 fields, the last one holding 511.
  std::string line = pid + " (" + name + ") S";
  for (size_t i = 3; i < count; i++) line += " " + std::to_string(i * 10 + 1);
  return line + "\n";
}

struct StatCase {
  const char* label;
  std::string line;
  const char* name;   // expected name; null when the line is refused
  const char* error;  // text of the error log line; null when none is written
};

class ProcStatTest : public ::testing::TestWithParam<StatCase> {};

TEST_P(ProcStatTest, ParsesAsExpected) {
  const StatCase& c = GetParam();
  ::testing::internal::CaptureStdout();
  const std::optional<ProcStat> p = Parser::procStat(c.line);
  // Flushes so that buffered output reaches the capture before it is read.
  fflush(stdout);
  const std::string log = ::testing::internal::GetCapturedStdout();

  if (c.error) {
    // The bracketed word names the step that failed, e.g. "stat" for a wrong field count or "stoi"
    // for the pid.
    EXPECT_NE(log.find(std::string("failed to parse procStat (") + c.error + ") :"),
              std::string::npos)
        << log;
  } else {
    // A null error means nothing may be logged, including for refused lines such as empty_text.
    EXPECT_EQ(log, "");
  }
  if (!c.name) {
    EXPECT_FALSE(p.has_value());
    return;
  }
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->name, c.name);
  // These values follow stat_line's numbering: ppid at position 3 holds 31, utime at 13 holds 131,
  // and processor at 38 holds 381.
  EXPECT_EQ(p->pid, 4242);
  EXPECT_EQ(p->state, 'S');
  EXPECT_EQ(p->ppid, 31);
  EXPECT_EQ(p->utime, 131u);
  EXPECT_EQ(p->stime, 141u);
  EXPECT_EQ(p->cutime, 151);
  EXPECT_EQ(p->cstime, 161);
  EXPECT_EQ(p->priority, 171);
  EXPECT_EQ(p->nice, 181);
  EXPECT_EQ(p->num_threads, 191);
  EXPECT_EQ(p->starttime, 211u);
  EXPECT_EQ(p->vms, 221u);
  EXPECT_EQ(p->rss, 231);
  EXPECT_EQ(p->processor, 381);
}

// Each instance is named after its label, so labels hold only letters, digits and underscores.
std::string label(const ::testing::TestParamInfo<StatCase>& info) { return info.param.label; }

// These names hold blanks, brackets, a tab or a newline. In closing_first, a ")" comes before the
// real one, so the name can only come back whole if it runs to the last ")" of the line.
INSTANTIATE_TEST_SUITE_P(
    Names, ProcStatTest,
    ::testing::Values(StatCase{"plain", stat_line("bash"), "bash", nullptr},
                      StatCase{"blanks_and_parens", stat_line("a (b) c"), "a (b) c", nullptr},
                      StatCase{"tab", stat_line("tab\there"), "tab\there", nullptr},
                      StatCase{"newline", stat_line("two\nlines"), "two\nlines", nullptr},
                      StatCase{"closing_first", stat_line(") S 1 2 ("), ") S 1 2 (", nullptr},
                      StatCase{"only_open", stat_line("(("), "((", nullptr},
                      StatCase{"empty", stat_line(""), "", nullptr},
                      StatCase{"kernel_thread", stat_line("kworker/0:1H-kblockd"),
                               "kworker/0:1H-kblockd", nullptr}),
    label);

// Lines with 51 or 53 fields, a bad pid, or no usable pair of brackets are refused. Only the field
// count and the number errors are expected to log.
INSTANTIATE_TEST_SUITE_P(
    Refused, ProcStatTest,
    ::testing::Values(StatCase{"short", stat_line("bash", 51), nullptr, "stat"},
                      StatCase{"long", stat_line("bash", 53), nullptr, "stat"},
                      StatCase{"blank_name_short", stat_line("a b", 51), nullptr, "stat"},
                      StatCase{"empty_text", "", nullptr, nullptr},
                      StatCase{"no_parens", "4242 bash S 1 2 3\n", nullptr, nullptr},
                      StatCase{"no_close", "4242 (bash S 1 2 3\n", nullptr, nullptr},
                      StatCase{"close_before_open", "4242 )bash( S 1 2 3\n", nullptr, nullptr},
                      StatCase{"bad_pid", stat_line("bash", 52, "x1"), nullptr, "stoi"},
                      StatCase{"pid_out_of_range", stat_line("bash", 52, "99999999999"), nullptr,
                               "stoi"}),
    label);

TEST(ProcStat, RealLineOfThisProcess) {
  const std::string text = util::read_file("/proc/self/stat");
  const std::optional<ProcStat> p = Parser::procStat(text);
  ASSERT_TRUE(p.has_value()) << text;
  EXPECT_EQ(p->pid, getpid());
  EXPECT_EQ(p->ppid, getppid());
  // A process reading its own stat file is running at that moment, so its state is R.
  EXPECT_EQ(p->state, 'R');
  EXPECT_GE(p->num_threads, 1);
  EXPECT_GT(p->vms, 0u);
  EXPECT_GT(p->rss, 0);
}

// The value 99999999999999999999 is above 2^63-1 (about 9.22e18), so the log is expected to name
// stoll. The text " 231 " occurs only at position 23.
TEST(ProcStat, NumbersOutOfTheirRangeAreRefused) {
  std::string line = stat_line("x");
  // rss (field 23) beyond signed 64 bits.
  line.replace(line.find(" 231 "), 5, " 99999999999999999999 ");
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(Parser::procStat(line).has_value());
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("(stoll)"), std::string::npos);
}

// The cpu total line is skipped, and cpu0 with four numbers is dropped. The intr line ends
// reading, so cpu3 after it is never reached, which leaves ids 1 and 12.
TEST(CpuTimes, SkipsTotalAndBadLinesStopsAtOtherLines) {
  std::istringstream stat(
      "cpu  100 0 50 1000 1 0 2 0 0 0\n"
      "cpu0 1 2 3 4\n"                         // four numbers: dropped
      "cpu1 11 12 13 14 15 16 17 18 19 20\n"   // extra numbers ignored
      "cpu12 21 22 23 24 25 26 27\n"
      "intr 5 6 7\n"
      "cpu3 31 32 33 34 35 36 37\n");
  const std::vector<CPUTime> times = Parser::cpuTimes(stat);
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[0].id, 1);
  EXPECT_EQ(times[0].utime, 11u);
  EXPECT_EQ(times[0].ntime, 12u);
  EXPECT_EQ(times[0].stime, 13u);
  EXPECT_EQ(times[0].itime, 14u);
  EXPECT_EQ(times[0].iowtime, 15u);
  EXPECT_EQ(times[0].irqtime, 16u);
  EXPECT_EQ(times[0].sirqtime, 17u);
  // The id comes from every digit after "cpu", so "cpu12" gives 12.
  EXPECT_EQ(times[1].id, 12);
  EXPECT_EQ(times[1].sirqtime, 27u);

  // A blank line also ends reading: only cpu0 is counted, not cpu1.
  std::istringstream blank_line("cpu 1 1 1 1 1 1 1\ncpu0 1 1 1 1 1 1 1\n\ncpu1 2 2 2 2 2 2 2\n");
  EXPECT_EQ(Parser::cpuTimes(blank_line).size(), 1u);
  std::istringstream empty("");
  EXPECT_TRUE(Parser::cpuTimes(empty).empty());
}

TEST(CpuTimes, RealFileHasOneRecordPerCpu) {
  std::ifstream stat("/proc/stat");
  const std::vector<CPUTime> times = Parser::cpuTimes(stat);
  EXPECT_EQ(times.size(), static_cast<size_t>(sysconf(_SC_NPROCESSORS_CONF)));
}

// Keys keep their trailing colon. A line whose value is not a number gives no entry.
TEST(MemInfo, KilobytesBecomeBytes) {
  std::istringstream meminfo(
      "MemTotal:       16314048 kB\n"
      "MemFree:          123 kB\n"
      "garbage line\n"
      "HugePages_Total:       0\n"
      "Cached: notanumber kB\n"
      "MemFree:          456 kB\n");
  const auto mem = Parser::memInfo(meminfo);
  // 16314048 kB × 1024 = 16705585152 bytes.
  EXPECT_EQ(mem.at("MemTotal:"), 16314048ull * 1024);
  EXPECT_EQ(mem.at("MemFree:"), 456u * 1024);  // the later line wins
  EXPECT_EQ(mem.at("HugePages_Total:"), 0u);
  EXPECT_EQ(mem.count("Cached:"), 0u);
  EXPECT_EQ(mem.count("garbage"), 0u);

  std::ifstream real("/proc/meminfo");
  for (const auto& kv : Parser::memInfo(real)) EXPECT_EQ(kv.second % 1024, 0u) << kv.first;
}

struct CmdlineCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> args;
};

class CmdlineTest : public ::testing::TestWithParam<CmdlineCase> {};

TEST_P(CmdlineTest, SplitsAtNul) {
  std::istringstream stream(GetParam().bytes);
  EXPECT_EQ(Parser::cmdline(stream), GetParam().args);
}

// Empty pieces between NULs are dropped. A text without a final NUL still yields its last
// argument.
INSTANTIATE_TEST_SUITE_P(
    Texts, CmdlineTest,
    ::testing::Values(
        CmdlineCase{"plain", std::string("sleep\0" "30\0", 9), {"sleep", "30"}},
        CmdlineCase{"empty_pieces", std::string("\0a\0\0b c\0\0", 9), {"a", "b c"}},
        CmdlineCase{"no_final_nul", "prog", {"prog"}},
        CmdlineCase{"empty", "", {}},
        CmdlineCase{"one_long_argument", std::string(10000, 'x'),
                    {std::string(Parser::kMaxCmdlineBytes, 'x')}},
        CmdlineCase{"many_arguments",
                    [] {
                      std::string s;
                      // Each argument takes 10 bytes with its NUL, 10000 bytes in all.
                      for (int i = 0; i < 1000; i++) s += std::string(9, 'a') + '\0';
                      return s;
                    }(),
                    [] {
                      // 455 whole arguments of 9 bytes, then 1 byte of the next.
                      std::vector<std::string> v(455, std::string(9, 'a'));
                      // 455 × 10 + 1 = 4551 bytes, the same cap as in one_long_argument.
                      v.push_back("a");
                      return v;
                    }()}),
    [](const ::testing::TestParamInfo<CmdlineCase>& info) { return std::string(info.param.label); });

class PidsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/procstatd_pids_XXXXXX";
    // mkdtemp fills in the XXXXXX, giving each test an empty directory of its own.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

TEST_F(PidsTest, OnlyNumericDirectories) {
  // Only "12" and "007" (read as 7) are expected. Letters, a hex prefix, a sign, a value beyond
  // int, and a trailing letter are all rejected.
  for (const char* d : {"12", "abc", "0x1", "007", "-5", "99999999999", "1a"}) {
    ASSERT_EQ(mkdir((dir_ + "/" + d).c_str(), 0755), 0);
  }
  // A plain file with a numeric name must not be counted.
  std::ofstream(dir_ + "/13") << "a file";
  std::vector<int> ids = Parser::pids(dir_);
  // Sorted, since directory order is unspecified.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int>{7, 12}));

  std::vector<int> real = Parser::pids();
  EXPECT_NE(std::find(real.begin(), real.end(), getpid()), real.end());
}

TEST(ProcPidsDeathTest, UnlistableDirectoryEndsTheProgram) {
  // A directory that cannot be listed must end the program with a failed assertion.
  EXPECT_DEATH(Parser::pids("/nonexistent/proc"), "Assertion");
}

std::string stat_name(pid_t pid) {
  // Gives "" when the stat file cannot be read or parsed, e.g. after the process ended.
  const auto p = Parser::procStat(util::read_file("/proc/" + std::to_string(pid) + "/stat"));
  return p ? p->name : "";
}

TEST(ProcExtraInfo, ReadAgainWhenThePidShowsANewName) {
  // The shell turns into sleep once it reads a line: the same pid, a new name.
  int go[2];
  // The child's standard input is this pipe, so the shell blocks in read until the parent writes.
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(go[0], 0);
    close(go[0]);
    close(go[1]);
    execl("/bin/sh", "sh", "-c", "read line; exec sleep 30", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(go[0]);
  // Waits up to about 5 s (1000 × 5 ms) until the forked child has become the shell.
  for (int i = 0; i < 1000 && stat_name(child) != "sh"; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const ProcCache& first = Parser::getProcExtraInfo(child, "sh");
  EXPECT_EQ(first.exe, util::readlink("/proc/" + std::to_string(child) + "/exe"));
  EXPECT_EQ(first.cmdline, (std::vector<std::string>{"sh", "-c", "read line; exec sleep 30"}));
  const std::string shell_exe = first.exe;

  // The written line lets read return, and the shell then execs sleep.
  ASSERT_EQ(write(go[1], "go\n", 3), 3);
  close(go[1]);

  // The kernel names the process before it has set up the new command line,
  // so wait for both.
  const std::string cmdline_path = "/proc/" + std::to_string(child) + "/cmdline";
  for (int i = 0; i < 1000 && (stat_name(child) != "sleep" || util::read_file(cmdline_path).empty());
       i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(stat_name(child), "sleep");
  // Same name: the cached entry stays as it was.
  EXPECT_EQ(Parser::getProcExtraInfo(child, "sh").exe, shell_exe);
  // A different name forces a fresh read of exe and cmdline.
  const ProcCache& second = Parser::getProcExtraInfo(child, "sleep");
  EXPECT_EQ(second.cmdline, (std::vector<std::string>{"sleep", "30"}));
  EXPECT_NE(second.exe, shell_exe);
  EXPECT_TRUE(util::ends_with(second.exe, "/sleep")) << second.exe;

  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST(ProcExtraInfo, KernelThreadHasNoExeOrCmdline) {
  const auto p = Parser::procStat(util::read_file("/proc/2/stat"));
  // Pid 2 is kthreadd with ppid 0 only where kernel threads are visible. Otherwise the test is
  // skipped.
  if (!p || p->ppid != 0 || p->name != "kthreadd") GTEST_SKIP() << "no kernel threads visible";
  const ProcCache& info = Parser::getProcExtraInfo(2, p->name);
  EXPECT_EQ(info.exe, "");
  EXPECT_TRUE(info.cmdline.empty());
}

TEST(ProcExtraInfo, PruningDropsEntriesOfGoneProcesses) {
  Parser::pruneProcCache({});
  EXPECT_TRUE(Parser::procCache().empty());
  Parser::getProcExtraInfo(getpid(), "self");
  Parser::getProcExtraInfo(1, stat_name(1));
  // A pid taken to be unused is expected to leave an entry with an empty exe, not no entry at all.
  Parser::getProcExtraInfo(987654, "gone");  // no such process: empty entry
  EXPECT_EQ(Parser::procCache().size(), 3u);
  EXPECT_EQ(Parser::procCache().at(987654).exe, "");

  // Pruning keeps only the listed pids.
  Parser::pruneProcCache({1, getpid()});
  EXPECT_EQ(Parser::procCache().size(), 2u);
  EXPECT_EQ(Parser::procCache().count(987654), 0u);
  Parser::pruneProcCache({});
  EXPECT_TRUE(Parser::procCache().empty());
}

}  // namespace
