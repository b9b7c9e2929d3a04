#ifndef TESSEL_ELEMENTS_COLLECTION_CONTEXT_H
#define TESSEL_ELEMENTS_COLLECTION_CONTEXT_H

// What element collection needs of the request it runs in. The query
// runtime implements it; the element layer sees nothing else of the runtime.

#include <cstdint>
#include <string>

class Statement;
class Transaction;

class Collection_Context {
 public:
  virtual ~Collection_Context() = default;
  virtual Transaction* get_transaction() = 0;
  // Whether the request has area files: false when it reads no areas.
  virtual bool has_area_files() const = 0;
  // The transaction of the area files for a statement about to read areas,
  // null when the request has none. In a rules run it holds the run's own
  // writes, which the main transaction does not see; the run first writes
  // the areas it has made so far, so that the statement finds them all.
  virtual Transaction* area_transaction_for_reading() = 0;
  // The date the request asks for; Timestamp::NOW for current data.
  virtual uint64_t get_desired_timestamp() const = 0;
  // A problem with the data that does not end the request.
  virtual void log_and_display_error(const std::string& message) = 0;
  // Called during long scans: ends the request when a limit is passed. The
  // statement is only passed back for the progress report. True when the
  // memory left has come down to at most twice extra_space.
  virtual bool health_check(const Statement& stmt, uint32_t extra_time = 0,
                            uint64_t extra_space = 0) = 0;
};

#endif
