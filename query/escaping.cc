#include "query/escaping.h"

namespace {

const char hex_digits_lower[] = "0123456789abcdef";
const char replacement_character[] = "\xEF\xBF\xBD";

// The length of the UTF-8 sequence whose lead byte (0x80 or above) stands at
// `pos`, and whether it is valid; an invalid one is as long as its maximal
// part that a valid sequence could begin with, at least one byte.
std::size_t multibyte_sequence(const std::string& text, std::size_t pos, bool& valid) {
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 0;
  // The range of the second byte; the later ones are 0x80 to 0xBF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    valid = false;
    return 1;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char byte =
        pos + k < text.size() ? static_cast<unsigned char>(text[pos + k]) : 0;
    if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) {
      valid = false;
      return k;
    }
  }
  valid = true;
  return length;
}

// Appends the sequence at `pos`, or U+FFFD for an invalid one, and answers
// its length. Two-byte letters, the most common, take a short way.
inline std::size_t append_multibyte(const std::string& text, std::size_t pos, std::string& out) {
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  if (lead >= 0xC2 && lead <= 0xDF && pos + 1 < text.size() &&
      (static_cast<unsigned char>(text[pos + 1]) & 0xC0) == 0x80) {
    out += text[pos];
    out += text[pos + 1];
    return 2;
  }
  bool valid = false;
  const std::size_t length = multibyte_sequence(text, pos, valid);
  if (!valid) {
    out += replacement_character;
    return length;
  }
  for (std::size_t k = 0; k < length; ++k) out += text[pos + k];
  return length;
}

}  // namespace

std::string valid_utf8(const std::string& text)
{
  std::size_t pos = 0;
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  if (pos == text.size()) return text;
  std::string result(text, 0, pos);
  result.reserve(text.size() + 2);
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80)
      result += text[pos++];
    else
      pos += append_multibyte(text, pos, result);
  }
  return result;
}

namespace {

// U+FFFE and U+FFFF: valid UTF-8, but no characters of XML 1.0, so that an
// XML reader refuses the whole document that holds one.
bool xml_forbidden_noncharacter(const std::string& text, std::size_t pos) {
  return static_cast<unsigned char>(text[pos]) == 0xEF && pos + 2 < text.size() &&
         static_cast<unsigned char>(text[pos + 1]) == 0xBF &&
         (static_cast<unsigned char>(text[pos + 2]) & 0xFE) == 0xBE;
}

template <bool repair_utf8>
std::string escape_xml(const std::string& text)
{
  std::string result;
  result.reserve(text.size() * 2);
  for (std::size_t pos = 0; pos < text.size(); ++pos)
  {
    const char c = text[pos];
    const unsigned char byte = static_cast<unsigned char>(c);
    if (repair_utf8 && byte >= 0x80) {
      if (xml_forbidden_noncharacter(text, pos)) {
        result += replacement_character;
        pos += 2;
        continue;
      }
      pos += append_multibyte(text, pos, result) - 1;
      continue;
    }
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

}  // namespace

std::string xml_escaper(const std::string& text) { return escape_xml<true>(text); }

std::string xml_escaper_bytes(const std::string& text) { return escape_xml<false>(text); }

std::string escape_cstr(const std::string& text)
{
  std::string result;
  result.reserve(text.size() * 2);
  for (std::size_t pos = 0; pos < text.size(); ++pos)
  {
    const char c = text[pos];
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      pos += append_multibyte(text, pos, result) - 1;
      continue;
    }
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
