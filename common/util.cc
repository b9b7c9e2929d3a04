/*
 * Thin wrappers over Linux system calls and the C and C++ libraries for thread scheduling, file
 * and directory access, environment lookup, random values, string tests, shell output and time.
 * Failures mostly show in the return value: a negative number, an empty string, false or a null
 * pointer. Several wrappers repeat a call while it fails with EINTR, so a signal arriving mid-call
 * does not surface as an error. The thread settings act on the calling thread, found through the
 * gettid system call.
 */
#include "common/util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace util {
inline namespace common_edition {

namespace {

// Kernel id of the calling thread, so the scheduling and affinity calls below change that thread
// only.
pid_t thread_id() { return static_cast<pid_t>(syscall(SYS_gettid)); }

}  // namespace

int set_thread_name(const char* name) {
  return prctl(PR_SET_NAME, reinterpret_cast<unsigned long>(name), 0, 0, 0);
}

int set_realtime_priority(int level) {
  sched_param sa{};
  sa.sched_priority = level;
  // SCHED_FIFO at the given level; the call returns -1 when the level is outside the policy's
  // range or the process lacks the privilege.
  return sched_setscheduler(thread_id(), SCHED_FIFO, &sa);
}

int set_core_affinity(const std::vector<int>& cores) {
  cpu_set_t cpu;
  CPU_ZERO(&cpu);
  for (const int core : cores) {
    // Core numbers below 0 or at or above CPU_SETSIZE are skipped rather than handed to CPU_SET,
    // which does not check its range.
    if (core >= 0 && core < CPU_SETSIZE) CPU_SET(core, &cpu);
  }
  return sched_setaffinity(thread_id(), sizeof cpu, &cpu);
}

int set_file_descriptor_limit(uint64_t limit) {
  rlimit lim{};
  const int got = getrlimit(RLIMIT_NOFILE, &lim);
  if (got != 0) return got;
  // Only the soft limit changes; the hard limit read above is written back as it was, so asking
  // for more than it makes setrlimit fail.
  lim.rlim_cur = limit;
  const int set = setrlimit(RLIMIT_NOFILE, &lim);
  return set < 0 ? set : 0;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::in);
  if (!f.is_open()) return std::string();

  f.seekg(0, std::ios::end);
  const std::streamoff size = f.tellg();
  if (f.good() && size > 0) {
    std::string result(static_cast<size_t>(size), '\0');
    f.seekg(0, std::ios::beg);
    f.read(&result[0], size);
    if (f.good() || f.eof()) {
      // gcount trims the string when fewer bytes arrive than the size promised, for example when
      // the file shrank between the seek and the read.
      result.resize(static_cast<size_t>(f.gcount()));
      return result;
    }
  }
  // Files of the process file system report a size of 0: read what comes.
  f.clear();
  std::ostringstream stream;
  // Copies from the stream's current position until end of file; for a file that reports size 0
  // that position is still the start.
  stream << f.rdbuf();
  return stream.str();
}

std::map<std::string, std::string> read_files_in_dir(const std::string& path) {
  std::map<std::string, std::string> ret;
  DIR* d = opendir(path.c_str());
  if (d == nullptr) return ret;
  while (dirent* de = readdir(d)) {
    // Keys are bare entry names; '.' and '..' report DT_DIR and are skipped, while entries of type
    // DT_UNKNOWN are read as files.
    if (de->d_type != DT_DIR) ret[de->d_name] = read_file(path + "/" + de->d_name);
  }
  closedir(d);
  return ret;
}

int write_file(const char* path, const void* data, size_t size, int flags, mode_t mode) {
  constexpr int kRetries = 100;
  int fd = -1;
  // At most 101 attempts (the first plus kRetries) while open is interrupted; any other error ends
  // the loop at once.
  for (int attempt = 0; attempt <= kRetries; attempt++) {
    fd = open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) break;
  }
  if (fd < 0) return -1;

  ssize_t n = -1;
  for (int attempt = 0; attempt <= kRetries; attempt++) {
    n = write(fd, data, size);
    if (n >= 0 || errno != EINTR) break;
  }
  close(fd);
  // A short write is not continued: 0 only when one write took every byte, so 1000 of 4096 bytes
  // gives -1. The descriptor is closed either way.
  return (n >= 0 && static_cast<size_t>(n) == size) ? 0 : -1;
}

FILE* safe_fopen(const char* filename, const char* mode) {
  FILE* fp = nullptr;
  do {
    fp = std::fopen(filename, mode);
  } while (fp == nullptr && errno == EINTR);
  return fp;
}

size_t safe_fwrite(const void* ptr, size_t size, size_t count, FILE* stream) {
  size_t written = 0;
  // After a partial write the next call starts at the first unwritten element: 4 of 10 done moves
  // the pointer 4 * size bytes on.
  while (written < count) {
    const size_t n = std::fwrite(static_cast<const char*>(ptr) + written * size, size,
                                 count - written, stream);
    if (n == 0 && errno != EINTR) break;
    written += n;
  }
  return written;
}

