#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Readers of the kernel's process file system.

struct CPUTime {
  int id = 0;
  uint64_t utime = 0;
  uint64_t ntime = 0;
  uint64_t stime = 0;
  uint64_t itime = 0;
  uint64_t iowtime = 0;
  uint64_t irqtime = 0;
  uint64_t sirqtime = 0;
};

struct ProcStat {
  int pid = 0;
  int ppid = 0;
  int processor = 0;
  char state = 0;
  int64_t cutime = 0;
  int64_t cstime = 0;
  int64_t priority = 0;
  int64_t nice = 0;
  int64_t num_threads = 0;
  int64_t rss = 0;
  uint64_t utime = 0;
  uint64_t stime = 0;
  uint64_t vms = 0;
  uint64_t starttime = 0;
  std::string name;
};

// What is read once per process: its exe link and its command line.
struct ProcCache {
  int pid = 0;
  std::string name;
  std::string exe;
  std::vector<std::string> cmdline;
};

namespace Parser {

// Command-line text kept per process. Other programs choose their command
// lines, so this bounds what one process adds to a published message.
constexpr size_t kMaxCmdlineBytes = 4096;

// The per-CPU lines of /proc/stat (the first, all-CPU line is skipped).
std::vector<CPUTime> cpuTimes(std::istream& stream);
// /proc/meminfo as key (with its colon) to bytes.
std::map<std::string, uint64_t> memInfo(std::istream& stream);
// The numeric directory names under `proc_dir`, in directory order.
std::vector<int> pids(const std::string& proc_dir = "/proc");
// One /proc/<pid>/stat text; empty (after an error log line) when malformed.
std::optional<ProcStat> procStat(const std::string& stat);
// /proc/<pid>/cmdline split at NUL bytes, empty pieces dropped, cut at
// kMaxCmdlineBytes.
std::vector<std::string> cmdline(std::istream& stream);

// The cache entry of `pid`, read again when the pid shows a new name.
const ProcCache& getProcExtraInfo(int pid, const std::string& name);
// Drops the cache entries of processes that are gone.
void pruneProcCache(const std::vector<int>& live_pids);
const std::unordered_map<int, ProcCache>& procCache();

}  // namespace Parser
