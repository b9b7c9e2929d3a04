// Stand-ins with the names of the services' current util and log client,
// for builds without them.
#include <cstddef>
#include <cstdio>
#include <string>

namespace util {
std::string read_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  char buffer[64] = {0};
  if (f) {
    std::fread(buffer, 1, sizeof(buffer) - 1, f);
    std::fclose(f);
  }
  return buffer;
}
std::string hexdump(const unsigned char*, size_t) { return "current edition"; }
}  // namespace util

int current_log_calls = 0;
void cloudlog_e(int, const char*, int, const char*, const char*, ...) {}

std::string call_current_read_file(const std::string& path) { return util::read_file(path); }
std::string call_current_hexdump() {
  return util::hexdump(reinterpret_cast<const unsigned char*>("A"), 1);
}
void call_current_log() {
  cloudlog_e(40, "f", 1, "g", "%s", "x");
  ++current_log_calls;
}
