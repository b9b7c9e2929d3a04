/*
 * Paces a loop. The constructor sets the first deadline one interval ahead, each monitorTime call
 * measures how far off that deadline is and moves it, and keepTime sleeps out what remains.
 */
#include "common/ratekeeper.h"

#include <cerrno>
#include <ctime>

#include "common/exit_handler.h"
#include "common/swaglog.h"

namespace {

double boot_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Sleeps `ms` milliseconds, resuming after unrelated signals. A termination
// signal ends the sleep so that the loop can stop at once.
void sleep_ms(long ms) {
  timespec left{ms / 1000, (ms % 1000) * 1000000L};
  // nanosleep stores the time left in `left`, so an interrupted sleep resumes only for the rest.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    if (ExitHandler::signal != 0) break;
  }
}

}  // namespace

RateKeeper::RateKeeper(const std::string& name, float rate, float print_delay_threshold)
    : interval(1.0 / rate), name(name) {
  this->print_delay_threshold = print_delay_threshold > 0 ? print_delay_threshold : 0;
  last_monitor_time = boot_seconds();
  next_frame_time = last_monitor_time + interval;
}

bool RateKeeper::monitorTime() {
  ++frame_;
  last_monitor_time = boot_seconds();
  remaining_ = next_frame_time - last_monitor_time;

  const bool lagged = remaining_ < 0;
  if (lagged) {
    if (print_delay_threshold > 0 && remaining_ < -print_delay_threshold) {
      LOGW("%s lagging by %.2f ms", name.c_str(), -remaining_ * 1000);
    }
    // With rate 20 (interval 0.05 s) and a deadline of 10.00, a cycle at 10.08 is late, and the
    // next deadline becomes 10.13 rather than 10.05.
    next_frame_time = last_monitor_time + interval;
  } else {
    next_frame_time += interval;
  }
  return lagged;
}

bool RateKeeper::keepTime() {
  const bool lagged = monitorTime();
  if (remaining_ > 0 && ExitHandler::signal == 0) {
    // Truncation means that less than 1 ms left skips the sleep.
    const long ms = static_cast<long>(remaining_ * 1000);
    if (ms > 0) sleep_ms(ms);
  }
  return lagged;
}
