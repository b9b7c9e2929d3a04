// Stand-ins with the names of the services' current util and log client.
#include <cstddef>
#include <string>

namespace util {
std::string read_file(const std::string&) { return "current edition"; }
std::string hexdump(const unsigned char*, size_t) { return "current edition"; }
}  // namespace util

int current_log_calls = 0;
void cloudlog_e(int, const char*, int, const char*, const char*, ...) { ++current_log_calls; }

std::string call_current_read_file(const std::string& path) { return util::read_file(path); }
std::string call_current_hexdump() {
  return util::hexdump(reinterpret_cast<const unsigned char*>("A"), 1);
}
void call_current_log() { cloudlog_e(40, "f", 1, "g", "%s", "x"); }
