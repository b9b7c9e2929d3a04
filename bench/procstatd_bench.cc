// Cost of one procstatd sample: the time to read /proc and build the procLog
// message, and its size in bytes, with the machine's own processes (0) and
// with about 2,000 extra sleeping processes. PsListing runs
// `ps -eo pid,ppid,stat,ni,nlwp,psr,vsz,rss,args` on the same process set for
// comparison.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "plexa/messaging/message_builder.h"
#include "system/procstatd/proc_parser.h"
#include "system/procstatd/proclog.h"

namespace {

std::vector<pid_t> sleepers;

// Grows or shrinks the set of extra sleeping processes to `count`.
void keep_sleepers(size_t count) {
  while (sleepers.size() > count) {
    kill(sleepers.back(), SIGKILL);
    waitpid(sleepers.back(), nullptr, 0);
    sleepers.pop_back();
  }
  while (sleepers.size() < count) {
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      for (;;) pause();
    }
    if (pid < 0) break;
    sleepers.push_back(pid);
  }
}

void ProcstatdSample(benchmark::State& state) {
  keep_sleepers(static_cast<size_t>(state.range(0)));
  size_t bytes = 0;
  size_t procs = 0;
  {
    // The daemon's steady state: exe links and command lines already cached.
    MessageBuilder warm;
    buildProcLogMessage(warm);
  }
  for (auto _ : state) {
    MessageBuilder msg;
    buildProcLogMessage(msg);
    const auto flat = msg.toBytes();
    bytes = flat.size();
    procs = Parser::procCache().size();
    benchmark::DoNotOptimize(flat.begin());
  }
  state.counters["message_bytes"] = static_cast<double>(bytes);
  state.counters["processes"] = static_cast<double>(procs);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void PsListing(benchmark::State& state) {
  keep_sleepers(static_cast<size_t>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    FILE* ps = popen("ps -eo pid,ppid,stat,ni,nlwp,psr,vsz,rss,args", "r");
    char buf[1 << 16];
    size_t n;
    bytes = 0;
    while ((n = fread(buf, 1, sizeof buf, ps)) > 0) bytes += n;
    pclose(ps);
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

BENCHMARK(ProcstatdSample)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PsListing)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  keep_sleepers(0);
  return 0;
}
