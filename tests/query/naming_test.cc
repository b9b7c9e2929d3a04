/*
 * Tests two naming helpers. iso_string is fed packed timestamps and must print zero-padded ISO
 * text, or "NOW" for the all-ones value. member_type_name is fed type codes and must return a
 * name, and for a given code the same string object on every call.
 */
#include "query/naming.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Packs a timestamp as iso_string reads it: seconds in the low 6 bits, minutes at bit 6, hours at
// bit 12, days at bit 17, months at bit 22, and the year from bit 26 up. Example: packed(2012, 9,
// 14, 7, 5, 3) must print "2012-09-14T07:05:03Z".
uint64_t packed(uint64_t year, uint64_t month, uint64_t day,
                uint64_t hour, uint64_t minute, uint64_t second)
{
  return (year << 26) | (month << 22) | (day << 17) | (hour << 12) | (minute << 6) | second;
}

struct Timestamp_Case
{
  uint64_t timestamp;
  const char* expected;
};

class Iso_String_Test : public testing::TestWithParam<Timestamp_Case> {};

TEST_P(Iso_String_Test, PrintsPaddedFields)
{
  EXPECT_EQ(iso_string(GetParam().timestamp), GetParam().expected);
}

// All-ones prints "NOW" rather than a date, and zero prints all-zero fields. Year 987 is padded to
// four digits, while a five-digit year is printed in full.
INSTANTIATE_TEST_SUITE_P(Timestamps, Iso_String_Test, testing::Values(
    Timestamp_Case{~uint64_t(0), "NOW"},
    Timestamp_Case{0, "0000-00-00T00:00:00Z"},
    Timestamp_Case{packed(2012, 9, 14, 7, 5, 3), "2012-09-14T07:05:03Z"},
    Timestamp_Case{packed(1999, 12, 31, 23, 59, 59), "1999-12-31T23:59:59Z"},
    Timestamp_Case{packed(987, 1, 2, 3, 4, 5), "0987-01-02T03:04:05Z"},
    Timestamp_Case{packed(12345, 6, 7, 8, 9, 10), "12345-06-07T08:09:10Z"},
    Timestamp_Case{packed(9999, 12, 31, 23, 59, 59), "9999-12-31T23:59:59Z"}));

struct Member_Type_Case
{
  uint32_t type;
  const char* expected;
};

class Member_Type_Name_Test : public testing::TestWithParam<Member_Type_Case> {};

TEST_P(Member_Type_Name_Test, NamesTheType)
{
  EXPECT_EQ(member_type_name(GetParam().type), GetParam().expected);
}

// Only codes 1 to 3 have names. Codes 0, 4, 7 and all-ones must all give "invalid".
INSTANTIATE_TEST_SUITE_P(Types, Member_Type_Name_Test, testing::Values(
    Member_Type_Case{0, "invalid"},
    Member_Type_Case{1, "node"},
    Member_Type_Case{2, "way"},
    Member_Type_Case{3, "relation"},
    Member_Type_Case{4, "invalid"},
    Member_Type_Case{7, "invalid"},
    Member_Type_Case{0xffffffffu, "invalid"}));

// The returned reference must keep its address and its text after calls with other codes, so a
// caller may hold on to it.
TEST(MemberTypeName, ReferenceStaysValidAcrossCalls)
{
  const std::string& way = member_type_name(2);
  const std::string* address = &way;
  for (uint32_t type = 0; type < 10; ++type)
    member_type_name(type);
  EXPECT_EQ(&member_type_name(2), address);
  EXPECT_EQ(way, "way");
}

}  // namespace
