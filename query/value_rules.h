#ifndef TESSEL_QUERY_VALUE_RULES_H
#define TESSEL_QUERY_VALUE_RULES_H

// How the expression language reads its texts. Every value is a byte string;
// operators and functions read operands as integers, numbers or truth values
// by these rules. Reading never depends on the process locale.

#include <cstdint>
#include <string>

// strtoll in base 0 over the whole text (leading blanks and a sign allowed,
// "0x" hexadecimal, leading "0" octal). Out-of-range texts read as the
// nearest end of the 64-bit range. False for the empty text.
bool read_integer(const std::string& text, int64_t& value);

// strtod over the whole text, so "NaN", "inf" and hexadecimal floats count.
// False for the empty text.
bool read_number(const std::string& text, double& value);

// strtod from the start of the text; false when nothing was read or the
// value is out of range (underflow included). `end` is the offset after it.
bool read_leading_number(const std::string& text, double& value, std::size_t& end);

// False only for the empty text and for numbers equal to zero.
bool is_true(const std::string& text);

inline const char* truth_text(bool value) { return value ? "1" : "0"; }

#endif
