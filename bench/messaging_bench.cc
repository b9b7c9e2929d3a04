// Messaging throughput and latency across processes, shared-memory queues
// and ZeroMQ side by side.
//
//   Throughput/<backend>/<payload bytes>/<readers>: the publisher sends as
//   fast as the slowest reader process keeps up with (at most a small window
//   of messages ahead of the newest message that reader got). Messages carry
//   a sequence number: a message the backend dropped is counted, never
//   waited for. Reported: messages/s and MB/s received per reader, drops.
//   Memcpy: 1 KiB copies per second into a ring of the queue's size, the
//   anchor for the queue's own copy.
//   Latency/<backend>: one reader process waits for each message; reported
//   are the median and 99th percentile of publish-to-receive time.
//
// After the run a summary puts each figure beside its anchor, with the
// ratio and the machine's core count.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_summary.h"
#include "plexa/messaging/impl_shm.h"
#include "plexa/messaging/impl_zmq.h"
#include "plexa/messaging/message_builder.h"

namespace {

enum Backend { kShm = 0, kZmq = 1 };

std::string figure_key(Backend b, size_t payload, int readers) {
  return std::string(b == kShm ? "shm" : "zmq") + "/" + std::to_string(payload) + "/" + std::to_string(readers);
}

// Each run gets its own queue directory (shared memory) or port (ZeroMQ).
struct Endpoint {
  explicit Endpoint(Backend b) : backend(b) {
    static int counter = 0;
    ++counter;
    if (backend == kShm) {
      prefix = "plexa_bench_" + std::to_string(getpid()) + "_" + std::to_string(counter);
      std::filesystem::create_directories("/dev/shm/" + prefix);
      setenv("VORANT_PREFIX", prefix.c_str(), 1);
      name = "bench";
    } else {
      unsetenv("VORANT_PREFIX");
      name = std::to_string(29000 + (getpid() % 500) * 2 + counter % 2);
    }
  }
  ~Endpoint() {
    if (!prefix.empty()) {
      unsetenv("VORANT_PREFIX");
      std::error_code ignored;
      std::filesystem::remove_all("/dev/shm/" + prefix, ignored);
    }
  }
  Backend backend;
  std::string prefix;
  std::string name;
};

std::unique_ptr<Context> make_context(Backend b) {
  if (b == kShm) return std::make_unique<SHMQContext>();
  return std::make_unique<ZMQContext>();
}

std::unique_ptr<SubSocket> make_sub(Backend b, Context* c, const std::string& name) {
  std::unique_ptr<SubSocket> s;
  if (b == kShm) {
    s = std::make_unique<SHMQSubSocket>();
  } else {
    s = std::make_unique<ZMQSubSocket>();
  }
  if (s->connect(c, name, "127.0.0.1", false, false) != 0) return nullptr;
  return s;
}

std::unique_ptr<PubSocket> make_pub(Backend b, Context* c, const std::string& name) {
  std::unique_ptr<PubSocket> p;
  if (b == kShm) {
    p = std::make_unique<SHMQPubSocket>();
  } else {
    p = std::make_unique<ZMQPubSocket>();
  }
  if (p->connect(c, name, false) != 0) return nullptr;
  return p;
}

struct Child {
  pid_t pid;
  int result_fd;
};

// A reader process: receives until a one-byte stop message, then writes
// what it measured (as uint64 words) into its pipe.
template <typename Body>
Child spawn_reader(Body body) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::vector<uint64_t> out = body();
    ssize_t n = write(fds[1], out.data(), out.size() * sizeof(uint64_t));
    _exit(n < 0 ? 1 : 0);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

std::vector<uint64_t> collect(Child& child, size_t words) {
  std::vector<uint64_t> out(words, 0);
  size_t got = 0;
  char* p = reinterpret_cast<char*>(out.data());
  ssize_t n;
  while (got < words * 8 && (n = read(child.result_fd, p + got, words * 8 - got)) > 0) got += n;
  close(child.result_fd);
  waitpid(child.pid, nullptr, 0);
  return out;
}

// Sends the stop message until every reader has finished.
void stop_readers(PubSocket* pub, std::vector<Child>& children) {
  char stop = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    bool all_done = true;
    for (const Child& c : children) {
      siginfo_t info{};
      info.si_pid = 0;
      waitid(P_PID, c.pid, &info, WEXITED | WNOHANG | WNOWAIT);
      if (info.si_pid == 0) all_done = false;
    }
    if (all_done || std::chrono::steady_clock::now() > deadline) return;
    pub->send(&stop, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Progress counters shared with the reader processes.
struct SharedCounters {
  SharedCounters() {
    void* p = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    words = static_cast<uint64_t*>(p);
  }
  ~SharedCounters() { munmap(words, kSize); }
  uint64_t get(int i) const { return __atomic_load_n(&words[i], __ATOMIC_ACQUIRE); }
  void set(int i, uint64_t v) { __atomic_store_n(&words[i], v, __ATOMIC_RELEASE); }
  static constexpr size_t kSize = 4096;
  uint64_t* words;
};

void Throughput(benchmark::State& state) {
  const Backend backend = Backend(state.range(0));
  const size_t payload = size_t(state.range(1));
  const int readers = int(state.range(2));
  // Well inside a third of the queue ring and ZeroMQ's queue limit of
  // 1,000 messages.
  const uint64_t window = std::clamp<uint64_t>(DEFAULT_SEGMENT_SIZE / 4 / payload, 1, 512);
  const uint64_t batch = std::max<uint64_t>(1, window / 32);
  Endpoint endpoint(backend);
  SharedCounters progress;

  std::vector<Child> children;
  for (int r = 0; r < readers; ++r) {
    children.push_back(spawn_reader([&, r]() -> std::vector<uint64_t> {
      auto context = make_context(backend);
      auto sub = make_sub(backend, context.get(), endpoint.name);
      if (!sub) return {0, 0};
      sub->setTimeout(100);
      uint64_t messages = 0, bytes = 0, drops = 0, newest = 0;
      int idle = 0;
      while (idle < 200) {
        std::unique_ptr<Message> msg(sub->receive());
        if (!msg) {
          ++idle;
          continue;
        }
        idle = 0;
        if (msg->getSize() == 1) break;
        uint64_t seq;
        std::memcpy(&seq, msg->getData(), sizeof seq);
        if (seq > newest + 1) drops += seq - newest - 1;
        newest = std::max(newest, seq);
        ++messages;
        bytes += msg->getSize();
        // Every few messages only: the counter's cache line would otherwise
        // move between the processes once per message, as the queue's do.
        if (messages % batch == 0) progress.set(r, newest);
      }
      return {messages, bytes, drops};
    }));
  }

  auto context = make_context(backend);
  auto pub = make_pub(backend, context.get(), endpoint.name);
  if (!pub) {
    state.SkipWithError("publisher could not be created");
    return;
  }
  // Readers register again after the publisher takes the queue (or
  // connect, for ZeroMQ) before anything is sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));

  std::vector<char> data(payload, 'x');
  uint64_t sent = 0, stalls = 0;
  auto slowest = [&] {
    uint64_t m = UINT64_MAX;
    for (int r = 0; r < readers; ++r) m = std::min(m, progress.get(r));
    return m;
  };
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Progress is the newest sequence number a reader got, so a dropped
    // message never holds the publisher back; a window that was lost whole
    // (nothing newer arrives) is given up on after 20 ms and counted.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (sent - slowest() >= window) {
      if (std::chrono::steady_clock::now() > give_up) {
        ++stalls;
        break;
      }
      // Leave the core to a reader when the machine has none spare.
      std::this_thread::yield();
    }
    const uint64_t seq = sent + 1;
    std::memcpy(data.data(), &seq, sizeof seq);
    if (pub->send(data.data(), data.size()) >= 0) sent = seq;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  stop_readers(pub.get(), children);

  uint64_t received = 0, received_bytes = 0, drops = 0;
  for (Child& c : children) {
    auto r = collect(c, 3);
    received += r[0];
    received_bytes += r[1];
    drops += r[2];
  }
  state.counters["msgs/s"] = benchmark::Counter(double(received) / readers,
                                                benchmark::Counter::kIsRate);
  state.counters["MB/s"] = benchmark::Counter(double(received_bytes) / readers / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["drops"] = double(drops);
  state.counters["stalls"] = double(stalls);
  // Google Benchmark calls this function more than once; the last run counts.
  bench_summary::record(figure_key(backend, payload, readers), double(received) / readers / seconds);
}

// The queue's own work per message is one copy into a 10 MiB ring.
void Memcpy(benchmark::State& state) {
  const size_t payload = size_t(state.range(0));
  std::vector<char> ring(DEFAULT_SEGMENT_SIZE), data(payload, 'x');
  size_t at = 0;
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    char* to = ring.data() + at;
    benchmark::DoNotOptimize(to);
    std::memcpy(to, data.data(), payload);
    benchmark::ClobberMemory();
    at += (payload + 15) & ~size_t(7);
    if (at + payload > ring.size()) at = 0;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  state.SetItemsProcessed(int64_t(state.iterations()));
  bench_summary::record("memcpy/" + std::to_string(payload), double(state.iterations()) / seconds);
}

void Latency(benchmark::State& state) {
  const Backend backend = Backend(state.range(0));
  Endpoint endpoint(backend);

  Child child = spawn_reader([&]() -> std::vector<uint64_t> {
    auto context = make_context(backend);
    auto sub = make_sub(backend, context.get(), endpoint.name);
    if (!sub) return {0, 0, 0};
    sub->setTimeout(100);
    std::vector<uint64_t> delays;
    int idle = 0;
    while (idle < 200) {
      std::unique_ptr<Message> msg(sub->receive());
      uint64_t now = boot_time_nanos();
      if (!msg) {
        ++idle;
        continue;
      }
      idle = 0;
      if (msg->getSize() == 1) break;
      uint64_t stamp;
      std::memcpy(&stamp, msg->getData(), sizeof(stamp));
      delays.push_back(now - stamp);
    }
    if (delays.empty()) return {0, 0, 0};
    std::sort(delays.begin(), delays.end());
    return {delays.size(), delays[delays.size() / 2], delays[delays.size() * 99 / 100]};
  });

  auto context = make_context(backend);
  auto pub = make_pub(backend, context.get(), endpoint.name);
  if (!pub) {
    state.SkipWithError("publisher could not be created");
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(400));

  std::vector<char> data(64, 0);
  for (auto _ : state) {
    uint64_t stamp = boot_time_nanos();
    std::memcpy(data.data(), &stamp, sizeof(stamp));
    pub->send(data.data(), data.size());
    // Let the reader go back to sleep, so each message measures a wake-up.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  std::vector<Child> children = {child};
  stop_readers(pub.get(), children);
  auto r = collect(children[0], 3);
  state.counters["received"] = double(r[0]);
  state.counters["p50_us"] = double(r[1]) / 1000.0;
  state.counters["p99_us"] = double(r[2]) / 1000.0;
  bench_summary::record(std::string(backend == kShm ? "shm" : "zmq") + "/p50_us", double(r[1]) / 1000.0);
}

// The floor under any signalled wake-up: a process sleeping with SIGUSR2
// blocked outside the sleep is sent SIGUSR2 after a shared counter moves;
// publish-to-wake time, measured like Latency. The sleep is ppoll letting
// the signal's handler run (Arg 0) or sigtimedwait taking the signal without
// a handler (Arg 1), as the queue's reader sleeps.
void WakeFloor(benchmark::State& state) {
  const bool take_signal = state.range(0) == 1;
  SharedCounters shared;  // 0: counter, 1: stamp, 2: reader's thread id, 3: stop
  signal(SIGUSR2, [](int) {});
  Child child = spawn_reader([&]() -> std::vector<uint64_t> {
    sigset_t blocked, unblocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigprocmask(SIG_BLOCK, &blocked, &unblocked);
    sigdelset(&unblocked, SIGUSR2);
    shared.set(2, uint64_t(gettid()));
    std::vector<uint64_t> delays;
    uint64_t seen = 0;
    while (shared.get(3) == 0) {
      while (shared.get(0) == seen && shared.get(3) == 0) {
        timespec ts{0, 100000000};
        if (take_signal) {
          sigtimedwait(&blocked, nullptr, &ts);
        } else {
          ppoll(nullptr, 0, &ts, &unblocked);
        }
      }
      const uint64_t now = boot_time_nanos();
      if (shared.get(0) != seen) delays.push_back(now - shared.get(1));
      seen = shared.get(0);
    }
    if (delays.empty()) return {0, 0};
    std::sort(delays.begin(), delays.end());
    return {delays.size(), delays[delays.size() / 2]};
  });
  while (shared.get(2) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const pid_t tid = pid_t(shared.get(2));
  uint64_t counter = 0;
  for (auto _ : state) {
    shared.set(1, boot_time_nanos());
    shared.set(0, ++counter);
    syscall(SYS_tkill, tid, SIGUSR2);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  shared.set(3, 1);
  syscall(SYS_tkill, tid, SIGUSR2);
  auto r = collect(child, 2);
  state.counters["p50_us"] = double(r[1]) / 1000.0;
  bench_summary::record(take_signal ? "wake_taken/p50_us" : "wake/p50_us", double(r[1]) / 1000.0);
}

void ThroughputArgs(benchmark::internal::Benchmark* b) {
  for (int backend : {kShm, kZmq}) {
    for (int64_t payload : {1024, 64 * 1024, 1024 * 1024}) {
      for (int64_t readers : {1, 3}) b->Args({backend, payload, readers});
    }
  }
}

BENCHMARK(Throughput)
    ->Apply(ThroughputArgs)
    ->ArgNames({"zmq", "bytes", "readers"})
    ->MinTime(1.0)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Latency)
    ->Arg(kShm)
    ->Arg(kZmq)
    ->ArgNames({"zmq"})
    ->Iterations(2000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(WakeFloor)->Arg(0)->Arg(1)->ArgNames({"taken"})->Iterations(2000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Memcpy)->Arg(1024)->ArgNames({"bytes"});

// One line per goal: the figure, its anchor and the ratio.
void print_summary() {
  using bench_summary::print_ratio;
  for (int readers : {1, 3}) {
    print_ratio("1 KiB messages, " + std::to_string(readers) + " reader(s): shared memory",
                figure_key(kShm, 1024, readers), "ZeroMQ backend", figure_key(kZmq, 1024, readers), "msgs/s",
                "goal >= 5x");
  }
  print_ratio("1 KiB messages, 1 reader: shared memory", figure_key(kShm, 1024, 1), "memcpy of 1 KiB",
              "memcpy/1024", "/s", "goal >= 2e6 msgs/s");
  print_ratio("median latency to a waiting reader: shared memory", "shm/p50_us", "ZeroMQ backend", "zmq/p50_us",
              "us", "goal < 20 us");
  print_ratio("median latency to a waiting reader: shared memory", "shm/p50_us", "bare signalled wake-up",
              "wake/p50_us", "us", "the floor under any signalled wake-up");
  print_ratio("median latency to a waiting reader: shared memory", "shm/p50_us",
              "bare wake-up taken by sigtimedwait", "wake_taken/p50_us", "us", "the floor without a handler");
}

}  // namespace

int main(int argc, char** argv) { return bench_summary::run(argc, argv, print_summary); }
