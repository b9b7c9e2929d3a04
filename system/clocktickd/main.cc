// clocktickd: publishes the device's clocks once a second.
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "common/exit_handler.h"
#include "plexa/messaging/plexa_assert.h"
#include "plexa/messaging/prefix_check.h"
#include "plexa/messaging/pub_master.h"
#include "system/clocktickd/clocks.h"

ExitHandler do_exit;

int main() {
  exit_on_messaging_prefix_problem("clocktickd");
  setpriority(PRIO_PROCESS, 0, -13);

  PubMaster publisher({"clocks"});

  // The boot-time clock keeps counting through suspend, so the ticks keep
  // their spacing across suspend and wall-clock changes.
  const int timerfd = timerfd_create(CLOCK_BOOTTIME, 0);
  PLEXA_ASSERT(timerfd >= 0);

  itimerspec spec{};
  spec.it_interval.tv_sec = 1;
  spec.it_value.tv_sec = 1;
  const int err = timerfd_settime(timerfd, 0, &spec, nullptr);
  PLEXA_ASSERT(err == 0);

  SystemGenericTimer timer;
  const int status = run_clock_loop(timerfd, timer, do_exit,
                                    [&](MessageBuilder& msg) { publisher.send("clocks", msg); });
  close(timerfd);
  return status;
}
