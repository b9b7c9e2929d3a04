#pragma once

#include <cstdint>

namespace gnssd {

// Seconds since 1970 of a UTC date and time, as timegm gives them for the
// same fields: a month outside 1 to 12 moves the year, and days, hours,
// minutes and seconds past their range (day 0, second 60) carry into the
// next larger unit. Pure arithmetic on the proleptic Gregorian calendar, so
// a position message costs no call into the C library's time zone code.
int64_t utc_seconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second);

}  // namespace gnssd
