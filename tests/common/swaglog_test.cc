// The log client seen from outside: a stand-in collector bound at the log
// endpoint receives what separate emitter processes send under a table of
// environments, and each emitter's standard output shows the echo.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The process environment array, declared here because the standard headers need not declare it;
// clean_environment copies from it.
extern char** environ;

namespace {

// One emitter command-line triple, passed as KIND LEVEL TEXT in field order.
struct Record {
  const char* kind;  // "e", "ef", "te" or "te<frame id>"
  // Decimal text handed unchanged to the emitter's atoi, so "300" arrives as the int 300.
  const char* level;
  const char* text;
};

// One emitter process. run_emitter uses env and records, collect compares its standard output with
// echo, and the test compares what the collector got with sent.
struct LogRun {
  std::vector<std::string> env;      // NAME=value added to a clean environment
  // The emitter writes these in command-line order, and sent lists the records that get through in
  // that same order unless any_order is set.
  std::vector<Record> records;
  std::string echo;                  // expected standard output; F is the file name
  std::vector<std::string> sent;     // expected level byte + JSON, see normalize()
  bool any_order = false;            // records of several threads
};

// Longer than the client's first formatting buffer of 512 bytes.
const std::string kLongTextStorage(600, 'x');
// Points into a namespace-scope string, so the pointer stays valid for the whole binary and can
// sit in the table as a plain const char*.
const char* const kLongText = kLongTextStorage.c_str();

// The ctx expected when no context variable is set. Keys are in sorted order, and set variables
// add keys such as daemon and dongle_id in their sorted places.
const char kCtxPlain[] = R"({"device": "", "dirty": true, "version": "2024.04.18"})";

// Builds one expected record as normalize leaves it: created is C and filename is F. funcname is
// "emit" because the emitter passes that name. msg is pasted in raw, so callers pass it already
// quoted as a JSON string or as an object.
std::string record_json(const std::string& ctx, int level, int line, const std::string& msg) {
  return R"({"created": C, "ctx": )" + ctx + R"(, "filename": "F", "funcname": "emit", "levelnum": )" +
         std::to_string(level) + R"(, "lineno": )" + std::to_string(line) + R"(, "msg": )" + msg + "}";
}

LogRun concurrent_run() {
  LogRun run{{}, {{"threads", "20", "par"}}, "", {}, true};
  for (int t = 0; t < 8; t++) {
    for (int j = 0; j < 25; j++) {
      const std::string text = "par " + std::to_string(t) + "-" + std::to_string(j);
      run.sent.push_back("\x14" + record_json(kCtxPlain, 20, 7, "\"" + text + "\""));
    }
  }
  return run;
}

// Built once, on the first call. collect and the test both index it by position, so run i always
// gets the file name prefix + i + ".cc".
const std::vector<LogRun>& runs() {
  // The level byte is the level cast to char, so 40 gives 0x28 and 300 gives 300 - 256 = 44,
  // written "\x2c". A te record with frame 4294967295 is expected to carry no frame_id key.
  static const std::vector<LogRun> table = {
      // No configuration: warnings and above are echoed, all levels are sent,
      // timestamp records and empty texts are dropped. Formats of every kind
      // give printf's text, also past the first 512 bytes.
      {{},
       {{"e", "40", "boom"},
        {"e", "20", "quiet info"},
        {"e", "30", "warn \"q\"\ttab\x01 \xc3\xa9"},
        {"e", "40", ""},
        {"te", "30", "stamp ignored"},
        {"te7", "30", "also ignored"},
        {"ef", "40", "mixed"},
        {"ef", "40", kLongText}},
       "F: boom\nF: warn \"q\"\ttab\x01 \xc3\xa9\nF: mixed 2.50|   42|ff\nF: " + std::string(kLongText) +
           " 2.50|   42|ff\n",
       {"\x28" + record_json(kCtxPlain, 40, 7, R"("boom")"),
        "\x14" + record_json(kCtxPlain, 20, 7, R"("quiet info")"),
        "\x1e" + record_json(kCtxPlain, 30, 7, R"("warn \"q\"\ttab\u0001 )" "\xc3\xa9\""),
        "\x28" + record_json(kCtxPlain, 40, 7, R"("mixed 2.50|   42|ff")"),
        "\x28" + record_json(kCtxPlain, 40, 7, "\"" + std::string(kLongText) + " 2.50|   42|ff\"")}},
      // Full context, debug echo.
      {{"MANAGER_DAEMON=procstatd", "DONGLE_ID=0123abcd", "CLEAN=1", "LOGPRINT=debug"},
       {{"e", "10", "debug shown"}, {"e", "50", "critical"}},
       "F: debug shown\nF: critical\n",
       {"\x0a" + record_json(R"({"daemon": "procstatd", "device": "", "dirty": false, )"
                             R"("dongle_id": "0123abcd", "version": "2024.04.18"})",
                             10, 7, R"("debug shown")"),
        "\x32" + record_json(R"({"daemon": "procstatd", "device": "", "dirty": false, )"
                             R"("dongle_id": "0123abcd", "version": "2024.04.18"})",
                             50, 7, R"("critical")")}},
      // Timestamp records, with and without a frame id; info echo.
      {{"LOG_TIMESTAMPS=", "LOGPRINT=info", "MANAGER_DAEMON=clocktickd"},
       {{"te", "20", "frame start"},
        {"te7", "20", "frame 7"},
        {"te4294967295", "20", "no frame"},
        {"e", "10", "debug hidden"},
        {"e", "20", "info shown"}},
       "F: frame start\nF: frame 7\nF: no frame\nF: info shown\n",
       {"\x14" + record_json(R"({"daemon": "clocktickd", "device": "", "dirty": true, "version": "2024.04.18"})",
                             20, 8, R"({"timestamp": {"event": "frame start", "time": "T"}})"),
        "\x14" + record_json(R"({"daemon": "clocktickd", "device": "", "dirty": true, "version": "2024.04.18"})",
                             20, 9, R"({"timestamp": {"event": "frame 7", "frame_id": "7", "time": "T"}})"),
        "\x14" + record_json(R"({"daemon": "clocktickd", "device": "", "dirty": true, "version": "2024.04.18"})",
                             20, 9, R"({"timestamp": {"event": "no frame", "time": "T"}})"),
        "\x0a" + record_json(R"({"daemon": "clocktickd", "device": "", "dirty": true, "version": "2024.04.18"})",
                             10, 7, R"("debug hidden")"),
        "\x14" + record_json(R"({"daemon": "clocktickd", "device": "", "dirty": true, "version": "2024.04.18"})",
                             20, 7, R"("info shown")")}},
      // An unknown LOGPRINT keeps the default; an empty DONGLE_ID still counts
      // as set; the level byte is the level's low 8 bits.
      {{"LOGPRINT=verbose", "DONGLE_ID="},
       {{"e", "20", "hidden"}, {"e", "300", "wide level"}},
       "F: wide level\n",
       {"\x14" + record_json(R"({"device": "", "dirty": true, "dongle_id": "", "version": "2024.04.18"})",
                             20, 7, R"("hidden")"),
        "\x2c" + record_json(R"({"device": "", "dirty": true, "dongle_id": "", "version": "2024.04.18"})",
                             300, 7, R"("wide level")")}},
      // Records from several threads at once stay whole.
      concurrent_run(),
  };
  return table;
}

// The next search starts after the inserted text, so a replacement that contains from is not
// scanned again. Example: "F: a\nF: b" with "F: " replaced by "x.cc: " gives "x.cc: a\nx.cc: b".
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// Realtime clock in seconds; normalize requires created to lie within a minute of it.
double wall_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Boot clock in nanoseconds. The ULL constant makes the multiplication unsigned long long, so
// large tv_sec values do not overflow.
unsigned long long boot_now() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return ts.tv_sec * 1000000000ULL + ts.tv_nsec;
}

