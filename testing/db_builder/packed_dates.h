/*
 * Converts between packed Timestamp values and seconds since 1970 in UTC through a std::tm: timegm
 * reads the broken-down fields as UTC, and gmtime_r splits seconds back into the fields that
 * Timestamp::pack takes.
 */
#ifndef TESSEL_TESTING_DB_BUILDER_PACKED_DATES_H
#define TESSEL_TESTING_DB_BUILDER_PACKED_DATES_H

// Packed dates beside seconds since 1970, the count outside readers of
// OSM files use.

#include <cstdint>
#include <ctime>

#include "storage/timestamp.h"

namespace tessel::db_builder {

inline int64_t epoch_seconds(uint64_t packed) {
  const Timestamp t(packed);
  std::tm parts{};
  // std::tm counts years from 1900 and months from 0, which is why both functions add or subtract
  // these offsets.
  parts.tm_year = int(t.year()) - 1900;
  parts.tm_mon = int(t.month()) - 1;
  parts.tm_mday = int(t.day());
  parts.tm_hour = int(t.hour());
  parts.tm_min = int(t.minute());
  parts.tm_sec = int(t.second());
  return int64_t(timegm(&parts));
}

inline uint64_t packed_date(int64_t seconds) {
  const time_t when = time_t(seconds);
  std::tm parts{};
  gmtime_r(&when, &parts);
  return Timestamp::pack(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                         parts.tm_min, parts.tm_sec);
}

}  // namespace tessel::db_builder

#endif
