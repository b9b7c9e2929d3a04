// Writes log records named on the command line, for the log client's tests.
// Usage: log_emitter FILENAME (KIND LEVEL TEXT)...
// KIND is "e" (plain record), "te" (timestamp record) or "teN" (timestamp
// record with frame id N).
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/swaglog.h"

int main(int argc, char** argv) {
  if (argc < 2 || (argc - 2) % 3 != 0) return 2;
  const char* filename = argv[1];
  for (int i = 2; i + 2 < argc; i += 3) {
    const std::string kind = argv[i];
    const int level = std::atoi(argv[i + 1]);
    const char* text = argv[i + 2];
    if (kind == "e") {
      cloudlog_e(level, filename, 7, "emit", "%s", text);
    } else if (kind == "te") {
      cloudlog_te(level, filename, 8, "emit", "%s", text);
    } else if (kind.rfind("te", 0) == 0) {
      const auto frame = static_cast<uint32_t>(std::strtoul(kind.c_str() + 2, nullptr, 10));
      cloudlog_te(level, filename, 9, "emit", frame, "%s", text);
    } else {
      return 2;
    }
  }
  return 0;
}
