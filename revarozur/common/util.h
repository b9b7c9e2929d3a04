// File, text, environment and thread helpers of the update screen.
//
// This edition lives beside the vehicle services' current helpers in the same
// binaries; its own inline namespace keeps the symbols apart while callers
// still write util::read_file and friends. The thread helpers of this edition
// stand outside `util`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include <sys/types.h>

inline namespace revarozur_edition {

int set_thread_name(const char* name);
int set_realtime_priority(int level);
// Binds the calling thread to one core; a core outside 0..1023 binds to none.
int set_core_affinity(int core);

}  // inline namespace revarozur_edition

namespace util {
inline namespace revarozur_edition {

// Whole file content; empty when the file cannot be opened.
std::string read_file(const std::string& path);
// Every non-directory entry of a directory, by name; empty when unreadable.
std::map<std::string, std::string> read_files_in_dir(const std::string& path);
// 0 when exactly `size` bytes were written, -1 otherwise.
int write_file(const char* path, const void* data, size_t size, int flags, mode_t mode);
std::string readlink(const std::string& path);
bool file_exists(const std::string& path);

std::string getenv(const char* name, const char* default_value);
int getenv(const char* name, int default_value);
float getenv(const char* name, float default_value);

std::string tohex(const uint8_t* bytes, size_t length);
std::string hexdump(const std::string& text);
std::string base_name(const std::string& path);
std::string dir_name(const std::string& path);

struct tm get_time();
bool time_valid(struct tm sys_time);

template <typename... Args>
std::string string_format(const std::string& format, Args... args) {
  const int size = std::snprintf(nullptr, 0, format.c_str(), args...);
  if (size < 0) return {};
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size) + 1]);
  std::snprintf(buffer.get(), static_cast<size_t>(size) + 1, format.c_str(), args...);
  return std::string(buffer.get(), buffer.get() + size);
}

}  // inline namespace revarozur_edition
}  // namespace util
