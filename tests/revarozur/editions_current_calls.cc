// Calls into the services' current util and log client editions.
#include <string>

#include "common/swaglog.h"
#include "common/util.h"

int current_log_calls = 0;

std::string call_current_read_file(const std::string& path) { return util::read_file(path); }
std::string call_current_hexdump() {
  return util::hexdump(reinterpret_cast<const uint8_t*>("A"), 1) == "41" ? "current edition" : "";
}
void call_current_log() {
  cloudlog_e(40, "f", 1, "g", "%s", "x");
  ++current_log_calls;
}
