/*
 * Holds the process-wide platform settings and the helpers that build and run shell lines with
 * them.
 */
#include "revarozur/ui/qt/platform_settings.h"

#include <sys/wait.h>

#include <cstdlib>

namespace revarozur {

PlatformSettings& platform_settings() {
  static PlatformSettings settings;
  return settings;
}

std::string shell_word(const std::string& program) {
  const bool plain = !program.empty() &&
      program.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                "0123456789_./-+") == std::string::npos;
  if (plain) return program;
  // Any other name, empty included, is single-quoted, each inner quote written as '\'' so the
  // result stays one word.
  std::string quoted = "'";
  for (char c : program) {
    if (c == '\'') quoted += "'\\''"; else quoted += c;
  }
  return quoted + "'";
}

int run_shell(const std::string& line) {
  const int status = std::system(line.c_str());
  // std::system gives -1 when no shell could run, and a shell killed by a signal is reported as -1
  // too.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace revarozur
