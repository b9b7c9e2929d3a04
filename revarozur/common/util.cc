/*
 * Wraps small system calls used across the program: naming, scheduling and pinning the calling
 * thread, reading and writing whole files, reading environment variables with defaults, and hex
 * and path text helpers. Failures come back as a return code or an empty value.
 */
#include "revarozur/common/util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

inline namespace revarozur_edition {

int set_thread_name(const char* name) {
  // The kernel keeps at most 15 bytes of the name.
  return prctl(PR_SET_NAME, reinterpret_cast<unsigned long>(name), 0, 0, 0);
}

int set_realtime_priority(int level) {
  // The thread id rather than the process id, so only the calling thread becomes SCHED_FIFO at
  // this level.
  const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  struct sched_param param {};
  param.sched_priority = level;
  return sched_setscheduler(tid, SCHED_FIFO, &param);
}

int set_core_affinity(int core) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  // CPU_SET on a number outside the set would write past it.
  if (core >= 0 && core < CPU_SETSIZE) CPU_SET(core, &cpus);
  return sched_setaffinity(0, sizeof(cpus), &cpus);
}

}  // inline namespace revarozur_edition

namespace util {
inline namespace revarozur_edition {

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::in);
  if (!f.is_open()) return {};

  f.seekg(0, std::ios::end);
  const std::streamoff size = f.tellg();
  // Seeking to the end gives the size, so the whole file is read with one call; gcount trims the
  // result if the file shrank in between.
  if (f.good() && size > 0) {
    std::string result(static_cast<size_t>(size), '\0');
    f.seekg(0, std::ios::beg);
    f.read(&result[0], size);
    if (f.good() || f.eof()) {
      result.resize(static_cast<size_t>(f.gcount()));
      return result;
    }
  }
  // Files of the process file system report a size of 0: read what the
  // stream delivers instead.
  f.clear();
  f.seekg(0, std::ios::beg);
  std::stringstream buffer;
  buffer << f.rdbuf();
  return buffer.str();
}

std::map<std::string, std::string> read_files_in_dir(const std::string& path) {
  std::map<std::string, std::string> files;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), closedir);
  if (!dir) return files;
  while (struct dirent* entry = readdir(dir.get())) {
    if (entry->d_type == DT_DIR) continue;
    // Entries are keyed by bare name, so the map comes back sorted by name; directory entries,
    // including . and .., are skipped.
    files[entry->d_name] = read_file(path + "/" + entry->d_name);
  }
  return files;
}

int write_file(const char* path, const void* data, size_t size, int flags, mode_t mode) {
  int fd = -1;
  // Up to 101 attempts while open is interrupted by a signal.
  for (int tries = 0; tries <= 100; ++tries) {
    fd = open(path, flags, mode);
    if (fd != -1 || errno != EINTR) break;
  }
  if (fd == -1) return -1;
  ssize_t written = -1;
  for (int tries = 0; tries <= 100; ++tries) {
    written = write(fd, data, size);
    if (written != -1 || errno != EINTR) break;
  }
  close(fd);
  // A partial write counts as failure, so 0 means every byte went out in one call.
  return written == static_cast<ssize_t>(size) ? 0 : -1;
}

std::string readlink(const std::string& path) {
  char buffer[4096];
  // readlink does not end the text with a NUL, so the returned length sets the string's size; a
  // target longer than the buffer comes back cut short.
  const ssize_t length = ::readlink(path.c_str(), buffer, sizeof(buffer) - 1);
  if (length == -1) return {};
  return std::string(buffer, static_cast<size_t>(length));
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string getenv(const char* name, const char* default_value) {
  const char* value = ::getenv(name);
  return value ? value : default_value;
}

int getenv(const char* name, int default_value) {
  const char* value = ::getenv(name);
  // atoi gives 0 for a value that does not start with a number, so a set but non-numeric variable
  // yields 0, not the default.
  return value ? atoi(value) : default_value;
}

float getenv(const char* name, float default_value) {
  const char* value = ::getenv(name);
  return value ? static_cast<float>(atof(value)) : default_value;
}

std::string tohex(const uint8_t* bytes, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    // High nibble first: byte 0xa5 becomes "a5".
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 0x0f];
  }
  return hex;
}

std::string hexdump(const std::string& text) {
  return tohex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dir_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "a/b" gives "a"; a name without a slash, or one whose only slash is the first character such
  // as "/a", gives an empty text.
  if (slash == std::string::npos || slash == 0) return {};
  return path.substr(0, slash);
}

struct tm get_time() {
  const time_t now = time(nullptr);
  struct tm utc {};
  gmtime_r(&now, &utc);
  return utc;
}

bool time_valid(struct tm sys_time) {
  const int year = 1900 + sys_time.tm_year;
  const int month = 1 + sys_time.tm_mon;
  // Treats the clock as set when the UTC date is at or after a fixed year and month.
  return year > 2023 || (year == 2023 && month >= 6);
}

}  // inline namespace revarozur_edition
}  // namespace util
