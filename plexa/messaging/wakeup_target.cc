/*
 * Decides whether a reader thread may be sent SIGUSR2 by reading its process's caught-signal mask
 * from /proc, and caches each answer per reader uid for one second in every calling thread.
 */
#include "plexa/messaging/wakeup_target.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

bool thread_catches_sigusr2(pid_t tid) {
  std::string path = "/proc/" + std::to_string(tid) + "/status";
  FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) return false;
  char line[256];
  bool caught = false;
  while (std::fgets(line, sizeof(line), f) != nullptr) {
    // Only the first SigCgt line is read; a file without one yields false.
    if (std::strncmp(line, "SigCgt:", 7) == 0) {
      unsigned long long mask = std::strtoull(line + 7, nullptr, 16);
      // SigCgt is a hex mask in which bit n-1 stands for signal n.
      caught = (mask >> (SIGUSR2 - 1)) & 1;
      break;
    }
  }
  std::fclose(f);
  return caught;
}

bool may_wake(uint64_t uid) {
  using Clock = std::chrono::steady_clock;
  struct Verdict {
    bool ok;
    Clock::time_point checked;
  };
  // Per thread: each publisher socket belongs to one thread.
  thread_local std::unordered_map<uint64_t, Verdict> verdicts;

  // The low 32 bits of the uid carry the thread id.
  pid_t tid = pid_t(uid & 0xFFFFFFFFu);
  if (uid == 0 || tid <= 0) return false;

  auto now = Clock::now();
  auto it = verdicts.find(uid);
  if (it != verdicts.end() && now - it->second.checked < std::chrono::seconds(1)) {
    return it->second.ok;
  }
  // Clearing the whole map once it passes 1024 entries bounds its size; the verdicts are simply
  // rebuilt afterwards.
  if (verdicts.size() > 1024) verdicts.clear();
  bool ok = thread_catches_sigusr2(tid);
  verdicts[uid] = {ok, now};
  return ok;
}
