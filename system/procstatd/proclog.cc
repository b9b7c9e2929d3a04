/*
 * Builds one procLog event from /proc and sends it only when it is small enough. The per-process
 * entries come from each /proc/<pid>/stat, plus a cached command line and executable. The per-CPU
 * tick totals come from /proc/stat, and the memory counters from /proc/meminfo.
 * buildProcLogMessage fills all three into one ProcLog builder, processes first. Tick counts
 * become seconds through the clock-tick rate, read once at start. send_bounded flattens the
 * finished message and checks it against kMaxProcLogBytes.
 */
#include "system/procstatd/proclog.h"

#include <unistd.h>

#include <fstream>
#include <string>

#include "common/swaglog.h"
#include "common/util.h"
#include "system/procstatd/proc_parser.h"

// Both values are read once by sysconf during static initialization. With 100 ticks per second,
// for example, 250 ticks become 2.5 seconds.
const double jiffy = static_cast<double>(sysconf(_SC_CLK_TCK));
const size_t page_size = static_cast<size_t>(sysconf(_SC_PAGE_SIZE));

namespace {

// Tick counts become seconds in double precision, then single.
float seconds(double ticks) { return static_cast<float>(ticks / jiffy); }

// A key that is absent, or an empty map from an unopened file, yields 0 instead of failing.
uint64_t value_of(const std::map<std::string, uint64_t>& mem, const char* key) {
  const auto it = mem.find(key);
  return it == mem.end() ? 0 : it->second;
}

}  // namespace

void buildCPUTimes(plexa::ProcLog::Builder& builder) {
  std::ifstream stream("/proc/stat");
  // If /proc/stat cannot be opened, the list is initialised with zero entries.
  const std::vector<CPUTime> times =
      stream.is_open() ? Parser::cpuTimes(stream) : std::vector<CPUTime>();

  auto list = builder.initCpuTimes(static_cast<unsigned>(times.size()));
  for (size_t i = 0; i < times.size(); i++) {
    const CPUTime& t = times[i];
    auto cpu = list[static_cast<unsigned>(i)];
    cpu.setCpuNum(t.id);
    cpu.setUser(seconds(static_cast<double>(t.utime)));
    cpu.setNice(seconds(static_cast<double>(t.ntime)));
    cpu.setSystem(seconds(static_cast<double>(t.stime)));
    cpu.setIdle(seconds(static_cast<double>(t.itime)));
    cpu.setIowait(seconds(static_cast<double>(t.iowtime)));
    cpu.setIrq(seconds(static_cast<double>(t.irqtime)));
    cpu.setSoftirq(seconds(static_cast<double>(t.sirqtime)));
  }
}

void buildMemInfo(plexa::ProcLog::Builder& builder) {
  std::ifstream stream("/proc/meminfo");
  const std::map<std::string, uint64_t> mem =
      stream.is_open() ? Parser::memInfo(stream) : std::map<std::string, uint64_t>();

  auto m = builder.initMem();
  m.setTotal(value_of(mem, "MemTotal:"));
  m.setFree(value_of(mem, "MemFree:"));
  m.setAvailable(value_of(mem, "MemAvailable:"));
  m.setBuffers(value_of(mem, "Buffers:"));
  m.setCached(value_of(mem, "Cached:"));
  m.setActive(value_of(mem, "Active:"));
  m.setInactive(value_of(mem, "Inactive:"));
  m.setShared(value_of(mem, "Shmem:"));
}

void buildProcs(plexa::ProcLog::Builder& builder) {
  // The fresh pid listing goes to pruneProcCache before any getProcExtraInfo lookup in the loop
  // below.
  const std::vector<int> pids = Parser::pids();
  Parser::pruneProcCache(pids);

  // Stats are gathered first because initProcs needs the exact count up front, and skipped pids
  // must not leave empty slots.
  std::vector<ProcStat> stats;
  stats.reserve(pids.size());
  for (const int pid : pids) {
    const std::string text = util::read_file("/proc/" + std::to_string(pid) + "/stat");
    if (text.empty()) continue;  // ended since the listing
    // A stat text that procStat cannot parse yields no value, so that process is left out as well.
    if (auto stat = Parser::procStat(text)) stats.push_back(std::move(*stat));
  }

  auto procs = builder.initProcs(static_cast<unsigned>(stats.size()));
  for (size_t i = 0; i < stats.size(); i++) {
    const ProcStat& r = stats[i];
    auto p = procs[static_cast<unsigned>(i)];
    p.setPid(r.pid);
    p.setState(static_cast<uint8_t>(r.state));
    p.setPpid(r.ppid);
    p.setCpuUser(seconds(static_cast<double>(r.utime)));
    p.setCpuSystem(seconds(static_cast<double>(r.stime)));
    p.setCpuChildrenUser(seconds(static_cast<double>(r.cutime)));
    p.setCpuChildrenSystem(seconds(static_cast<double>(r.cstime)));
    p.setNice(static_cast<int32_t>(r.nice));
    p.setPriority(r.priority);
    p.setNumThreads(static_cast<int32_t>(r.num_threads));
    p.setProcessor(r.processor);
    // starttime is in ticks and is divided in double precision. For example, 360000 ticks at 100
    // per second give 3600.0 seconds.
    p.setStartTime(static_cast<double>(r.starttime) / jiffy);
    p.setMemVms(r.vms);
    // RSS is counted in pages, so 1000 pages at a 4096-byte page size give 4096000 bytes.
    p.setMemRss(static_cast<uint64_t>(r.rss) * page_size);
    p.setName(r.name);

    const ProcCache& extra = Parser::getProcExtraInfo(r.pid, r.name);
    auto args = p.initCmdline(static_cast<unsigned>(extra.cmdline.size()));
    for (size_t j = 0; j < extra.cmdline.size(); j++) {
      args.set(static_cast<unsigned>(j), extra.cmdline[j]);
    }
    p.setExe(extra.exe);
  }
}

// Each builder fills its own list or struct of the same ProcLog, so the order of the three calls
// changes no field.
void buildProcLogMessage(MessageBuilder& msg) {
  auto procLog = msg.initEvent().initProcLog();
  buildProcs(procLog);
  buildCPUTimes(procLog);
  buildMemInfo(procLog);
}

bool send_bounded(MessageBuilder& msg, const std::function<void(capnp::byte*, size_t)>& send) {
  auto bytes = msg.toBytes();
  // In the oversized case, send is never called and false is returned.
  if (bytes.size() > kMaxProcLogBytes) {
    LOGE("procLog message of %zu bytes exceeds %zu, not sent", bytes.size(), kMaxProcLogBytes);
    return false;
  }
  send(bytes.begin(), bytes.size());
  return true;
}