// Checks the variable parts of a record and replaces them by placeholders:
// the creation time by C, the boot-clock text by T, the file name by F.
std::string normalize(std::string json, const std::string& filename,
                      unsigned long long boot_before) {
  // A record must start with exactly this prefix, and its number is parsed right after it.
  const std::string created = "{\"created\": ";
  EXPECT_EQ(json.compare(0, created.size(), created), 0) << json;
  const char* number = json.c_str() + created.size();
  char* end = nullptr;
  // strtod stops at the first character that is not part of the number, leaving end on the comma
  // that follows.
  const double seconds = std::strtod(number, &end);
  char again[40];
  // Printing the parsed value again with %.17g and comparing the text checks that the client wrote
  // all 17 significant digits.
  std::snprintf(again, sizeof again, "%.17g", seconds);
  EXPECT_EQ(std::string(number, static_cast<const char*>(end)), again) << "created is not written with 17 digits";
  EXPECT_NEAR(seconds, wall_now(), 60.0);
  // Only the characters from the prefix to end are replaced by C.
  json.replace(created.size(), static_cast<size_t>(end - number), "C");

  const std::string time_key = "\"time\": \"";
  // Only the first "time" key is examined. Plain records have none and skip this step.
  const size_t at = json.find(time_key);
  if (at != std::string::npos) {
    const size_t from = at + time_key.size();
    const size_t to = json.find('"', from);
    const std::string digits = json.substr(from, to - from);
    // The boot-clock text must be bare decimal digits, with no sign, point or exponent.
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
    const unsigned long long nanos = std::strtoull(digits.c_str(), nullptr, 10);
    // The time must fall between the reading taken before the first attempt and now.
    EXPECT_GE(nanos, boot_before);
    EXPECT_LE(nanos, boot_now());
    json.replace(from, digits.size(), "T");
  }
  // Puts F back in place of this run's real file name, matching record_json.
  return replace_all(json, "\"filename\": \"" + filename + "\"", "\"filename\": \"F\"");
}

