// Throughput of gnssd's receiver-byte path: frame assembly, decoding and
// message building, in MB/s of UBX bytes.
//
// On the recorded captures (../shared/data/ubx, back to back and repeated
// to about 4 MB), two figures in CPU time: the parser in this process (log
// records of the frame kinds it does not decode included) and the gnssd
// program fed through the shared-memory queues. Each is measured in rounds,
// and every round also runs RTKLIB's convbin once on the same bytes (into
// RINEX files) as the anchor, on the same processor: a virtual machine's
// processors change speed within seconds and apart from each other, and a
// ratio of two figures taken side by side on one processor moves far less
// than one of figures taken apart. The summary gives the median round and
// the lowest.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_summary.h"
#include "plexa/messaging/impl_shm.h"
#include "plexa/messaging/message_builder.h"
#include "plexa/messaging/messaging.h"
#include "system/gnssd/raw_input.h"
#include "system/gnssd/ublox_msg.h"
#include "recorded_streams.h"
#include "ubx_generator.h"

namespace {

// One second of a receiver at 10 Hz: raw measurements and a position each
// cycle, satellite and hardware status once, and a burst of navigation data.
std::string realistic_second() {
  std::string out;
  ubxgen::Rawx rawx;
  rawx.rcv_tow = 345600.0;
  rawx.week = 2295;
  for (int i = 0; i < 32; ++i) {
    ubxgen::RawxMeasurement m;
    m.pr_mes = 2.1e7 + i * 1000.5;
    m.cp_mes = 1.1e8 + i;
    m.do_mes = -1000.0f + i;
    m.gnss_id = i % 2 ? 6 : 0;
    m.sv_id = static_cast<uint8_t>(i + 1);
    m.cno = 40;
    m.trk_stat = 7;
    rawx.meas.push_back(m);
  }
  const std::string pvt = ubxgen::nav_pvt_frame(ubxgen::sample_nav_pvt());
  for (int cycle = 0; cycle < 10; ++cycle) {
    out += ubxgen::frame(0x02, 0x15, ubxgen::rxm_rawx_payload(rawx));
    out += pvt;
  }
  out += ubxgen::frame(0x01, 0x35, ubxgen::nav_sat_payload(1, std::vector<ubxgen::SatBlock>(30)));
  out += ubxgen::frame(0x0A, 0x09, ubxgen::mon_hw_payload({}));
  out += ubxgen::frame(0x0A, 0x0B, ubxgen::mon_hw2_payload({}));
  ubxgen::GpsSubframe1 s1;
  ubxgen::GpsSubframe2 s2;
  ubxgen::GpsSubframe3 s3;
  for (uint8_t sv = 1; sv <= 8; ++sv) {
    for (const auto& sub : {ubxgen::gps_subframe_1(s1), ubxgen::gps_subframe_2(s2), ubxgen::gps_subframe_3(s3)}) {
      out += ubxgen::frame(0x02, 0x13, ubxgen::rxm_sfrbx_payload(0, sv, 0, ubxgen::gps_words(sub)));
    }
  }
  const ubxgen::GloString4 s4{0, 0, 0, 0, 0, 0, 9, 0};  // slot 9, as the frames say
  const std::vector<ubxgen::BitWriter> strings = {
      ubxgen::glonass_string_1({}), ubxgen::glonass_string_2({}), ubxgen::glonass_string_3({}),
      ubxgen::glonass_string_4(s4), ubxgen::glonass_string_5({})};
  for (int number = 1; number <= 5; ++number) {
    auto words = ubxgen::glonass_words(number, strings[number - 1], {1, 1, false});
    out += ubxgen::frame(0x02, 0x13, ubxgen::rxm_sfrbx_payload(6, 9, 7, words));
  }
  return out;
}

std::string random_bytes(size_t n) {
  std::mt19937 rng(7);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

// Sync pairs with long declared lengths: every false start holds up to a
// whole frame's worth of bytes before its checksum fails.
std::string false_starts(size_t n) {
  std::mt19937 rng(11);
  std::string out;
  while (out.size() < n) {
    out += std::string("\xb5\x62\x01\x07", 4);
    uint16_t len = static_cast<uint16_t>(200 + rng() % 2000);
    out.push_back(static_cast<char>(len & 0xFF));
    out.push_back(static_cast<char>(len >> 8));
    for (int i = 0; i < 64; ++i) out.push_back(static_cast<char>(rng() & 0xFF));
  }
  out.resize(n);
  return out;
}

// The stream through the parser in chunks of 4 KiB, as raw events bring it;
// the count of messages it published.
size_t parse_in_chunks(gnssd::UbloxMsgParser& parser, const std::string& stream) {
  size_t published = 0;
  const size_t chunk = 4096;
  const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
  for (size_t pos = 0; pos < stream.size(); pos += chunk) {
    gnssd::process_chunk(
        parser, 1.0, bytes + pos, std::min(chunk, stream.size() - pos), [] { return false; },
        [&published](const char*, kj::ArrayPtr<capnp::word> words) { published += words.size() > 0; });
  }
  return published;
}

void run_stream(benchmark::State& state, const std::string& stream) {
  auto parser = std::make_unique<gnssd::UbloxMsgParser>();
  size_t published = 0;
  for (auto _ : state) published += parse_in_chunks(*parser, stream);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  state.counters["messages"] = benchmark::Counter(static_cast<double>(published), benchmark::Counter::kIsRate);
}

// The recorded captures back to back, repeated to about 4 MB; empty when
// they are not there.
const std::string& recorded_captures() {
  static const std::string stream = [] {
    const std::string once = gnssd::all_recorded();
    std::string out;
    while (!once.empty() && out.size() < (4u << 20)) out += once;
    return out;
  }();
  return stream;
}

double cpu_seconds(const rusage& u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double clock_seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// User and system CPU seconds of a process so far, from /proc (clock ticks).
std::pair<double, double> user_system_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // Fields after the command name, which is in parentheses and may hold spaces.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string skipped;
  for (int field = 3; field < 14; ++field) rest >> skipped;  // state up to cmajflt
  double user = 0, system = 0;
  rest >> user >> system;
  const double tick = double(sysconf(_SC_CLK_TCK));
  return {user / tick, system / tick};
}

// Standard output goes to /dev/null while it lives: gnssd echoes its error
// records there, as the program does into whatever its stdout is.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

// A scratch directory holding the captures as one file, removed at the end.
struct CaptureFile {
  CaptureFile() {
    char tmpl[] = "/tmp/gnssd_bench_XXXXXX";
    if (mkdtemp(tmpl)) dir = tmpl;
    std::ofstream(dir + "/captures.ubx", std::ios::binary) << recorded_captures();
  }
  ~CaptureFile() { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string dir;
};

bool have_convbin() { return std::system("command -v convbin > /dev/null 2>&1") == 0; }

// convbin's MB/s of CPU time on the captures, one run; 0 when it fails.
double convbin_rate() {
  static const CaptureFile file;
  const std::string cmd = "cd '" + file.dir +
                          "' && convbin -r ubx -v 3.04 -od -os -o out.obs -n out.nav captures.ubx > /dev/null 2>&1";
  rusage before{}, after{};
  getrusage(RUSAGE_CHILDREN, &before);
  const bool ok = std::system(cmd.c_str()) == 0;
  getrusage(RUSAGE_CHILDREN, &after);
  const double cpu = cpu_seconds(after) - cpu_seconds(before);
  return ok && cpu > 0 ? double(recorded_captures().size()) / 1e6 / cpu : 0;
}

// The rounds of one figure: its MB/s and convbin's, taken side by side.
struct Rounds {
  std::vector<double> rates;
  std::vector<double> anchors;

  void add(double rate, double anchor) {
    rates.push_back(rate);
    anchors.push_back(anchor);
  }
};

std::map<std::string, Rounds>& all_rounds() {
  static std::map<std::string, Rounds> rounds;
  return rounds;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The processors this process may use, and a pin to one of them at a time.
// A virtual machine's processors run at speeds of their own that change
// within seconds: each round runs convbin and the measured side on the same
// processor, and the rounds go round the processors.
class Processors {
 public:
  Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus_.push_back(cpu);
      }
    }
  }
  ~Processors() { set_all_threads(getpid(), all()); }
  Processors(const Processors&) = delete;
  Processors& operator=(const Processors&) = delete;

  // The processor of round `round`.
  int of_round(int round) const { return cpus_.empty() ? -1 : cpus_[size_t(round) % cpus_.size()]; }
  // Pins the calling thread to `cpu`, which a child it starts inherits; -1
  // leaves it free.
  static void pin_thread(int cpu) {
    if (cpu >= 0) set(0, only(cpu));
  }
  // Pins every thread of process `pid`: the CPU time measured is the whole
  // process's, the log client's sending thread included.
  static void pin_process(pid_t pid, int cpu) {
    if (cpu >= 0) set_all_threads(pid, only(cpu));
  }
  // Lets the calling thread run anywhere but `cpu`, when there is anywhere else.
  void avoid(int cpu) const {
    cpu_set_t others = all();
    if (cpu >= 0 && cpus_.size() > 1) CPU_CLR(cpu, &others);
    set(0, others);
  }

 private:
  cpu_set_t all() const {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus_) CPU_SET(cpu, &set);
    return set;
  }
  static cpu_set_t only(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return one;
  }
  static void set(pid_t tid, const cpu_set_t& set) {
    if (CPU_COUNT(&set) > 0) sched_setaffinity(tid, sizeof set, &set);
  }
  static void set_all_threads(pid_t pid, const cpu_set_t& cpus) {
    DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (tasks == nullptr) return;
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') set(static_cast<pid_t>(std::atoi(entry->d_name)), cpus);
    }
    closedir(tasks);
  }
  std::vector<int> cpus_;
};

