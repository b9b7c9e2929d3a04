#include "query/number_to_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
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

// Coordinates and lengths are printed by the million: when value * 10^p
// lies within a quarter of an integer, that integer is the correctly
// rounded result (the product errs by at most an eighth below 2^50), and
// its digits are written directly. Other values, and negative ones that
// round to zero (which keep their sign), take the general path.
bool fixed_by_integer(double value, int precision, std::string& text) {
  static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (precision < 0 || precision > 9) return false;
  const double scaled = value * kScale[precision];
  if (!(std::fabs(scaled) < 0x1p50)) return false;
  const double rounded = std::nearbyint(scaled);
  if (std::fabs(scaled - rounded) >= 0.25 || (rounded == 0 && std::signbit(value))) return false;
  const int64_t whole = static_cast<int64_t>(rounded);
  uint64_t magnitude = whole < 0 ? uint64_t(-whole) : uint64_t(whole);
  char digits[32];
  char* end = digits + sizeof digits;
  char* begin = end;
  for (int i = 0; i < precision; ++i) {
    *--begin = char('0' + magnitude % 10);
    magnitude /= 10;
  }
  if (precision > 0) *--begin = '.';
  do {
    *--begin = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (whole < 0) *--begin = '-';
  text.assign(begin, end);
  return true;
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
  std::string text;
  if (fixed_by_integer(static_cast<double>(value), static_cast<int>(precision), text)) return text;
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
