// procstatd: publishes CPU, memory and process statistics every two seconds.
#include <sys/resource.h>

#include "common/exit_handler.h"
#include "common/ratekeeper.h"
#include "plexa/messaging/prefix_check.h"
#include "plexa/messaging/pub_master.h"
#include "system/procstatd/proclog.h"

// Polled by the loop below, which stops once it is set.
ExitHandler do_exit;

int main() {
  exit_on_messaging_prefix_problem("procstatd");
  setpriority(PRIO_PROCESS, 0, -15);

  // A rate of 0.5 per second, so one message every two seconds.
  RateKeeper rk("procstatd", 0.5f, 0);
  PubMaster publisher({"procLog"});

  while (!do_exit) {
    // A fresh builder on each pass, so no message carries anything over from the one before.
    MessageBuilder msg;
    buildProcLogMessage(msg);
    send_bounded(msg, [&](capnp::byte* data, size_t size) { publisher.send("procLog", data, size); });
    rk.keepTime();
  }
  return 0;
}
