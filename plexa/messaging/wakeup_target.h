#pragma once

// Whether a reader's thread id may be sent the wake-up signal. A slot keeps
// the thread id of a reader that has gone away; the kernel may since have
// given that id to an unrelated thread, whose process would be ended by
// SIGUSR2's default action. Only threads whose process catches SIGUSR2 (as
// every process that opened a queue does) are woken.

#include <sys/types.h>

#include <cstdint>

// Reads /proc/<tid>/status. False when the thread is gone or its process
// leaves SIGUSR2 at its default action or ignores it.
bool thread_catches_sigusr2(pid_t tid);

// thread_catches_sigusr2, remembered per reader uid for a second, so a
// publisher does not read /proc on every send.
bool may_wake(uint64_t uid);
