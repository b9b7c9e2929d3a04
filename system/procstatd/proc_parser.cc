/*
 * Parses text from the kernel's /proc files into plain structs and keeps a per-pid cache of each
 * process's exe link and command line. The stream parsers read an already opened stream, and
 * procStat takes the text of one stat file. The cache is a function-local static map that
 * getProcExtraInfo fills and pruneProcCache trims using the list that pids returns, so entries of
 * exited processes stay until a prune runs.
 */
#include "system/procstatd/proc_parser.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

#include "common/swaglog.h"
#include "common/util.h"
#include "plexa/messaging/plexa_assert.h"

namespace Parser {

namespace {

// A function-local static, built on first use and shared by getProcExtraInfo, pruneProcCache and
// procCache.
std::unordered_map<int, ProcCache>& cache() {
  static std::unordered_map<int, ProcCache> proc_cache;
  return proc_cache;
}

bool all_digits(const char* s) {
  // An empty name does not count as numeric.
  if (*s == '\0') return false;
  for (; *s; s++) {
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
  }
  return true;
}

void split_whitespace(const std::string& text, std::vector<std::string>& out) {
  std::istringstream stream(text);
  std::string field;
  while (stream >> field) out.push_back(std::move(field));
}

// The number of fields in a stat line, counting the name as one; any other count is rejected.
constexpr size_t kStatFields = 52;

}  // namespace

std::vector<CPUTime> cpuTimes(std::istream& stream) {
  std::vector<CPUTime> result;
  std::string line;
  std::getline(stream, line);  // the total over all CPUs
  while (std::getline(stream, line)) {
    // Stops at the first line not starting with "cpu"; for "cpu0 10 ...", substr(3) leaves "0 10
    // ...", so id reads 0.
    if (line.empty() || line.compare(0, 3, "cpu") != 0) break;
    std::istringstream fields(line.substr(3));
    CPUTime t;
    fields >> t.id >> t.utime >> t.ntime >> t.stime >> t.itime >> t.iowtime >> t.irqtime >>
        t.sirqtime;
    // A line missing any of the eight numbers is dropped.
    if (!fields.fail()) result.push_back(t);
  }
  return result;
}

std::map<std::string, uint64_t> memInfo(std::istream& stream) {
  std::map<std::string, uint64_t> mem;
  std::string line;
  while (std::getline(stream, line)) {
    std::istringstream fields(line);
    std::string key;
    uint64_t kb = 0;
    // "MemTotal: 16384 kB" gives key "MemTotal:" with 16777216; a line with no number is skipped.
    if (fields >> key >> kb) mem[key] = kb * 1024;
  }
  return mem;
}

std::vector<int> pids(const std::string& proc_dir) {
  std::vector<int> ids;
  DIR* d = opendir(proc_dir.c_str());
  PLEXA_ASSERT(d);
  while (dirent* de = readdir(d)) {
    // all_digits keeps out names such as "self"; a digit name too large for int makes stoi throw
    // out_of_range and is skipped.
    if (de->d_type != DT_DIR || !all_digits(de->d_name)) continue;
    try {
      ids.push_back(std::stoi(de->d_name));
    } catch (const std::out_of_range&) {
    }
  }
  closedir(d);
  return ids;
}

std::optional<ProcStat> procStat(const std::string& stat) {
  const size_t open = stat.find('(');
  // rfind is used because the name can itself hold ')': in "12 (a) b) S 1 ..." the name is "a) b".
  const size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    return std::nullopt;
  }

  // The name may hold any bytes, parentheses and white space included, so it
  // is taken whole and only the text around it is split.
  ProcStat p;
  p.name = stat.substr(open + 1, close - open - 1);
  std::vector<std::string> fields;
  split_whitespace(stat.substr(0, open), fields);
  fields.push_back(p.name);
  split_whitespace(stat.substr(close + 1), fields);

  try {
    if (fields.size() != kStatFields) throw std::invalid_argument("stat");
    p.pid = std::stoi(fields[0]);
    // fields[1] is the name, so the state is fields[2]; split pieces are never empty, so [0]
    // exists.
    p.state = fields[2][0];
    p.ppid = std::stoi(fields[3]);
    p.utime = std::stoull(fields[13]);
    p.stime = std::stoull(fields[14]);
    p.cutime = std::stoll(fields[15]);
    p.cstime = std::stoll(fields[16]);
    p.priority = std::stoll(fields[17]);
    p.nice = std::stoll(fields[18]);
    p.num_threads = std::stoll(fields[19]);
    p.starttime = std::stoull(fields[21]);
    p.vms = std::stoull(fields[22]);
    p.rss = std::stoll(fields[23]);
    p.processor = std::stoi(fields[38]);
  } catch (const std::logic_error& e) {
    LOGE("failed to parse procStat (%s) :%s", e.what(), stat.c_str());
    return std::nullopt;
  }
  return p;
}

std::vector<std::string> cmdline(std::istream& stream) {
  std::vector<std::string> args;
  size_t budget = kMaxCmdlineBytes;
  std::string piece;
  // A 5000-byte argument is cut to 4096 bytes, which uses up the budget and ends the loop.
  while (budget > 0 && std::getline(stream, piece, '\0')) {
    // Adjacent NUL bytes give empty pieces, which cost nothing from the budget.
    if (piece.empty()) continue;
    if (piece.size() > budget) piece.resize(budget);
    budget -= piece.size();
    args.push_back(std::move(piece));
  }
  return args;
}

const ProcCache& getProcExtraInfo(int pid, const std::string& name) {
  // operator[] creates a default entry with pid 0, which fails the test below and is filled in; a
  // reused pid with the same name keeps its old entry.
  ProcCache& entry = cache()[pid];
  if (entry.pid == pid && entry.name == name) return entry;

  const std::string dir = "/proc/" + std::to_string(pid);
  entry.pid = pid;
  entry.name = name;
  entry.exe = util::readlink(dir + "/exe");
  std::ifstream stream(dir + "/cmdline", std::ios::binary);
  // If the cmdline file cannot be opened, the process gets an empty argument list.
  entry.cmdline = stream.is_open() ? cmdline(stream) : std::vector<std::string>();
  return entry;
}

void pruneProcCache(const std::vector<int>& live_pids) {
  const std::unordered_set<int> live(live_pids.begin(), live_pids.end());
  auto& entries = cache();
  for (auto it = entries.begin(); it != entries.end();) {
    // erase returns the next iterator, so the loop moves forward on both branches.
    it = live.count(it->first) ? std::next(it) : entries.erase(it);
  }
}

const std::unordered_map<int, ProcCache>& procCache() { return cache(); }

}  // namespace Parser
