#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

// File, string, environment, process and time helpers of the vehicle services.
// None of them throws or logs: failures show only in the result.
//
// The update screen links an older edition of these helpers under the same
// names, so this edition sits in its own inline namespace to keep the linked
// symbols apart; callers still write util::name.
namespace util {
inline namespace common_edition {

int set_thread_name(const char* name);
int set_realtime_priority(int level);
int set_core_affinity(const std::vector<int>& cores);
int set_file_descriptor_limit(uint64_t limit);

std::string read_file(const std::string& path);
std::map<std::string, std::string> read_files_in_dir(const std::string& path);
int write_file(const char* path, const void* data, size_t size, int flags, mode_t mode);

FILE* safe_fopen(const char* filename, const char* mode);
size_t safe_fwrite(const void* ptr, size_t size, size_t count, FILE* stream);
int safe_fflush(FILE* stream);
int safe_ioctl(int fd, unsigned long request, void* argp);

std::string readlink(const std::string& path);
bool file_exists(const std::string& path);
bool create_directories(const std::string& path, mode_t mode);

std::string getenv(const char* key, std::string default_val);
int getenv(const char* key, int default_val);
float getenv(const char* key, float default_val);

std::string hexdump(const uint8_t* in, size_t size);
int random_int(int min, int max);
std::string random_string(std::string::size_type length);

std::string dir_name(const std::string& path);
bool starts_with(const std::string& s, const std::string& prefix);
bool ends_with(const std::string& s, const std::string& suffix);

// Runs `command` through the shell and returns its standard output.
std::string check_output(const std::string& command);

struct tm get_time();
bool time_valid(struct tm sys_time);

std::string string_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace common_edition
}  // namespace util
