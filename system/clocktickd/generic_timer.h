#pragma once

#include <cstdint>

// The processor's generic timer, a free-running counter at 19.2 MHz that the
// modem shares. Reached through this interface so that tests can feed it.
class GenericTimer {
 public:
  virtual ~GenericTimer() = default;
  virtual uint64_t count() = 0;
};

// The real counter on 64-bit ARM; elsewhere a stand-in that ticks at the same
// rate, derived from the raw monotonic clock.
class SystemGenericTimer : public GenericTimer {
 public:
  uint64_t count() override;
};

constexpr uint64_t kGenericTimerHz = 19200000;

// Milliseconds of the 19.2 MHz counter, truncated.
constexpr uint64_t modem_uptime_millis(uint64_t count) { return count / (kGenericTimerHz / 1000); }
