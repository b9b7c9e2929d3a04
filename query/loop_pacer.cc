#include "query/loop_pacer.h"

void Loop_Pacer::pass(uint64_t work, uint64_t kept) {
  if (kept > 0) {
    kept_ += kept;
    held_.recount(kept_);
  }
  // What is kept was copied, so it is work as well.
  work_ += work + kept;
  if (++passes_ >= passes_per_check || work_ >= work_per_check) {
    passes_ = 0;
    work_ = 0;
    watch_.check_now(0);
  }
}

void Loop_Pacer::hand_on(uint64_t bytes) {
  kept_ -= bytes < kept_ ? bytes : kept_;
  held_.recount(kept_);
}
