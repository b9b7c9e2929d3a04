#pragma once

#include <cstdarg>
#include <string>

// printf for the formats log records mostly use, at a fraction of
// vsnprintf's cost: text with %d %i %u %x %X %s %c and %%, where the unsigned
// and hexadecimal forms may carry a 0 flag and a width and the integer forms
// an l or z length.
namespace plain_format {

// Appends the text printf gives for fmt and returns true when fmt is of that
// kind. Otherwise returns false, having read the arguments and appended the
// text up to the first other conversion: the caller starts again from a copy
// of the arguments with vsnprintf.
bool append(std::string& out, const char* fmt, va_list args);

}  // namespace plain_format
