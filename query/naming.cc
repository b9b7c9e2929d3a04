/*
 * Converts packed timestamps and member type numbers into their text forms.
 */
#include "query/naming.h"

#include "storage/timestamp.h"

#include <vector>

std::string iso_string(uint64_t timestamp)
{
  return Timestamp(timestamp).str();
}

const std::string& member_type_name(uint32_t type)
{
  static const std::vector<std::string> MEMBER_TYPE = {"invalid", "node", "way", "relation"};
  // Type 7 lies beyond the table and yields "invalid".
  return type < MEMBER_TYPE.size() ? MEMBER_TYPE[type] : MEMBER_TYPE[0];
}
