/*
 * Writes the failed condition with its file, line and function to standard error, flushes it, then
 * aborts.
 */
#include "revarozur/common/check.h"

#include <cstdio>
#include <cstdlib>

namespace revarozur {

void check_failed(const char* file, int line, const char* func, const char* condition) {
  std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, func, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace revarozur
