#include "system/gnssd/utc_seconds.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>

namespace {

// The C library's timegm on the same fields is the oracle.
int64_t by_timegm(int year, int month, int day, int hour, int minute, int second) {
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  return static_cast<int64_t>(timegm(&utc));
}

struct Fields {
  int year, month, day, hour, minute, second;
};

// The receiver's fields are unsigned bytes (the year two bytes): zeros before
// a fix, a leap second, and any value a damaged frame may hold.
TEST(UtcSeconds, AgreesWithTimegm) {
  const std::vector<Fields> cases = {
      {1970, 1, 1, 0, 0, 0},       {2024, 2, 29, 23, 59, 59}, {2023, 2, 29, 0, 0, 0},
      {2016, 12, 31, 23, 59, 60},  {2000, 3, 1, 0, 0, 0},     {1900, 3, 1, 0, 0, 0},
      {2100, 2, 28, 12, 0, 0},     {0, 0, 0, 0, 0, 0},        {2024, 0, 0, 0, 0, 0},
      {2024, 13, 1, 0, 0, 0},      {2024, 255, 255, 255, 255, 255}, {1969, 12, 31, 23, 59, 59},
      {65535, 12, 31, 23, 59, 59}, {1600, 1, 1, 0, 0, 0},     {1, 1, 1, 0, 0, 0},
  };
  for (const Fields& f : cases) {
    EXPECT_EQ(gnssd::utc_seconds(f.year, f.month, f.day, f.hour, f.minute, f.second),
              by_timegm(f.year, f.month, f.day, f.hour, f.minute, f.second))
        << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute << ":" << f.second;
  }
  std::mt19937 rng(5);
  for (int i = 0; i < 100000; ++i) {
    const Fields f{static_cast<int>(rng() % 65536), static_cast<int>(rng() % 256), static_cast<int>(rng() % 256),
                   static_cast<int>(rng() % 256), static_cast<int>(rng() % 256), static_cast<int>(rng() % 256)};
    ASSERT_EQ(gnssd::utc_seconds(f.year, f.month, f.day, f.hour, f.minute, f.second),
              by_timegm(f.year, f.month, f.day, f.hour, f.minute, f.second))
        << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute << ":" << f.second;
  }
}

}  // namespace
