/*
 * Checks the prefix variables at start-up and turns the first problem found into a one-line
 * message naming the variable. The ".." test is the same one shm_base_dir applies, and
 * VORANT_PREFIX is checked before PLEXA_FAKE_PREFIX.
 */
#include "plexa/messaging/prefix_check.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "plexa/messaging/shm_file.h"

namespace {

// A prefix is one part of a file name under /dev/shm; longer than a file
// name may be, it can only fail later.
constexpr size_t kMaxPrefixLength = 255;

std::string text_problem(const char* variable, const std::string& value) {
  const std::string name(variable);
  if (value.size() > kMaxPrefixLength) {
    return name + " is longer than " + std::to_string(kMaxPrefixLength) + " characters";
  }
  for (unsigned char c : value) {
    // Rejects bytes 0x00 to 0x1f and 0x7f; bytes of 0x80 and above, as in UTF-8 names, pass.
    if (c < 0x20 || c == 0x7f) return name + " holds a control character";
  }
  if (has_parent_reference(value)) return name + " holds \"..\", which could leave /dev/shm";
  return "";
}

}  // namespace

std::string messaging_prefix_problem() {
  if (const char* prefix = std::getenv("VORANT_PREFIX")) {
    if (std::getenv("ZMQ") != nullptr) return "VORANT_PREFIX is not supported with the ZMQ backend";
    std::string problem = text_problem("VORANT_PREFIX", prefix);
    if (!problem.empty()) return problem;
    const std::string dir = shm_base_dir();
    struct stat st {};
    // stat follows a symbolic link, so a link to a folder passes. The folder must already exist;
    // nothing here creates it.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return "VORANT_PREFIX names no folder: " + dir;
    }
  }
  if (std::getenv("PLEXA_FAKE") != nullptr) {
    if (const char* prefix = std::getenv("PLEXA_FAKE_PREFIX")) {
      return text_problem("PLEXA_FAKE_PREFIX", prefix);
    }
  }
  return "";
}

void exit_on_messaging_prefix_problem(const char* program) {
  const std::string problem = messaging_prefix_problem();
  if (problem.empty()) return;
  std::fprintf(stderr, "%s: %s\n", program, problem.c_str());
  std::exit(1);
}
