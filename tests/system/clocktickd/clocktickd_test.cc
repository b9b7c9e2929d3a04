// clocktickd as a running program: what it publishes and how it stops.
#include <capnp/any.h>
#include <capnp/serialize.h>

#include <csignal>
#include <ctime>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plexa/messaging/event.capnp.h"
#include "tests/system/daemon_harness.h"
#include "tests/system/prefix_refusal.h"

namespace {

uint64_t nanos(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

const clockid_t clock_ids[] = {CLOCK_BOOTTIME, CLOCK_MONOTONIC, CLOCK_MONOTONIC_RAW,
                               CLOCK_REALTIME};

struct Received {
  uint64_t log_mono_time;
  uint64_t words[5];  // the Clocks data section, in offset order
  uint64_t now[4];    // boot, monotonic, raw, real-time read on arrival
};

Received decode(const std::string& bytes) {
  Received r{};
  for (int i = 0; i < 4; i++) r.now[i] = nanos(clock_ids[i]);
  auto words = kj::heapArray<capnp::word>(bytes.size() / sizeof(capnp::word));
  memcpy(words.begin(), bytes.data(), words.size() * sizeof(capnp::word));
  capnp::FlatArrayMessageReader reader(words.asPtr());
  auto event = reader.getRoot<plexa::Event>();
  EXPECT_TRUE(event.isClocks());
  r.log_mono_time = event.getLogMonoTime();
  const auto data = capnp::AnyStruct::Reader(event.getClocks()).getDataSection();
  EXPECT_EQ(data.size(), 40u);
  memcpy(r.words, data.begin(), std::min<size_t>(data.size(), sizeof r.words));
  return r;
}

TEST(Clocktickd, PublishesClocksOnceASecond) {
  daemon_harness::ShmPrefix prefix("clocktickd_test");
  daemon_harness::Subscriber sub("clocks");
  ASSERT_TRUE(sub.ok());
  uint64_t started[4];
  for (int i = 0; i < 4; i++) started[i] = nanos(clock_ids[i]);
  daemon_harness::Daemon daemon(CLOCKTICKD_PATH);

  std::vector<Received> got;
  for (int i = 0; i < 3; i++) {
    const auto bytes = sub.receive(8000);
    ASSERT_TRUE(bytes.has_value()) << "no clocks message " << i;
    got.push_back(decode(*bytes));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  daemon.signal(SIGTERM);
  const auto status = daemon.wait_exit(std::chrono::milliseconds(1500));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

  for (const Received& r : got) {
    // Words 0 to 3 are the boot-time, monotonic, raw monotonic and real-time
    // clocks: each read after the daemon started, and before it arrived
    // (however long a loaded machine took to deliver it).
    for (int i = 0; i < 4; i++) {
      EXPECT_LE(started[i], r.words[i]) << "word " << i;
      EXPECT_LE(r.words[i], r.now[i]) << "word " << i;
    }
    // The message is stamped right after its clocks are read, in the same
    // step of the daemon: they are its own tick's, not an earlier one's.
    EXPECT_GE(r.log_mono_time, r.words[0]);
    EXPECT_LT(r.log_mono_time - r.words[0], 500000000u);
    // Word 4: the counter in milliseconds; the stand-in follows the raw clock.
#if !defined(__aarch64__)
    EXPECT_LE(started[2] / 1000000, r.words[4]);
    EXPECT_LE(r.words[4], r.now[2] / 1000000);
#endif
  }
  for (size_t i = 1; i < got.size(); i++) {
    const double spacing = static_cast<double>(got[i].words[0] - got[i - 1].words[0]);
    EXPECT_NEAR(spacing, 1e9, 2.5e8) << "messages " << i - 1 << " and " << i;
  }
}

class ClocktickdStopTest : public ::testing::TestWithParam<int> {};

TEST_P(ClocktickdStopTest, EndsWithStatusZero) {
  daemon_harness::ShmPrefix prefix("clocktickd_stop");
  daemon_harness::Subscriber sub("clocks");
  ASSERT_TRUE(sub.ok());
  daemon_harness::Daemon daemon(CLOCKTICKD_PATH);
  ASSERT_TRUE(sub.receive(8000).has_value());
  // Let it reach its wait for the next tick: that is where a signal lands in
  // practice (a signal just before the wait is seen only after the next tick).
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  daemon.signal(GetParam());
  const auto status = daemon.wait_exit(std::chrono::milliseconds(1500));
  ASSERT_TRUE(status.has_value()) << "still running after the signal";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

INSTANTIATE_TEST_SUITE_P(Signals, ClocktickdStopTest, ::testing::Values(SIGINT, SIGTERM, SIGPWR));

TEST(Clocktickd, RefusedQueuePrefixesStopItWithOneLine) {
  prefix_refusal::expect_refusals(CLOCKTICKD_PATH, "clocktickd");
}

}  // namespace