constexpr int kRounds = 9;

// One round: convbin once (outside the timing), then the parser over the
// captures twice.
void BM_RecordedCaptures(benchmark::State& state) {
  const std::string& stream = recorded_captures();
  if (stream.empty() || !have_convbin()) {
    state.SkipWithError("no recorded captures under " TESSEL_SHARED_DATA_DIR " or no convbin");
    return;
  }
  QuietStdout quiet;
  auto parser = std::make_unique<gnssd::UbloxMsgParser>();
  Rounds& rounds = all_rounds()["parser"] = Rounds{};
  Processors processors;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Processors::pin_process(getpid(), processors.of_round(round++));
    const double anchor = convbin_rate();
    state.ResumeTiming();
    const double cpu_start = clock_seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int pass = 0; pass < 2; ++pass) parse_in_chunks(*parser, stream);
    const double cpu = clock_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_start;
    rounds.add(2 * double(stream.size()) / 1e6 / cpu, anchor);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * 2 * stream.size()));
}

std::string raw_event(const char* bytes, size_t size) {
  MessageBuilder msg;
  auto event = msg.initEvent();
  event.setLogMonoTime(5000000000ull);
  event.setUbloxRaw(capnp::Data::Reader(reinterpret_cast<const capnp::byte*>(bytes), size));
  auto flat = msg.toBytes();
  return std::string(reinterpret_cast<const char*>(flat.begin()), flat.size());
}