int safe_fflush(FILE* stream) {
  int ret = EOF;
  do {
    ret = std::fflush(stream);
  } while (ret == EOF && errno == EINTR);
  return ret;
}

int safe_ioctl(int fd, unsigned long request, void* argp) {
  int ret = -1;
  do {
    ret = ioctl(fd, request, argp);
  } while (ret == -1 && errno == EINTR);
  return ret;
}

std::string readlink(const std::string& path) {
  char buf[4096];
  // One byte of the buffer is held back. A target longer than 4095 bytes comes back cut to that
  // length; an error gives an empty string.
  const ssize_t len = ::readlink(path.c_str(), buf, sizeof buf - 1);
  if (len < 0) return std::string();
  return std::string(buf, static_cast<size_t>(len));
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

namespace {

bool is_directory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool create_directory_tree(std::string path, mode_t mode) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();

  if (mkdir(path.c_str(), mode) == 0) return true;
  if (errno == EEXIST) return is_directory(path);
  if (errno != ENOENT) return false;

  const size_t slash = path.rfind('/');
  // There is no parent to create: either a single relative name, or a path whose parent is the
  // root.
  if (slash == std::string::npos || slash == 0) return false;
  if (!create_directory_tree(path.substr(0, slash), mode)) return false;

  // '/x/y/' with /x missing: mkdir('/x/y') fails with ENOENT, '/x' is made, then '/x/y'. EEXIST
  // here covers another process creating it in between.
  if (mkdir(path.c_str(), mode) == 0) return true;
  return errno == EEXIST && is_directory(path);
}

}  // namespace

bool create_directories(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  return create_directory_tree(path, mode);
}

std::string getenv(const char* key, std::string default_val) {
  const char* value = ::getenv(key);
  return value ? std::string(value) : default_val;
}

int getenv(const char* key, int default_val) {
  const char* value = ::getenv(key);
  // atoi gives 0 for text that is not a number, so a variable that is set but malformed yields 0,
  // not the default; atof below behaves the same.
  return value ? std::atoi(value) : default_val;
}

float getenv(const char* key, float default_val) {
  const char* value = ::getenv(key);
  return value ? static_cast<float>(std::atof(value)) : default_val;
}

std::string hexdump(const uint8_t* in, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; i++) {
    // High nibble first: byte 0xa5 becomes 'a' then '5', and the output is twice the input length.
    out += digits[in[i] >> 4];
    out += digits[in[i] & 0x0f];
  }
  return out;
}

int random_int(int min, int max) {
  // Each call builds a fresh device and engine, seeded with one 32-bit draw; both bounds are
  // inclusive.
  std::random_device dev("/dev/urandom");
  std::mt19937 rng(dev());
  std::uniform_int_distribution<int> dist(min, max);
  return dist(rng);
}

std::string random_string(std::string::size_type length) {
  static const char chars[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::random_device dev("/dev/urandom");
  std::mt19937 rng(dev());
  // 0 to 61 covers the 62 characters of the table and leaves out its terminating NUL.
  std::uniform_int_distribution<int> dist(0, 61);
  std::string s;
  s.reserve(length);
  for (std::string::size_type i = 0; i < length; i++) s += chars[dist(rng)];
  return s;
}

std::string dir_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  // 'file' and '/file' both give an empty string; 'a/b/c' gives 'a/b'.
  if (slash == std::string::npos || slash == 0) return std::string();
  return path.substr(0, slash);
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string check_output(const std::string& command) {
  std::string result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buf[128];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf - 1, pipe)) > 0) result.append(buf, n);
  pclose(pipe);
  return result;
}

struct tm get_time() {
  const time_t now = time(nullptr);
  struct tm sys_time {};
  // UTC, not local time.
  gmtime_r(&now, &sys_time);
  return sys_time;
}

bool time_valid(struct tm sys_time) {
  const int year = 1900 + sys_time.tm_year;
  const int month = 1 + sys_time.tm_mon;
  // tm_year counts from 1900 and tm_mon from 0, so both are shifted before being compared with the
  // fixed threshold.
  return year > 2023 || (year == 2023 && month >= 6);
}

std::string string_format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list measure;
  // vsnprintf consumes a va_list, so the measuring pass runs on a copy and the writing pass on the
  // original.
  va_copy(measure, args);
  const int len = std::vsnprintf(nullptr, 0, fmt, measure);
  va_end(measure);
  std::string out;
  if (len > 0) {
    // One extra byte for the NUL that vsnprintf writes, trimmed after; an empty result or a
    // negative length leaves the string empty.
    out.assign(static_cast<size_t>(len) + 1, '\0');
    std::vsnprintf(&out[0], out.size(), fmt, args);
    out.resize(static_cast<size_t>(len));
  }
  va_end(args);
  return out;
}

}  // namespace common_edition
}  // namespace util
