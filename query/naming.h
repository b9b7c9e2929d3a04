#ifndef TESSEL_QUERY_NAMING_H
#define TESSEL_QUERY_NAMING_H

#include <cstdint>
#include <string>

// The packed timestamp as YYYY-MM-DDTHH:MM:SSZ, or "NOW" for the value with
// all bits set.
std::string iso_string(uint64_t timestamp);

// "node", "way" or "relation" for the member types 1 to 3, "invalid" for any
// other. The text lives until the program ends.
const std::string& member_type_name(uint32_t type);

#endif
