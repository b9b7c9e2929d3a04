// Always-on precondition check: names file, line, function and condition,
// then aborts. Unlike assert() it stays in release builds.
#pragma once

namespace revarozur {
[[noreturn]] void check_failed(const char* file, int line, const char* func, const char* condition);
}

#define RZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::revarozur::check_failed(__FILE__, __LINE__, __func__, #condition))
