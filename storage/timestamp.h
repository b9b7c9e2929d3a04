#ifndef TESSEL_STORAGE_TIMESTAMP_H
#define TESSEL_STORAGE_TIMESTAMP_H

// A UTC date and time packed into one integer whose plain order is
// chronological; stored as its low 40 bits.

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "storage/little_endian.h"

struct Timestamp {
  // Marks the current version and the date of a request without a date.
  static constexpr uint64_t NOW = 0xFFFFFFFFFFFFFFFFull;

  uint64_t timestamp = 0;

  Timestamp() = default;

  // Any integer is taken as the packed value; the template keeps a literal 0
  // from being mistaken for a null record pointer.
  template <typename Int, typename = std::enable_if_t<std::is_integral<Int>::value>>
  explicit Timestamp(Int packed) : timestamp(static_cast<uint64_t>(packed)) {}

  // Fields are reduced to their widths, not checked.
  Timestamp(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
            uint32_t second)
      : timestamp(pack(year, month, day, hour, minute, second)) {}

  // Reads the 5-byte stored form.
  explicit Timestamp(const void* data) : timestamp(tessel::le::load40(data)) {}

  // Parses "YYYY-MM-DDTHH:MM:SS..."; yields 0 when the text is no timestamp.
  explicit Timestamp(const std::string& text) : timestamp(parse(text)) {}
  // Text must come as std::string: a raw char pointer is a stored record.
  explicit Timestamp(const char*) = delete;

  uint32_t year() const { return static_cast<uint32_t>((timestamp >> 26) & 0x3FFF); }
  uint32_t month() const { return static_cast<uint32_t>((timestamp >> 22) & 0xF); }
  uint32_t day() const { return static_cast<uint32_t>((timestamp >> 17) & 0x1F); }
  uint32_t hour() const { return static_cast<uint32_t>((timestamp >> 12) & 0x1F); }
  uint32_t minute() const { return static_cast<uint32_t>((timestamp >> 6) & 0x3F); }
  uint32_t second() const { return static_cast<uint32_t>(timestamp & 0x3F); }

  // A date that exists, with a time of day from 00:00:00 to 23:59:59.
  bool is_calendar_time() const {
    static constexpr uint32_t month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month() < 1 || month() > 12 || day() < 1)
      return false;
    const uint32_t y = year();
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const uint32_t days = month_days[month() - 1] + (month() == 2 && leap ? 1 : 0);
    return day() <= days && hour() < 24 && minute() < 60 && second() < 60;
  }

  std::string str() const {
    if (timestamp == NOW) return "NOW";
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", year(), month(), day(),
                  hour(), minute(), second());
    return text;
  }

  static constexpr uint32_t size_of() { return 5; }
  static uint32_t size_of(const void*) { return 5; }
  // Throws Unsupported_Error: a timestamp file kind has no fixed id size.
  static uint32_t max_size_of();
  void to_data(void* data) const { tessel::le::store40(data, timestamp); }

  bool operator<(const Timestamp& rhs) const { return timestamp < rhs.timestamp; }
  bool operator==(const Timestamp& rhs) const { return timestamp == rhs.timestamp; }
  bool operator!=(const Timestamp& rhs) const { return timestamp != rhs.timestamp; }

  static uint64_t pack(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                       uint32_t minute, uint32_t second) {
    return (uint64_t(year & 0x3FFF) << 26) | (uint64_t(month & 0xF) << 22) |
           (uint64_t(day & 0x1F) << 17) | (uint64_t(hour & 0x1F) << 12) |
           (uint64_t(minute & 0x3F) << 6) | uint64_t(second & 0x3F);
  }

  // Only the digit positions are examined; separators and anything after
  // the seconds are free.
  static uint64_t parse(const std::string& text) {
    if (text.size() < 19) return 0;
    static constexpr unsigned digit_positions[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    for (unsigned pos : digit_positions) {
      if (text[pos] < '0' || text[pos] > '9') return 0;
    }
    auto number = [&text](unsigned from, unsigned width) {
      uint32_t result = 0;
      for (unsigned i = from; i < from + width; ++i)
        result = result * 10 + static_cast<uint32_t>(text[i] - '0');
      return result;
    };
    return pack(number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2),
                number(17, 2));
  }
};

#endif
