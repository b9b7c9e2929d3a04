/*
 * Each check resets both counters and re-reports kept bytes; hand_on clamps at zero.
 */
#include "query/loop_pacer.h"

void Loop_Pacer::check() {
  passes_ = 0;
  work_ = 0;
  held_.recount(kept_);
  watch_.check_now(0);
}

void Loop_Pacer::hand_on(uint64_t bytes) {
  kept_ -= bytes < kept_ ? bytes : kept_;
  held_.recount(kept_);
}
