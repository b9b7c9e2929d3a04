#pragma once

#include <cstdint>
#include <functional>

#include "common/exit_handler.h"
#include "plexa/messaging/message_builder.h"
#include "system/clocktickd/generic_timer.h"

// The device's clocks, sampled together.
struct ClockSample {
  uint64_t boot_time_nanos = 0;
  uint64_t monotonic_nanos = 0;
  uint64_t monotonic_raw_nanos = 0;
  uint64_t wall_time_nanos = 0;
  uint64_t modem_uptime_millis = 0;
};

// Reads the boot-time, monotonic, raw monotonic and real-time clocks, then the
// counter, in that order.
ClockSample sample_clocks(GenericTimer& timer);

// Stamps the envelope and stores the sample as its `clocks` member.
void build_clocks_message(MessageBuilder& msg, const ClockSample& sample);

// Waits on `timer_fd` and hands one message per expiry to `send` until `stop`
// reads true. Returns the exit status: 0 when stopped, 1 when the timer could
// not be read (after an error log record).
int run_clock_loop(int timer_fd, GenericTimer& timer, const ExitHandler& stop,
                   const std::function<void(MessageBuilder&)>& send);
