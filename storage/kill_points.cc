/*
 * Counts reached steps in process-wide state; reach() kills the process at the step kill_at()
 * chose.
 */
#include "storage/kill_points.h"

#include <csignal>

#include <unistd.h>

namespace kill_points {

namespace {

long steps_counted = 0;
long killing_step = -1;

}  // namespace

void reach() {
  // The old count is compared, so step 0 is the first reach.
  if (steps_counted++ == killing_step)
    kill(getpid(), SIGKILL);
}

long kill_at(long step) {
  const long counted = steps_counted;
  steps_counted = 0;
  killing_step = step;
  return counted;
}

}  // namespace kill_points
