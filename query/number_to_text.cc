#include "query/number_to_text.h"

#include <charconv>
#include <string>
#include <system_error>
#include <type_traits>

// std::to_chars writes as printf does in the "C" locale, whatever locale the
// process runs in, and without building a stream per value.

namespace {

template <typename T>
std::string integer_text(T value) {
  char buffer[24];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string double_text(double value, std::chars_format format, int precision) {
  // Fixed notation of the largest doubles needs more than 300 digits.
  char buffer[400];
  const std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  return std::string(buffer, result.ptr);
}

}  // namespace

template <typename T>
std::string to_string(T value) {
  if constexpr (std::is_same_v<T, std::string>)
    return value;
  else if constexpr (std::is_floating_point_v<T>)
    return double_text(value, std::chars_format::general, 14);
  else
    return integer_text(value);
}

template <typename T>
std::string fixed_to_string(T value, unsigned int precision) {
  return double_text(static_cast<double>(value), std::chars_format::fixed,
                     static_cast<int>(precision));
}

template std::string to_string<long long>(long long);
template std::string to_string<double>(double);
template std::string to_string<std::string>(std::string);
template std::string to_string<unsigned int>(unsigned int);
template std::string to_string<unsigned long long>(unsigned long long);
template std::string to_string<unsigned long>(unsigned long);
template std::string to_string<long>(long);
template std::string fixed_to_string<double>(double, unsigned int);