// The gnssd program between shared-memory queues of its own, with readers
// on both of its services; its CPU time (all its threads) in steady state.
void BM_GnssdEndToEnd(benchmark::State& state) {
  const std::string& stream = recorded_captures();
  if (stream.empty() || access(GNSSD_PROGRAM, X_OK) != 0 || !have_convbin()) {
    state.SkipWithError("no recorded captures, no gnssd program or no convbin");
    return;
  }
  const std::string prefix = "gnssd_bench_" + std::to_string(getpid());
  mkdir(("/dev/shm/" + prefix).c_str(), 0755);
  setenv("VORANT_PREFIX", prefix.c_str(), 1);
  {
    std::unique_ptr<Context> context(Context::create());
    std::unique_ptr<PubSocket> raw(PubSocket::create(context.get(), "ubloxRaw"));
    std::unique_ptr<SubSocket> gnss(SubSocket::create(context.get(), "ubloxGnss"));
    std::unique_ptr<SubSocket> location(SubSocket::create(context.get(), "gpsLocationExternal"));
    const pid_t gnssd = fork();
    if (gnssd == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      execl(GNSSD_PROGRAM, GNSSD_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
    // The program registers as a reader once started.
    while (!raw->all_readers_updated()) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    std::vector<std::string> events;
    const size_t chunk = size_t(state.range(0));
    for (size_t pos = 0; pos < stream.size(); pos += chunk) {
      events.push_back(raw_event(stream.data() + pos, std::min(chunk, stream.size() - pos)));
    }
    // Events go out in bursts of about a megabyte, well inside the 10 MB
    // ring, and the sender sleeps while gnssd works through one: a sender
    // spinning beside gnssd would share its core and slow it down.
    auto wait_until_read = [&] {
      while (!raw->all_readers_updated()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    };
    auto send_all = [&] {
      size_t in_flight = 0;
      for (std::string& e : events) {
        raw->send(e.data(), e.size());
        in_flight += e.size();
        if (in_flight >= (1u << 20)) {
          wait_until_read();
          in_flight = 0;
        }
      }
      wait_until_read();
    };
    // A running daemon has long touched every page of its queue rings:
    // first let the input ring wrap, then count from here.
    for (size_t sent = 0; sent < 3 * DEFAULT_SEGMENT_SIZE; sent += stream.size()) send_all();
    clockid_t gnssd_clock;
    clock_getcpuclockid(gnssd, &gnssd_clock);
    // One round: convbin once while gnssd waits for input, then gnssd's CPU
    // time over a few passes.
    const int passes = 16;
    Rounds& rounds = all_rounds()["end_to_end/" + std::to_string(chunk)] = Rounds{};
    double user = 0, system = 0;
    Processors processors;
    int round = 0;
    for (auto _ : state) {
      // convbin and gnssd on one processor, the sender elsewhere.
      const int processor = processors.of_round(round++);
      Processors::pin_thread(processor);
      const double anchor = convbin_rate();
      processors.avoid(processor);
      Processors::pin_process(gnssd, processor);
      const double cpu_start = clock_seconds(gnssd_clock);
      const auto times_start = user_system_seconds(gnssd);
      for (int pass = 0; pass < passes; ++pass) send_all();
      const double cpu = clock_seconds(gnssd_clock) - cpu_start;
      const auto times_end = user_system_seconds(gnssd);
      user += times_end.first - times_start.first;
      system += times_end.second - times_start.second;
      rounds.add(passes * double(stream.size()) / 1e6 / cpu, anchor);
    }
    kill(gnssd, SIGTERM);
    waitpid(gnssd, nullptr, 0);
    state.SetBytesProcessed(int64_t(state.iterations() * passes * stream.size()));
    // Waiting for input (signals, sleeps) shows as system time.
    if (user + system > 0) bench_summary::record("end_to_end_system/" + std::to_string(chunk), system / (user + system));
  }
  unsetenv("VORANT_PREFIX");
  std::system(("rm -rf '/dev/shm/" + prefix + "'").c_str());
}

void BM_RealisticMix(benchmark::State& state) { run_stream(state, realistic_second()); }
void BM_RandomGarbage(benchmark::State& state) { run_stream(state, random_bytes(1 << 20)); }
void BM_FalseStarts(benchmark::State& state) { run_stream(state, false_starts(1 << 20)); }

BENCHMARK(BM_RealisticMix);
BENCHMARK(BM_RandomGarbage);
BENCHMARK(BM_FalseStarts);
BENCHMARK(BM_RecordedCaptures)->Iterations(kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnssdEndToEnd)->Arg(4096)->Arg(65536)->Iterations(kRounds)->Unit(benchmark::kMillisecond)->UseRealTime();

// "<what>: <rate> MB/s, convbin <rate> MB/s, ratio <r>x (...)": medians of
// the rounds and the median of the rounds' ratios, with the lowest.
void print_rounds(const std::string& what, const std::string& name) {
  const auto found = all_rounds().find(name);
  if (found == all_rounds().end() || found->second.rates.empty()) return;
  const Rounds& rounds = found->second;
  std::vector<double> ratios;
  for (size_t i = 0; i < rounds.rates.size(); ++i) {
    if (rounds.anchors[i] > 0) ratios.push_back(rounds.rates[i] / rounds.anchors[i]);
  }
  if (ratios.empty()) return;
  std::printf("%s: %.4g MB/s, convbin %.4g MB/s, ratio %.2fx (goal >= 10x; median of %zu rounds side by side, "
              "lowest %.2fx)\n",
              what.c_str(), median(rounds.rates), median(rounds.anchors), median(ratios), ratios.size(),
              *std::min_element(ratios.begin(), ratios.end()));
}

void print_summary() {
  std::printf("recorded captures, %.1f MB, CPU time:\n", double(recorded_captures().size()) / 1e6);
  print_rounds("  gnssd parser in process", "parser");
  for (const char* chunk : {"4096", "65536"}) {
    print_rounds(std::string("  gnssd program through the shared-memory queues, raw events of ") + chunk + " bytes",
                 std::string("end_to_end/") + chunk);
    const std::string system = std::string("end_to_end_system/") + chunk;
    if (bench_summary::has(system)) std::printf("    of which system time: %.0f %%\n", 100 * bench_summary::get(system));
  }
}

}  // namespace

int main(int argc, char** argv) { return bench_summary::run(argc, argv, print_summary); }
