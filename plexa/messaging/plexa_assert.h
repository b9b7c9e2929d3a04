#pragma once

// A precondition check that stays in release builds: -DNDEBUG removes
// assert(), but a violated precondition in a long-running service must still
// stop it with a message that says where and why. Header-only so that every
// service can use it without linking anything.

#include <cstdio>
#include <cstdlib>

namespace plexa {

[[noreturn]] inline void assert_failed(const char* file, int line, const char* function,
                                       const char* condition) noexcept {
  std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", file, line, function, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace plexa

#define PLEXA_ASSERT(condition)                                                   \
  ((condition) ? static_cast<void>(0)                                             \
               : ::plexa::assert_failed(__FILE__, __LINE__, __func__, #condition))
