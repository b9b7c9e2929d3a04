#ifndef TESSEL_ELEMENTS_SET_USAGE_H
#define TESSEL_ELEMENTS_SET_USAGE_H

#include <cstdint>
#include <string>

// What an expression needs prepared of one named set: bits of the values
// below, combined.
struct Set_Usage {
  static constexpr uint32_t SKELETON = 1;
  static constexpr uint32_t TAGS = 2;
  static constexpr uint32_t GEOMETRY = 4;
  static constexpr uint32_t META = 8;
  static constexpr uint32_t SET_KEY_VALUES = 128;

  std::string set_name;
  uint32_t usage = 0;
};

#endif
