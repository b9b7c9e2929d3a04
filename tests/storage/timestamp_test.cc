/*
 * Checks a date-and-time value that packs year, month, day, hour, minute and second into one
 * 40-bit integer, made from text, from six numbers, from a raw integer or from five stored bytes.
 * The tests cover parsing and printing, the bit layout, rejected text, ordering, the NOW marker,
 * the byte form and whether the fields name a real calendar moment.
 */
#include "storage/timestamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Separators and any text after the seconds are not checked, and printing always uses dashes, T,
// colons and Z, so the first three texts print alike.
TEST(Timestamp, ParsesAndPrintsFields) {
  struct Case {
    std::string text;
    uint32_t year, month, day, hour, minute, second;
    std::string printed;
  };
  // Out-of-range fields keep only their low bits: day 45 keeps 45 % 32 = 13, minute 75 keeps 75 %
  // 64 = 11, and month 16 becomes 0.
  const std::vector<Case> cases = {
      {"2024-01-02T03:04:05Z", 2024, 1, 2, 3, 4, 5, "2024-01-02T03:04:05Z"},
      {"2024-01-02T03:04:05", 2024, 1, 2, 3, 4, 5, "2024-01-02T03:04:05Z"},
      {"2024/01/02 03.04.05 and more", 2024, 1, 2, 3, 4, 5, "2024-01-02T03:04:05Z"},
      {"1970-12-31T23:59:59Z", 1970, 12, 31, 23, 59, 59, "1970-12-31T23:59:59Z"},
      {"0000-00-00T00:00:00Z", 0, 0, 0, 0, 0, 0, "0000-00-00T00:00:00Z"},
      {"0042-06-15T12:30:00Z", 42, 6, 15, 12, 30, 0, "0042-06-15T12:30:00Z"},
      // No range check: fields keep their low bits.
      {"2024-13-45T99:75:00Z", 2024, 13, 45 % 32, 99 % 32, 75 % 64, 0, "2024-13-13T03:11:00Z"},
      {"2024-16-01T00:00:64Z", 2024, 0, 1, 0, 0, 0, "2024-00-01T00:00:00Z"},
      {"9999-99-99T99:99:99Z", 9999, 99 % 16, 99 % 32, 99 % 32, 99 % 64, 99 % 64,
       "9999-03-03T03:35:35Z"},
  };
  for (const auto& c : cases) {
    const Timestamp t(c.text);
    EXPECT_EQ(t.year(), c.year) << c.text;
    EXPECT_EQ(t.month(), c.month) << c.text;
    EXPECT_EQ(t.day(), c.day) << c.text;
    EXPECT_EQ(t.hour(), c.hour) << c.text;
    EXPECT_EQ(t.minute(), c.minute) << c.text;
    EXPECT_EQ(t.second(), c.second) << c.text;
    EXPECT_EQ(t.str(), c.printed) << c.text;
  }
}

TEST(Timestamp, PacksFieldsFromHighToLowBits) {
  // Fields sit at bits 26, 22, 17, 12, 6 and 0, giving widths of 14, 4, 5, 5, 6 and 6 bits, 40 in
  // all.
  EXPECT_EQ(Timestamp(std::string("2024-01-02T03:04:05Z")).timestamp,
            (uint64_t(2024) << 26) | (1u << 22) | (2u << 17) | (3u << 12) | (4u << 6) | 5u);
  EXPECT_EQ(Timestamp(16383, 15, 31, 31, 63, 63).timestamp, (uint64_t(1) << 40) - 1);
  // One past each field's maximum wraps that field to zero without carrying into the next field.
  EXPECT_EQ(Timestamp(16384, 16, 32, 32, 64, 64).timestamp, 0u);
}

// Rejected text leaves the packed value at 0: each case has a non-digit, or no text at all, where
// a digit is needed.
TEST(Timestamp, RejectsTextThatIsNoTimestamp) {
  const std::vector<std::string> texts = {
      "",
      "2024-01-02T03:04:0",    // 18 bytes
      "202A-01-02T03:04:05Z",  // letter at position 3
      "2024-1-02T03:04:05Z",   // dash at position 6
      "2024-01-02T03:04:5Z",
      " 2024-01-02T03:04:05Z",
      "2024-01-02T03:04:0 Z",
  };
  for (const auto& text : texts) EXPECT_EQ(Timestamp(text).timestamp, 0u) << '"' << text << '"';
}

