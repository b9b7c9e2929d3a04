#ifndef TESSEL_QUERY_LOOP_PACER_H
#define TESSEL_QUERY_LOOP_PACER_H

// Loops over the elements or groups of a set whose passes differ widely in
// cost: a pass may copy or compare a value or a geometry of any size, or do
// next to nothing. Counted by passes alone, checks would come minutes apart
// in the one case or cost more than the passes in the other; so the loop
// checks the request's limits whenever the work done since the last check
// reaches a fixed amount of bytes handled, and every so many passes. What
// the loop keeps for later (group keys, copied elements, a geometry being
// joined) is held against the memory limit until the pacer ends.

#include <cstdint>

#include "query/value_watch.h"

class Loop_Pacer {
 public:
  explicit Loop_Pacer(const Value_Watch& watch) : watch_(watch), held_(watch, 0) {}
  Loop_Pacer(const Loop_Pacer&) = delete;
  Loop_Pacer& operator=(const Loop_Pacer&) = delete;

  // One pass that handled `work` bytes and keeps `kept` bytes more. What
  // is kept was copied, so it is work as well; it joins the memory
  // estimate at the next check, which comes before it can amount to much.
  void pass(uint64_t work, uint64_t kept = 0) {
    kept_ += kept;
    work_ += work + kept;
    if (++passes_ >= passes_per_check || work_ >= work_per_check) check();
  }
  // Bytes kept so far that are no longer the loop's to count (handed on
  // to a named set, or freed).
  void hand_on(uint64_t bytes);

  // A check reads the clock, which costs as much as a few hundred cheap
  // passes on some machines.
  static constexpr uint32_t passes_per_check = uint32_t(1) << 14;
  // A fraction of a millisecond of copying or comparing.
  static constexpr uint64_t work_per_check = uint64_t(1) << 22;

 private:
  void check();

  const Value_Watch watch_;
  Held_Value held_;
  uint64_t kept_ = 0;
  uint64_t work_ = 0;
  uint32_t passes_ = 0;
};

#endif
