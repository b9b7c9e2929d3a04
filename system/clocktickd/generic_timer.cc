#include "system/clocktickd/generic_timer.h"

#include <ctime>

uint64_t SystemGenericTimer::count() {
#if defined(__aarch64__)
  uint64_t ticks;
  asm volatile("mrs %0, cntpct_el0" : "=r"(ticks));
  return ticks;
#else
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  const uint64_t ns = static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
  // 19.2 ticks per microsecond = 192 per 10,000 ns; split to stay in range.
  return (ns / 10000) * 192 + (ns % 10000) * 192 / 10000;
#endif
}
