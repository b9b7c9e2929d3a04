#include "system/gnssd/utc_seconds.h"

namespace gnssd {

namespace {

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 to the first of a month (1 to 12) of any year: the
// year is counted from March, so that the leap day ends it, in eras of 400
// years of 146,097 days each.
int64_t days_to_month_start(int64_t year, int64_t month) {
  if (month <= 2) --year;
  const int64_t era = floor_div(year, 400);
  const int64_t year_of_era = year - era * 400;                          // 0 to 399
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;  // of the March year
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

int64_t utc_seconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
  const int64_t month_from_zero = month - 1;
  const int64_t carry = floor_div(month_from_zero, 12);
  const int64_t days = days_to_month_start(year + carry, month_from_zero - carry * 12 + 1) + day - 1;
  return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

}  // namespace gnssd
