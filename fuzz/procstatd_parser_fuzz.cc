// The readers of procstatd take text that other programs partly choose
// (process names, command lines): any bytes must give a result or a refusal.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "system/procstatd/proc_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (const auto stat = Parser::procStat(text)) {
    if (stat->name.size() >= text.size()) __builtin_trap();
  }
  std::istringstream cmdline(text);
  size_t kept = 0;
  for (const std::string& arg : Parser::cmdline(cmdline)) {
    if (arg.empty()) __builtin_trap();
    kept += arg.size();
  }
  if (kept > Parser::kMaxCmdlineBytes) __builtin_trap();

  std::istringstream stat(text);
  Parser::cpuTimes(stat);
  std::istringstream meminfo(text);
  for (const auto& entry : Parser::memInfo(meminfo)) {
    if (entry.second % 1024 != 0) __builtin_trap();
  }
  return 0;
}