TEST(Timestamp, PlainOrderIsChronological) {
  const std::vector<std::string> ascending = {
      "2023-12-31T23:59:59Z", "2024-01-01T00:00:00Z", "2024-01-01T00:00:01Z",
      "2024-01-01T00:01:00Z", "2024-01-01T01:00:00Z", "2024-01-02T00:00:00Z",
      "2024-02-01T00:00:00Z"};
  // With the year in the highest bits and the second in the lowest, comparing packed values orders
  // timestamps by time.
  for (size_t i = 0; i + 1 < ascending.size(); ++i)
    EXPECT_LT(Timestamp(ascending[i]), Timestamp(ascending[i + 1])) << ascending[i];
  // NOW sorts after even the largest packed date.
  EXPECT_LT(Timestamp(16383, 15, 31, 31, 63, 63), Timestamp(Timestamp::NOW));
}

TEST(Timestamp, NowPrintsAsText) {
  EXPECT_EQ(Timestamp(Timestamp::NOW).str(), "NOW");
  EXPECT_EQ(Timestamp(0).str(), "0000-00-00T00:00:00Z");
}

// The 2024-01-02T03:04:05Z value is 0x1FA0443105, stored low byte first as 05 31 44 A0 1F.
TEST(Timestamp, StoredFormIsLow40BitsLittleEndian) {
  struct Case {
    uint64_t value;
    Bytes stored;
  };
  const std::vector<Case> cases = {
      {0, {0, 0, 0, 0, 0}},
      {0x0102030405ull, {0x05, 0x04, 0x03, 0x02, 0x01}},
      {0xFFFFFFFFFFull, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0x8000000001ull, {0x01, 0x00, 0x00, 0x00, 0x80}},
      {Timestamp(std::string("2024-01-02T03:04:05Z")).timestamp,
       {0x05, 0x31, 0x44, 0xA0, 0x1F}},
  };
  for (const auto& c : cases) {
    // The 0xEE bytes on both sides of the write show that exactly five bytes are written.
    Bytes buffer(8, 0xEE);
    Timestamp(c.value).to_data(buffer.data() + 1);
    EXPECT_EQ(Bytes(buffer.begin() + 1, buffer.begin() + 6), c.stored) << std::hex << c.value;
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(buffer[6], 0xEE);
    EXPECT_EQ(Timestamp(static_cast<const void*>(buffer.data() + 1)).timestamp, c.value);
  }
  EXPECT_EQ(Timestamp::size_of(), 5u);
  EXPECT_EQ(Timestamp::size_of(nullptr), 5u);
}

TEST(Timestamp, NowDoesNotSurviveStorage) {
  Bytes buffer(5);
  Timestamp(Timestamp::NOW).to_data(buffer.data());
  // Only the low 40 bits are stored, so NOW reads back as all ones, the largest date value, and
  // not as NOW.
  EXPECT_EQ(Timestamp(static_cast<const void*>(buffer.data())).timestamp, 0xFFFFFFFFFFull);
}

// February 29 exists only in leap years (2020 and 2000, not 1900), months and days start at 1, and
// hour, minute and second stay below 24, 60 and 60.
TEST(Timestamp, CalendarTimeNeedsAnExistingDayAndTimeOfDay) {
  const std::pair<const char*, bool> cases[] = {
      {"2019-02-28T23:59:59Z", true},  {"2019-02-29T00:00:00Z", false},
      {"2020-02-29T00:00:00Z", true},  {"1900-02-29T00:00:00Z", false},
      {"2000-02-29T00:00:00Z", true},  {"2019-04-31T00:00:00Z", false},
      {"2019-12-31T00:00:00Z", true},  {"2019-00-10T00:00:00Z", false},
      {"2019-01-00T00:00:00Z", false}, {"2019-01-01T24:00:00Z", false},
      {"2019-01-01T00:60:00Z", false}, {"2019-01-01T00:00:60Z", false},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(Timestamp(std::string(text)).is_calendar_time(), expected) << text;
}

}  // namespace
