#include "output/naming.h"

#include <cstdio>
#include <vector>

std::string iso_string(uint64_t timestamp)
{
  if (timestamp == ~uint64_t(0))
    return "NOW";

  // Field layout of a packed timestamp, from the lowest bits up.
  const unsigned second = timestamp & 0x3f;
  const unsigned minute = (timestamp >> 6) & 0x3f;
  const unsigned hour = (timestamp >> 12) & 0x1f;
  const unsigned day = (timestamp >> 17) & 0x1f;
  const unsigned month = (timestamp >> 22) & 0xf;
  const unsigned long long year = timestamp >> 26;

  // The year has up to 38 bits, so 11 digits plus the fixed 16 characters.
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04llu-%02u-%02uT%02u:%02u:%02uZ",
                year, month, day, hour, minute, second);
  return buffer;
}

const std::string& member_type_name(uint32_t type)
{
  static const std::vector<std::string> MEMBER_TYPE = {"invalid", "node", "way", "relation"};
  return type < MEMBER_TYPE.size() ? MEMBER_TYPE[type] : MEMBER_TYPE[0];
}
