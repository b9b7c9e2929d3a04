/*
 * Samples four kernel clocks and the generic timer into a ClockSample, turns a sample into a
 * message, and runs the loop that does both on each timer expiry. The loop blocks on a timer file
 * descriptor, then samples, builds and hands the message to a caller-supplied send. It returns
 * only when stop becomes true or a read of the timer fails.
 */
#include "system/clocktickd/clocks.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/swaglog.h"

namespace {

// Converts the clock to whole nanoseconds: 2 s and 5 ns give 2,000,000,005.
uint64_t nanos(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

ClockSample sample_clocks(GenericTimer& timer) {
  ClockSample s;
  s.boot_time_nanos = nanos(CLOCK_BOOTTIME);
  s.monotonic_nanos = nanos(CLOCK_MONOTONIC);
  s.monotonic_raw_nanos = nanos(CLOCK_MONOTONIC_RAW);
  s.wall_time_nanos = nanos(CLOCK_REALTIME);
  // The counter is converted at 19,200 ticks per millisecond: 38,400,000 ticks give 2,000 ms.
  s.modem_uptime_millis = modem_uptime_millis(timer.count());
  return s;
}

void build_clocks_message(MessageBuilder& msg, const ClockSample& sample) {
  auto clocks = msg.initEvent().initClocks();
  clocks.setBootTimeNanos(sample.boot_time_nanos);
  clocks.setMonotonicNanos(sample.monotonic_nanos);
  clocks.setMonotonicRawNanos(sample.monotonic_raw_nanos);
  clocks.setWallTimeNanos(sample.wall_time_nanos);
  clocks.setModemUptimeMillis(sample.modem_uptime_millis);
}

int run_clock_loop(int timer_fd, GenericTimer& timer, const ExitHandler& stop,
                   const std::function<void(MessageBuilder&)>& send) {
  while (!stop) {
    uint64_t expirations = 0;
    // A timerfd read yields an 8-byte count of expirations since the last read. The count is not
    // used, so several missed ticks still give a single message.
    const ssize_t n = read(timer_fd, &expirations, sizeof expirations);
    // An interrupted read is retried after stop is checked again.
    if (n < 0 && errno == EINTR) continue;
    // A negative result is an error, and 0 or a short count is treated as end of file.
    if (n != static_cast<ssize_t>(sizeof expirations)) {
      // Without its timer the daemon cannot keep its rhythm: stop and say so.
      LOGE("clocktickd: failed to read the timer (%zd bytes): %s", n,
           n < 0 ? std::strerror(errno) : "end of file");
      return 1;
    }
    const ClockSample sample = sample_clocks(timer);
    // A fresh builder per tick keeps one message from carrying fields from the previous one.
    MessageBuilder msg;
    build_clocks_message(msg, sample);
    send(msg);
  }
  return 0;
}
