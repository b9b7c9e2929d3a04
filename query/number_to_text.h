#ifndef TESSEL_QUERY_NUMBER_TO_TEXT_H
#define TESSEL_QUERY_NUMBER_TO_TEXT_H

#include <string>

// The text of a value as the expression language shows it: at most 14
// significant digits for floating-point values.
template <typename T>
std::string to_string(T value);

// A fixed number of decimals: 7 for coordinates, 3 for lengths and angles.
template <typename T>
std::string fixed_to_string(T value, unsigned int precision);

#endif
