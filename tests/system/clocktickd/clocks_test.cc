/*
 * Checks the clock daemon's pieces one at a time: turning a fed counter into modem milliseconds,
 * sampling four kernel clocks, laying out the Clocks message, and running the publishing loop.
 * FedTimer returns a fixed count, so each case chooses the uptime. Decoded reads a built
 * MessageBuilder back as an Event, so tests assert on what a subscriber would see. The loop tests
 * share the file-wide do_exit handler: a test sets it to stop a loop, and TearDown clears it so
 * the next loop is not already stopped.
 */
#include "system/clocktickd/clocks.h"

#include <pthread.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <capnp/any.h>
#include <capnp/serialize.h>

#include <csignal>
#include <ctime>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Returns the same count on every call, so a test fixes the modem uptime exactly instead of
// reading hardware.
class FedTimer : public GenericTimer {
 public:
  explicit FedTimer(uint64_t value) : value_(value) {}
  uint64_t count() override { return value_; }

 private:
  uint64_t value_;
};

// Combines a kernel clock reading into one nanosecond count, seconds times 10^9 plus the
// nanosecond part, the unit of the ClockSample fields compared against it.
uint64_t nanos(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

// The flat bytes of a built message, read back as an envelope.
struct Decoded {
  // The flat reader needs word-aligned memory, so the serialized bytes are copied into a heap
  // array of 8-byte words. The reader points into words, which must outlive it, so both are kept
  // as members.
  explicit Decoded(MessageBuilder& msg) {
    const auto bytes = msg.toBytes();
    words = kj::heapArray<capnp::word>(bytes.size() / sizeof(capnp::word));
    memcpy(words.begin(), bytes.begin(), bytes.size());
    reader = std::make_unique<capnp::FlatArrayMessageReader>(words.asPtr());
  }
  plexa::Event::Reader event() { return reader->getRoot<plexa::Event>(); }
  kj::Array<capnp::word> words;
  std::unique_ptr<capnp::FlatArrayMessageReader> reader;
};

struct CounterCase {
  uint64_t count;
  uint64_t millis;
};

class ModemUptimeTest : public ::testing::TestWithParam<CounterCase> {};

TEST_P(ModemUptimeTest, FedCounterGivesMilliseconds) {
  FedTimer timer(GetParam().count);
  MessageBuilder msg;
  build_clocks_message(msg, sample_clocks(timer));
  Decoded decoded(msg);
  ASSERT_TRUE(decoded.event().isClocks());
  EXPECT_EQ(decoded.event().getClocks().getModemUptimeMillis(), GetParam().millis);
}

// 19200 counts make one millisecond and the division truncates: 19199 gives 0 and 19200*5000-1
// gives 4999. The largest count gives max/19200, so the conversion must not overflow by
// multiplying first.
INSTANTIATE_TEST_SUITE_P(
    Counts, ModemUptimeTest,
    ::testing::Values(CounterCase{19200ULL * 5000, 5000}, CounterCase{19199, 0},
                      CounterCase{0, 0}, CounterCase{19200, 1},
                      CounterCase{19200ULL * 5000 - 1, 4999},
                      CounterCase{std::numeric_limits<uint64_t>::max(),
                                  std::numeric_limits<uint64_t>::max() / 19200}));

// Each clock is read before and after sampling, in the order of the sample's fields, so a field
// read from the wrong clock or swapped with another falls outside its own bracket.
TEST(ClockSample, EachClockLiesBetweenReadingsAroundIt) {
  const clockid_t ids[] = {CLOCK_BOOTTIME, CLOCK_MONOTONIC, CLOCK_MONOTONIC_RAW, CLOCK_REALTIME};
  uint64_t before[4], after[4];
  for (int i = 0; i < 4; i++) before[i] = nanos(ids[i]);
  FedTimer timer(0);
  const ClockSample s = sample_clocks(timer);
  for (int i = 0; i < 4; i++) after[i] = nanos(ids[i]);

  const uint64_t got[] = {s.boot_time_nanos, s.monotonic_nanos, s.monotonic_raw_nanos,
                          s.wall_time_nanos};
  for (int i = 0; i < 4; i++) {
    EXPECT_LE(before[i], got[i]) << "clock " << i;
    EXPECT_LE(got[i], after[i]) << "clock " << i;
  }
}

TEST(ClockMessage, LayoutAndStamp) {
  // The values are multiples of 11 in field order, so data word i must equal 11*(i+1), and a
  // swapped field shows up as a wrong word.
  const ClockSample s{11, 22, 33, 44, 55};
  MessageBuilder msg;
  const uint64_t before = nanos(CLOCK_BOOTTIME);
  build_clocks_message(msg, s);
  Decoded decoded(msg);
  auto event = decoded.event();
  // The stamp is on the boot-time clock and is taken during the build, so it can't be less than a
  // boot-time reading taken before it.
  EXPECT_GE(event.getLogMonoTime(), before);
  EXPECT_TRUE(event.getValid());
  ASSERT_TRUE(event.isClocks());

  // Five words in the order boot, monotonic, raw, wall, modem; no pointers.
  const capnp::AnyStruct::Reader any(event.getClocks());
  const auto data = any.getDataSection();
  // 40 bytes is five 8-byte words.
  ASSERT_EQ(data.size(), 40u);
  EXPECT_EQ(any.getPointerSection().size(), 0u);
  for (int i = 0; i < 5; i++) {
    uint64_t word = 0;
    memcpy(&word, data.begin() + 8 * i, 8);
    EXPECT_EQ(word, static_cast<uint64_t>(11 * (i + 1))) << "word " << i;
  }
}

// Two counts in a row must not go backwards. Except on aarch64, the counts converted to
// milliseconds must also lie between raw monotonic readings taken around them, divided down to
// milliseconds.
TEST(SystemTimer, TicksAtNineteenPointTwoMegahertz) {
  SystemGenericTimer timer;
  const uint64_t raw_before = nanos(CLOCK_MONOTONIC_RAW);
  const uint64_t first = timer.count();
  const uint64_t second = timer.count();
  const uint64_t raw_after = nanos(CLOCK_MONOTONIC_RAW);
  EXPECT_LE(first, second);
#if !defined(__aarch64__)
  // The stand-in follows the raw monotonic clock exactly.
  EXPECT_GE(modem_uptime_millis(first), raw_before / 1000000);
  EXPECT_LE(modem_uptime_millis(second), raw_after / 1000000);
#else
  (void)raw_before;
  (void)raw_after;
#endif
}

// One handler for this binary, as in the daemon.
ExitHandler do_exit;

class ClockLoopTest : public ::testing::Test {
 protected:
  // Loop tests end by setting do_exit, and clearing it here keeps the next test's loop from
  // stopping before its first tick.
  void TearDown() override { do_exit = false; }
};

TEST_F(ClockLoopTest, OneMessagePerExpiryUntilStopped) {
  // A boot-time timerfd that first fires after 10 ms (10,000,000 ns) and then every 10 ms, so
  // three ticks arrive in about 30 ms.
  const int fd = timerfd_create(CLOCK_BOOTTIME, 0);
  ASSERT_GE(fd, 0);
  itimerspec spec{};
  spec.it_interval.tv_nsec = 10000000;
  spec.it_value.tv_nsec = 10000000;
  ASSERT_EQ(timerfd_settime(fd, 0, &spec, nullptr), 0);

  // The fixed count 19200*5000 must appear as 5000 ms in every message.
  FedTimer timer(19200ULL * 5000);
  std::vector<uint64_t> boot_times;
  const int status = run_clock_loop(fd, timer, do_exit, [&](MessageBuilder& msg) {
    Decoded decoded(msg);
    auto clocks = decoded.event().getClocks();
    EXPECT_EQ(clocks.getModemUptimeMillis(), 5000u);
    EXPECT_GE(decoded.event().getLogMonoTime(), clocks.getBootTimeNanos());
    boot_times.push_back(clocks.getBootTimeNanos());
    // Setting do_exit from inside the callback after the third message must end the loop with
    // status 0 and no fourth call.
    if (boot_times.size() == 3) do_exit = true;
  });
  close(fd);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(boot_times.size(), 3u);
  EXPECT_LT(boot_times[0], boot_times[1]);
  EXPECT_LT(boot_times[1], boot_times[2]);
}

TEST_F(ClockLoopTest, UnreadableTimerEndsWithErrorStatusAndLogRecord) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);  // reads give end of file
  FedTimer timer(0);
  int sent = 0;
  ::testing::internal::CaptureStdout();
  // At end of file the loop returns 1 and logs how many bytes it read. With descriptor -1 the read
  // fails and the system error text is logged. In neither case is the send callback called.
  EXPECT_EQ(run_clock_loop(fds[0], timer, do_exit, [&](MessageBuilder&) { sent++; }), 1);
  close(fds[0]);
  EXPECT_EQ(run_clock_loop(-1, timer, do_exit, [&](MessageBuilder&) { sent++; }), 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(sent, 0);
  EXPECT_NE(out.find("failed to read the timer (0 bytes): end of file"), std::string::npos) << out;
  EXPECT_NE(out.find("Bad file descriptor"), std::string::npos) << out;
}

// The first expiry is 30 s away with no interval, so only the SIGINT sent 100 ms later can end the
// blocking read. The loop must return 0 without sending, and ExitHandler::signal must hold the
// signal received.
TEST_F(ClockLoopTest, TerminationSignalEndsABlockedWait) {
  const int fd = timerfd_create(CLOCK_BOOTTIME, 0);
  ASSERT_GE(fd, 0);
  itimerspec spec{};
  spec.it_value.tv_sec = 30;  // far away: only the signal can end the wait
  ASSERT_EQ(timerfd_settime(fd, 0, &spec, nullptr), 0);

  // pthread_kill targets this exact thread, the one blocked inside run_clock_loop, rather than any
  // thread of the process.
  const pthread_t waiter = pthread_self();
  std::thread killer([waiter] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(waiter, SIGINT);
  });
  FedTimer timer(0);
  int sent = 0;
  const int status = run_clock_loop(fd, timer, do_exit, [&](MessageBuilder&) { sent++; });
  killer.join();
  close(fd);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(ExitHandler::signal, SIGINT);
}

}  // namespace