// Copies the current environment without the five variables the log client reads, then appends the
// run's own entries. The returned pointers point into storage, so storage must outlive them and
// must not change after the call.
std::vector<char*> clean_environment(const std::vector<std::string>& extra,
                                     std::vector<std::string>& storage) {
  static const char* const kLogVars[] = {"LOGPRINT=", "DONGLE_ID=", "MANAGER_DAEMON=", "CLEAN=",
                                         "LOG_TIMESTAMPS="};
  for (char** e = environ; *e; e++) {
    bool drop = false;
    // The prefix includes '=', so only that exact name is dropped; for example LOGPRINTX=1 is
    // kept.
    for (const char* var : kLogVars) drop |= std::strncmp(*e, var, std::strlen(var)) == 0;
    if (!drop) storage.push_back(*e);
  }
  storage.insert(storage.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  // Pointers are taken only after storage has stopped growing. An earlier push_back could
  // reallocate storage and move short strings, which would invalidate them.
  for (auto& s : storage) envp.push_back(&s[0]);
  // execve needs the array to end with a null pointer.
  envp.push_back(nullptr);
  return envp;
}

// Runs the emitter and returns its standard output.
std::string run_emitter(const LogRun& run, const std::string& filename) {
  // The first entry is both execve's path and the child's argv[0], followed by the file name and
  // one triple per record, as the emitter's usage expects.
  std::vector<std::string> args = {LOG_EMITTER_PATH, filename};
  for (const Record& r : run.records) {
    args.push_back(r.kind);
    args.push_back(r.level);
    args.push_back(r.text);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::vector<std::string> env_storage;
  std::vector<char*> envp = clean_environment(run.env, env_storage);

  int out[2];
  // This text cannot match any expected echo, so the comparison in collect reports the failure.
  if (pipe(out) != 0) return "pipe failed";
  const pid_t pid = fork();
  // In the child, standard output becomes the pipe's write end. Both original descriptors are
  // closed so that only the child's standard output holds the pipe open.
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execve(argv[0], argv.data(), envp.data());
    // Reached only if execve fails. _exit skips the exit handlers and test teardown of this forked
    // copy, and the status 127 fails the exit check below.
    _exit(127);
  }
  // Without this close the parent itself would keep the write end open, and read would never
  // return 0.
  close(out[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  // Called only after the pipe is drained, so a child with a lot of output cannot block on a full
  // pipe while the parent waits.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "emitter status " << status;
  return text;
}

// Decodes pairs of hex digits and ignores a trailing odd digit; "7b7d" gives "{}". stoi throws on
// a pair that is not hex.
std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// One pass of every run past a fresh collector. False when the collector got
// fewer records than sent, as when another test took over the endpoint.
bool collect(const std::string& prefix, std::vector<std::string>& filenames,
             std::vector<std::string>& received) {
  // Total of every run's sent list; with this table, 5 + 2 + 5 + 2 + 200 = 214.
  size_t expected_count = 0;
  for (const LogRun& run : runs()) expected_count += run.sent.size();
  const std::string output = "/tmp/" + prefix + "records";

  // Runs the collector script with the build's Python, passing the prefix, the expected count, 5
  // and the output path.
  const std::string command = std::string(TESSEL_SYSTEM_PYTHON) + " " + LOG_COLLECTOR_PATH + " " +
                              prefix + " " + std::to_string(expected_count) + " 5 " + output;
  FILE* collector = popen(command.c_str(), "r");
  if (collector == nullptr) return false;
  // Static to keep the 64 KiB buffer off the stack; it is reused for the ready line and for every
  // record line.
  static char line[1 << 16];
  // The emitters are started only after the collector has printed its ready line.
  if (!fgets(line, sizeof line, collector) || std::string(line) != "ready\n") {
    pclose(collector);
    return false;
  }

  // Cleared so a retry does not keep the file names of an earlier attempt.
  filenames.clear();
  for (size_t i = 0; i < runs().size(); i++) {
    filenames.push_back(prefix + std::to_string(i) + ".cc");
    const std::string echo = run_emitter(runs()[i], filenames.back());
    // The expected echo gets the real file name in place of each "F: ".
    EXPECT_EQ(echo, replace_all(runs()[i].echo, "F: ", filenames.back() + ": ")) << "run " << i;
  }

  // pclose waits for the collector to exit, so the output file is complete before it is read.
  pclose(collector);
  received.clear();
  FILE* records = fopen(output.c_str(), "r");
  if (records == nullptr) return false;
  while (fgets(line, sizeof line, records)) {
    unsigned level = 0;
    char ok[8] = {};
    // The same size as line, so %s, which reads from line, cannot overrun it.
    static char hex[sizeof line];
    // Each line is a decimal level, a status word and the record in hex; %7s leaves room for the
    // NUL in the 8-byte buffer.
    EXPECT_EQ(std::sscanf(line, "%u %7s %s", &level, ok, hex), 3) << line;
    EXPECT_STREQ(ok, "ok") << "Python's json module refused a record";
    // Rebuilt as the level's low byte followed by the JSON, the same shape as LogRun::sent.
    received.push_back(std::string(1, static_cast<char>(level)) + from_hex(hex));
  }
  fclose(records);
  std::remove(output.c_str());
  // Only an exact count passes; the test then slices received per run by these counts.
  return received.size() == expected_count;
}

TEST(LogClient, CollectorReceivesExactRecordsAndEchoFollowsLogprint) {
  // Taken once before every attempt, so the time fields of any attempt lie above it.
  const unsigned long long boot_before = boot_now();
  std::vector<std::string> filenames;
  std::vector<std::string> received;
  bool complete = false;
  // Up to three attempts, each with a prefix that is new for the process and the attempt.
  for (int attempt = 0; attempt < 3 && !complete; attempt++) {
    const std::string prefix =
        "swaglog-test-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + "-";
    complete = collect(prefix, filenames, received);
  }
  ASSERT_TRUE(complete) << "the collector missed records in every attempt (" << received.size()
                        << " in the last)";

  // collect ran and waited for the emitters one at a time, so run i's records follow those of run
  // i - 1 and can be taken in sequence.
  size_t next = 0;
  for (size_t i = 0; i < runs().size(); i++) {
    std::vector<std::string> got;
    for (size_t k = 0; k < runs()[i].sent.size(); k++) {
      const std::string& record = received[next++];
      got.push_back(record.substr(0, 1) + normalize(record.substr(1), filenames[i], boot_before));
    }
    std::vector<std::string> want = runs()[i].sent;
    // For concurrent runs only the set of records is compared, so both sides are sorted first.
    if (runs()[i].any_order) {
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
    }
    for (size_t k = 0; k < want.size(); k++) {
      // The level byte is checked separately so that a mismatch message names it.
      EXPECT_EQ(got[k][0], want[k][0]) << "level byte of run " << i;
      EXPECT_EQ(got[k].substr(1), want[k].substr(1)) << "run " << i;
    }
  }
}

}  // namespace
