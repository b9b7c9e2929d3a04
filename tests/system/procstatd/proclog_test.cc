/*
 * Tests building and sending the procLog message. send_bounded must pass the serialized bytes to
 * its callback only when they fit kMaxProcLogBytes, and log otherwise. buildProcLogMessage must
 * fill process, CPU and memory fields from /proc and keep Parser's cache in step with the live
 * processes. The BuiltProcLog fixture copies one sent message into a word array and reads it back,
 * so the checks see the bytes that would go out.
 */
#include "system/procstatd/proclog.h"

#include <sys/wait.h>
#include <unistd.h>

#include <capnp/serialize.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "system/procstatd/proc_parser.h"

namespace {

struct SizeCase {
  const char* label;
  size_t processes;
  size_t cmdline_bytes;  // of each process
  bool sent;
};

class SendBoundedTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SendBoundedTest, OversizedMessagesAreReportedNotSent) {
  MessageBuilder msg;
  auto procs = msg.initEvent().initProcLog().initProcs(static_cast<unsigned>(GetParam().processes));
  const std::string arg(GetParam().cmdline_bytes, 'x');
  for (auto p : procs) p.initCmdline(1).set(0, arg);

  size_t handed = 0;
  ::testing::internal::CaptureStdout();
  // Even the empty message hands over a nonzero size, so handed also shows whether the callback
  // ran.
  const bool sent = send_bounded(msg, [&](capnp::byte*, size_t size) { handed = size; });
  const std::string log = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(sent, GetParam().sent);
  EXPECT_EQ(handed != 0, GetParam().sent);
  if (GetParam().sent) {
    EXPECT_LE(handed, kMaxProcLogBytes);
    EXPECT_EQ(log, "");
  } else {
    EXPECT_NE(log.find("exceeds 3495240, not sent"), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SendBoundedTest,
    ::testing::Values(SizeCase{"empty", 0, 0, true},
                      // Many processes at the full command-line cap.
                      SizeCase{"capped_300", 300, Parser::kMaxCmdlineBytes, true},
                      SizeCase{"capped_1000", 1000, Parser::kMaxCmdlineBytes, false},
                      SizeCase{"one_huge", 1, 4 << 20, false}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.label); });

// The message read back from the bytes that would be sent.
class BuiltProcLog : public ::testing::Test {
 protected:
  void SetUp() override {
    MessageBuilder msg;
    buildProcLogMessage(msg);
    ASSERT_TRUE(send_bounded(msg, [&](capnp::byte* data, size_t size) {
      // The bytes are copied into capnp words, which the flat-array reader reads. Size divided by
      // the 8-byte word gives the count.
      words_ = kj::heapArray<capnp::word>(size / sizeof(capnp::word));
      memcpy(words_.begin(), data, size);
    }));
    reader_ = std::make_unique<capnp::FlatArrayMessageReader>(words_.asPtr());
  }
  plexa::ProcLog::Reader log() { return reader_->getRoot<plexa::Event>().getProcLog(); }

  kj::Array<capnp::word> words_;
  std::unique_ptr<capnp::FlatArrayMessageReader> reader_;
};

TEST_F(BuiltProcLog, HoldsThisProcessWithItsCommandLine) {
  ASSERT_EQ(reader_->getRoot<plexa::Event>().which(), plexa::Event::PROC_LOG);
  bool found = false;
  for (auto p : log().getProcs()) {
    if (p.getPid() != getpid()) continue;
    found = true;
    EXPECT_EQ(p.getPpid(), getppid());
    EXPECT_EQ(p.getState(), 'R');
    // rss is expected as whole pages in bytes.
    EXPECT_EQ(p.getMemRss() % page_size, 0u);
    ASSERT_GT(p.getCmdline().size(), 0u);
    EXPECT_NE(std::string(p.getCmdline()[0].cStr()).find("procstatd_proclog_test"),
              std::string::npos);
    EXPECT_NE(std::string(p.getExe().cStr()).find("procstatd_proclog_test"), std::string::npos);
  }
  EXPECT_TRUE(found);
  // Every published process is cached, and little else: entries of ended
  // processes are dropped (a few may end between listing and reading).
  for (auto p : log().getProcs()) EXPECT_EQ(Parser::procCache().count(p.getPid()), 1u);
  // Allows 5 extra entries for processes that end between listing and reading.
  EXPECT_LE(Parser::procCache().size(), log().getProcs().size() + 5);
}

TEST(ProcCacheChurn, EndedProcessesLeaveTheCache) {
  std::vector<pid_t> children;
  // Twenty sleeping children give the cache pids that will then end.
  for (int i = 0; i < 20; i++) {
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
      _exit(127);
    }
    children.push_back(pid);
  }
  const auto build = [] {
    MessageBuilder msg;
    buildProcLogMessage(msg);
  };
  build();
  for (const pid_t pid : children) EXPECT_EQ(Parser::procCache().count(pid), 1u);

  for (const pid_t pid : children) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // After the children are killed and reaped, a second build must drop their entries.
  build();
  for (const pid_t pid : children) EXPECT_EQ(Parser::procCache().count(pid), 0u) << pid;
}

TEST_F(BuiltProcLog, CpuAndMemoryFromProc) {
  EXPECT_EQ(log().getCpuTimes().size(), static_cast<unsigned>(sysconf(_SC_NPROCESSORS_CONF)));
  for (unsigned i = 0; i < log().getCpuTimes().size(); i++) {
    // CPU numbers must run from 0 upward in order.
    EXPECT_EQ(log().getCpuTimes()[i].getCpuNum(), static_cast<int64_t>(i));
  }
  std::ifstream meminfo("/proc/meminfo");
  EXPECT_EQ(log().getMem().getTotal(), Parser::memInfo(meminfo).at("MemTotal:"));
}

}  // namespace
