// procstatd as a running program: one published procLog checked against the
// machine by an outside decoder and ps, and how the program stops.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <thread>

#include <capnp/serialize.h>
#include <gtest/gtest.h>

#include "plexa/messaging/event.capnp.h"
#include "tests/system/daemon_harness.h"
#include "tests/system/prefix_refusal.h"

namespace {

// A child that renames itself and stops, so its fields stay still.
class StoppedProcess {
 public:
  // The child names itself with PR_SET_NAME and stops itself. WUNTRACED returns once it is
  // stopped, so its stat fields stay still while the daemon reads them.
  explicit StoppedProcess(const char* name) {
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_NAME, reinterpret_cast<unsigned long>(name), 0, 0, 0);
      raise(SIGSTOP);
      _exit(0);
    }
    int status = 0;
    waitpid(pid_, &status, WUNTRACED);
  }
  ~StoppedProcess() {
    // SIGKILL also ends a stopped process, and the waitpid reaps it.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  StoppedProcess(const StoppedProcess&) = delete;
  StoppedProcess& operator=(const StoppedProcess&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

// Output and wait status of a shell command. The publisher's wake-up signals
// reach this process as a subscriber, so reads are retried after them.
std::string run(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fileno(pipe), buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  *status = pclose(pipe);
  return out;
}

uint64_t log_mono_time(const std::string& bytes) {
  auto words = kj::heapArray<capnp::word>(bytes.size() / sizeof(capnp::word));
  // Only whole 8-byte words are copied, so any trailing bytes are dropped.
  memcpy(words.begin(), bytes.data(), words.size() * sizeof(capnp::word));
  capnp::FlatArrayMessageReader reader(words.asPtr());
  return reader.getRoot<plexa::Event>().getLogMonoTime();
}

TEST(Procstatd, PublishedProcLogMatchesProcAndPs) {
  // The blanks and brackets in this name test name parsing in the published log. The check script
  // gets its pid.
  StoppedProcess fixture("a (b) c");
  daemon_harness::ShmPrefix prefix("procstatd_test");
  daemon_harness::Subscriber sub("procLog");
  ASSERT_TRUE(sub.ok());
  daemon_harness::Daemon daemon(PROCSTATD_PATH);

  const auto bytes = sub.receive(10000);
  ASSERT_TRUE(bytes.has_value()) << "no procLog message";
  const std::string path = "/tmp/procstatd_test_" + std::to_string(getpid()) + ".bin";
  std::ofstream(path, std::ios::binary) << *bytes;

  int status = 0;
  const std::string report =
      run(std::string(TESSEL_SYSTEM_PYTHON) + " " + CHECK_PROCLOG_PATH + " " + path + " " +
              PLEXA_SCHEMA_PATH + " " + std::to_string(fixture.pid()) + " 2>&1",
          &status);
  std::remove(path.c_str());
  EXPECT_EQ(status, 0) << report;

  // The next message comes one two-second cycle later.
  const auto next = sub.receive(6000);
  ASSERT_TRUE(next.has_value()) << "no second procLog message";
  // logMonoTime is compared in nanoseconds: 2e9 ± 4e8 accepts 1.6 s to 2.4 s.
  const double spacing = static_cast<double>(log_mono_time(*next) - log_mono_time(*bytes));
  EXPECT_NEAR(spacing, 2e9, 4e8);

  daemon.signal(SIGTERM);
  const auto exit = daemon.wait_exit(std::chrono::milliseconds(1500));
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(WIFEXITED(*exit) && WEXITSTATUS(*exit) == 0) << *exit;
}

class ProcstatdStopTest : public ::testing::TestWithParam<int> {};

TEST_P(ProcstatdStopTest, EndsWithStatusZeroDuringItsSleep) {
  daemon_harness::ShmPrefix prefix("procstatd_stop");
  daemon_harness::Subscriber sub("procLog");
  ASSERT_TRUE(sub.ok());
  daemon_harness::Daemon daemon(PROCSTATD_PATH);
  ASSERT_TRUE(sub.receive(10000).has_value());
  // 200 ms after a message, the daemon is between cycles. Since the 1.5 s wait is shorter than the
  // two-second cycle, the signal must cut its sleep short.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // asleep until the next cycle

  daemon.signal(GetParam());
  const auto status = daemon.wait_exit(std::chrono::milliseconds(1500));
  ASSERT_TRUE(status.has_value()) << "still running after the signal";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// Each of SIGINT, SIGTERM and SIGPWR must end it with status 0.
INSTANTIATE_TEST_SUITE_P(Signals, ProcstatdStopTest, ::testing::Values(SIGINT, SIGTERM, SIGPWR));

TEST(Procstatd, RefusedQueuePrefixesStopItWithOneLine) {
  prefix_refusal::expect_refusals(PROCSTATD_PATH, "procstatd");
}

}  // namespace
