#ifndef TESSEL_QUERY_AREA_USAGE_LISTENER_H
#define TESSEL_QUERY_AREA_USAGE_LISTENER_H

#include <cstdint>

// The writer of areas made during a request: it collects them and writes
// them into the area files of its transaction on flush.
class Area_Usage_Listener {
 public:
  virtual ~Area_Usage_Listener() = default;
  // Writes what is pending; a storage failure is raised to the caller.
  virtual void flush() = 0;
  // Whether any write has failed: the request's area writes must then be
  // given up instead of committed.
  virtual bool failed() const = 0;
  // How many times the area files have been written to: what a reader
  // derived from them stays valid while this stays the same.
  virtual uint64_t write_count() const = 0;
};

#endif
