#ifndef TESSEL_QUERY_COMPILE_LIMITS_H
#define TESSEL_QUERY_COMPILE_LIMITS_H

// The tag patterns of a request are compiled while the request is read,
// before its resource manager and health check exist, and a request of many
// heavy patterns could compile for minutes into gigabytes. While a request
// is read to be run, this counts what its compiled patterns take and the
// time since reading began, and holds both to the request's limits: the
// root statement's defaults until the request names its own.

#include <chrono>
#include <cstdint>
#include <string>

struct Request_Limits {
  uint32_t seconds;  // 0: none
  uint64_t bytes;    // 0: none
};

class Compile_Limits {
 public:
  // Reading begins: the clock starts, nothing is counted yet, and the
  // default limits hold. A run without a time limit (a rules run) keeps to
  // the memory limit alone.
  void start(Request_Limits defaults, bool with_time_limit = true);
  // When reading began; the request's time limit counts from then.
  std::chrono::steady_clock::time_point start_time() const { return start_time_; }
  // Reading ends: nothing is checked any more. Answers what the patterns
  // take, which the request holds while it runs.
  uint64_t finish();

  // The limits that the request names; the time and what was counted
  // before are checked against them. The statement is the one that names
  // them.
  void set_limits(Request_Limits limits, const std::string& stmt_name, int line);
  // Before a pattern is compiled for the statement being read: checks the
  // time, so the time limit is checked between patterns.
  void check_time(const std::string& stmt_name, int line) const;
  // After: counts what the pattern takes and checks the memory limit.
  // Each of the three throws Resource_Error when a limit is passed.
  void count(uint64_t bytes, const std::string& stmt_name, int line);

 private:
  void check(bool time, const std::string& stmt_name, int line) const;

  bool started_ = false;
  bool with_time_limit_ = true;
  std::chrono::steady_clock::time_point start_time_;
  Request_Limits limits_{0, 0};
  uint64_t bytes_ = 0;
};

// The one of the request that this process reads; the request state is
// cleared with it (Request_Scope).
Compile_Limits& compile_limits();

#endif
