#include "plexa/messaging/asymmetric_fence.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

long membarrier(int command) { return syscall(SYS_membarrier, command, 0, 0); }

bool global_expedited_supported() {
  const long commands = membarrier(MEMBARRIER_CMD_QUERY);
  return commands > 0 && (commands & MEMBARRIER_CMD_GLOBAL_EXPEDITED) != 0;
}

}  // namespace

bool reader_fence_available() {
  static const bool available = global_expedited_supported();
  return available;
}

// Asked each time rather than cached: a child made by fork is a process of
// its own and must register itself.
bool register_light_publisher_fence() {
  return reader_fence_available() && membarrier(MEMBARRIER_CMD_REGISTER_GLOBAL_EXPEDITED) == 0;
}

bool reader_fence() { return membarrier(MEMBARRIER_CMD_GLOBAL_EXPEDITED) == 0; }
