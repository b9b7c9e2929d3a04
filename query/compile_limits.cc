/*
 * Holds the memory and reading time of one request's compiled patterns to that request's limits,
 * in one process-wide instance: start resets it and sets the defaults, set_limits, check_time and
 * count check against it, and finish hands back the byte total and resets it again, after which
 * the checks do nothing.
 */
#include "query/compile_limits.h"

#include "query/health_check.h"

void Compile_Limits::start(Request_Limits defaults, bool with_time_limit) {
  *this = Compile_Limits();
  started_ = true;
  with_time_limit_ = with_time_limit;
  start_time_ = std::chrono::steady_clock::now();
  limits_ = defaults;
  if (!with_time_limit_) limits_.seconds = 0;
}

uint64_t Compile_Limits::finish() {
  const uint64_t bytes = bytes_;
  *this = Compile_Limits();
  return bytes;
}

void Compile_Limits::set_limits(Request_Limits limits, const std::string& stmt_name, int line) {
  if (!started_) return;
  limits_ = limits;
  if (!with_time_limit_) limits_.seconds = 0;
  check(true, stmt_name, line);
}

void Compile_Limits::check_time(const std::string& stmt_name, int line) const {
  if (started_) check(true, stmt_name, line);
}

void Compile_Limits::count(uint64_t bytes, const std::string& stmt_name, int line) {
  if (!started_) return;
  bytes_ += bytes;
  check(false, stmt_name, line);
}

void Compile_Limits::check(bool time, const std::string& stmt_name, int line) const {
  // Whole seconds rounded up, as the health check counts them: the limit
  // is passed as soon as a moment more than its seconds has gone by.
  uint32_t elapsed = 0;
  if (time && limits_.seconds > 0)
    elapsed = static_cast<uint32_t>(
        std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - start_time_)
            .count());
  // A zero limit never trips, because its value stays 0 and 0 > 0 is false; with 10 seconds
  // allowed, 10.2 s gone rounds up to 11 and throws, while count passes time as false and so
  // checks memory only.
  const uint64_t size = limits_.bytes > 0 ? bytes_ : 0;
  const bool timed_out = elapsed > limits_.seconds;
  if (timed_out || size > limits_.bytes)
    throw Resource_Error{timed_out, stmt_name, static_cast<uint32_t>(line), size, elapsed};
}

Compile_Limits& compile_limits() {
  static Compile_Limits limits;
  return limits;
}
