// Writes log records named on the command line, for the log client's tests.
// Usage: log_emitter FILENAME (KIND LEVEL TEXT)...
// KIND is "e" (plain record), "ef" (plain record of the format
// "%s %.2f|%5d|%x" with TEXT, 2.5, 42 and 255), "te" (timestamp record),
// "teN" (timestamp record with frame id N) or "threads" (8 threads at once,
// 25 plain records each, with the texts "TEXT t-i").
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/swaglog.h"

int main(int argc, char** argv) {
  if (argc < 2 || (argc - 2) % 3 != 0) return 2;
  const char* filename = argv[1];
  for (int i = 2; i + 2 < argc; i += 3) {
    const std::string kind = argv[i];
    const int level = std::atoi(argv[i + 1]);
    const char* text = argv[i + 2];
    if (kind == "threads") {
      std::vector<std::thread> threads;
      for (int t = 0; t < 8; t++) {
        threads.emplace_back([=] {
          for (int j = 0; j < 25; j++) cloudlog_e(level, filename, 7, "emit", "%s %d-%d", text, t, j);
        });
      }
      for (auto& thread : threads) thread.join();
    } else if (kind == "e") {
      cloudlog_e(level, filename, 7, "emit", "%s", text);
    } else if (kind == "ef") {
      cloudlog_e(level, filename, 7, "emit", "%s %.2f|%5d|%x", text, 2.5, 42, 255u);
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
