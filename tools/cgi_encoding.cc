/*
 * Percent-encodes text byte by byte: ASCII letters and digits pass unchanged, and every other
 * byte, spaces and bytes above 127 included, becomes "%" and two upper-case hex digits.
 */
#include "tools/cgi_encoding.h"

namespace {

const char hex_digits_upper[] = "0123456789ABCDEF";

bool is_ascii_alphanumeric(unsigned char byte)
{
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
}

}  // namespace

std::string hexcode(unsigned char byte)
{
  // Example: byte 0xE9 gives "%E9" (high nibble 14, low nibble 9).
  return {'%', hex_digits_upper[byte >> 4], hex_digits_upper[byte & 0xf]};
}

std::string encode_plain_to_cgi(const std::string& text)
{
  std::string result;
  result.reserve(text.size() * 3);
  for (char c : text)
  {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (is_ascii_alphanumeric(byte))
      result += c;
    else
      result += hexcode(byte);
  }
  return result;
}
