#include "query/escaping.h"

namespace {

const char hex_digits_lower[] = "0123456789abcdef";

}  // namespace

std::string xml_escaper(const std::string& text)
{
  std::string result;
  result.reserve(text.size() * 2);
  for (char c : text)
  {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (byte)
    {
      case '"': result += "&quot;"; break;
      case '&': result += "&amp;"; break;
      case '<': result += "&lt;"; break;
      case '>': result += "&gt;"; break;
      case '\t':
      case '\n':
      case '\r':
        result += "&#x";
        result += hex_digits_lower[byte >> 4];
        result += hex_digits_lower[byte & 0xf];
        result += ';';
        break;
      default:
        result += byte < 0x20 ? '?' : c;
    }
  }
  return result;
}

std::string escape_cstr(const std::string& text)
{
  std::string result;
  result.reserve(text.size() * 2);
  for (char c : text)
  {
    const unsigned char byte = static_cast<unsigned char>(c);
    switch (byte)
    {
      case '\t': result += "\\t"; break;
      case '\n': result += "\\n"; break;
      case '\r': result += "\\r"; break;
      case '"': result += "\\\""; break;
      case '\\': result += "\\\\"; break;
      default:
        result += byte < 0x20 ? '?' : c;
    }
  }
  return result;
}
