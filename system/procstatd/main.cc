// procstatd: publishes CPU, memory and process statistics every two seconds.
#include <sys/resource.h>

#include "common/exit_handler.h"
#include "common/ratekeeper.h"
#include "common/swaglog.h"
#include "plexa/messaging/pub_master.h"
#include "system/procstatd/proclog.h"

ExitHandler do_exit;

int main() {
  setpriority(PRIO_PROCESS, 0, -15);

  RateKeeper rk("procstatd", 0.5f, 0);
  PubMaster publisher({"procLog"});

  while (!do_exit) {
    MessageBuilder msg;
    buildProcLogMessage(msg);
    auto bytes = msg.toBytes();
    // The queue refuses oversized messages by ending the sender; report and
    // skip this cycle instead.
    if (bytes.size() > kMaxProcLogBytes) {
      LOGE("procLog message of %zu bytes exceeds %zu, not sent", bytes.size(), kMaxProcLogBytes);
    } else {
      publisher.send("procLog", bytes.begin(), bytes.size());
    }
    rk.keepTime();
  }
  return 0;
}
