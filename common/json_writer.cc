#include "common/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace json_writer {

Value::Value() : kind_(Kind::Null) {}
Value::Value(bool b) : kind_(Kind::Bool), bool_(b) {}
Value::Value(int i) : kind_(Kind::Int), int_(i) {}
Value::Value(double d) : kind_(Kind::Double), double_(d) {}
Value::Value(const char* text) : kind_(Kind::Text), text_(text ? text : "") {}
Value::Value(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
Value::Value(Object members) : kind_(Kind::Object), object_(std::move(members)) {}

namespace {

// Bytes that are not copied as they are: quotes, backslashes, control
// characters and the first byte of the line and paragraph separators. A
// table, since every byte of every record's text is looked up.
struct EscapeTable {
  bool needs[256] = {};
  constexpr EscapeTable() {
    for (int ch = 0; ch <= 0x1f; ++ch) needs[ch] = true;
    needs[static_cast<unsigned char>('"')] = true;
    needs[static_cast<unsigned char>('\\')] = true;
    needs[0xe2] = true;
  }
};
constexpr EscapeTable kEscape;
bool needs_escape(unsigned char ch) { return kEscape.needs[ch]; }

// "00" to "99", for writing digits two at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// "%.17g" of a value from 1e9 up to 9e9, as wall-clock seconds are for
// centuries: ten integer digits and the fraction rounded to seven, with
// trailing zeros dropped. Exact integer arithmetic on the binary fraction,
// ties to even as the C library prints, at a tenth of the general cost.
// False for values outside that range.
bool dump_ten_digit_seconds(double d, std::string& out) {
  if (!(d >= 1e9 && d < 9e9)) return false;
  // d = mantissa * 2^-fraction_bits with the 53-bit mantissa of its bits; the
  // fraction is a whole number of units of 2^-fraction_bits, exactly.
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  const int fraction_bits = 1075 - static_cast<int>(bits >> 52);  // 19 to 23 here
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const uint64_t whole = mantissa >> fraction_bits;
  const uint64_t fraction = mantissa & ((uint64_t{1} << fraction_bits) - 1);
  const uint64_t scaled = fraction * 10000000u;  // below 2^47
  uint64_t decimals = scaled >> fraction_bits;
  const uint64_t rest = scaled & ((uint64_t{1} << fraction_bits) - 1);
  const uint64_t half = uint64_t{1} << (fraction_bits - 1);
  if (rest > half || (rest == half && (decimals & 1))) ++decimals;
  uint64_t integer = whole;
  if (decimals == 10000000u) {
    ++integer;
    decimals = 0;
  }
  // Ten integer digits (1e9 <= integer < 1e10) and seven decimals, two at a
  // time.
  char buf[24];
  char* end = buf;
  const auto pair = [&end](uint64_t two_digits) {
    std::memcpy(end, kDigitPairs + 2 * two_digits, 2);
    end += 2;
  };
  pair(integer / 100000000);
  pair(integer / 1000000 % 100);
  pair(integer / 10000 % 100);
  pair(integer / 100 % 100);
  pair(integer % 100);
  if (decimals != 0) {
    *end++ = '.';
    *end++ = static_cast<char>('0' + decimals / 1000000);
    pair(decimals / 10000 % 100);
    pair(decimals / 100 % 100);
    pair(decimals % 100);
    while (end[-1] == '0') --end;
  }
  out.append(buf, static_cast<size_t>(end - buf));
  return true;
}

}  // namespace

void dump_string(const char* text, size_t size, std::string& out) {
  out += '"';
  size_t run = 0;  // start of the bytes not yet appended
  for (size_t i = 0; i < size; i++) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    if (!needs_escape(ch)) continue;
    out.append(text + run, i - run);
    run = i + 1;
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (ch <= 0x1f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", ch);
          out += buf;
        } else if (i + 2 < size && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
          // Line and paragraph separators break JavaScript string literals.
          out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
          i += 2;
          run = i + 1;
        } else {
          out += static_cast<char>(ch);
        }
    }
  }
  out.append(text + run, size - run);
  out += '"';
}

void dump_string(const std::string& text, std::string& out) { dump_string(text.data(), text.size(), out); }

void dump_double(double d, std::string& out) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  if (dump_ten_digit_seconds(d, out)) return;
  // Same text as "%.17g", without the cost of printf's formatting.
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17);
  out.append(buf, static_cast<size_t>(result.ptr - buf));
}

void dump_int(int i, std::string& out) {
  char buf[16];
  const auto result = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, static_cast<size_t>(result.ptr - buf));
}

void Value::dump(std::string& out) const {
  switch (kind_) {
    case Kind::Null:
      out += "null";
      break;
    case Kind::Bool:
      out += bool_ ? "true" : "false";
      break;
    case Kind::Int:
      dump_int(int_, out);
      break;
    case Kind::Double:
      dump_double(double_, out);
      break;
    case Kind::Text:
      dump_string(text_, out);
      break;
    case Kind::Object: {
      out += '{';
      bool first = true;
      for (const auto& member : object_) {
        if (!first) out += ", ";
        first = false;
        dump_string(member.first, out);
        out += ": ";
        member.second.dump(out);
      }
      out += '}';
      break;
    }
  }
}

std::string Value::dump() const {
  std::string out;
  dump(out);
  return out;
}

}  // namespace json_writer
