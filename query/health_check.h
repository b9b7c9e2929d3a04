#ifndef TESSEL_QUERY_HEALTH_CHECK_H
#define TESSEL_QUERY_HEALTH_CHECK_H

// What the health check of the resource manager reports to and raises.

#include <cstdint>
#include <string>

// Told at intervals that a long request is still alive.
class Watchdog_Callback {
 public:
  virtual void ping() const = 0;

 protected:
  ~Watchdog_Callback() = default;
};

// An exceeded time or memory limit; ends the request.
struct Resource_Error {
  bool timed_out = false;
  std::string stmt_name;
  uint32_t line_number = 0;
  uint64_t size = 0;
  uint32_t runtime = 0;
};

#endif
