#pragma once

#include <cstdarg>
#include <string>

// printf for the formats log records mostly use, at a fraction of
// vsnprintf's cost: text with %d %i %u %x %X %s %c and %%, where the unsigned
// and hexadecimal forms may carry a 0 flag and a width and the integer forms
// an l or z length. Any other format is refused before an argument is read,
// and the caller falls back to vsnprintf.
namespace plain_format {

// True when fmt is of that kind.
bool is_plain(const char* fmt);

// Appends the text printf would give for a plain fmt.
void append(std::string& out, const char* fmt, va_list args);

}  // namespace plain_format
