/*
 * Formats the common printf subset without vsnprintf. append walks fmt from one '%' to the next
 * and copies the literal text between them. parse reads each conversion into a Spec and rejects
 * any flag, width or length this path does not handle. The switch in append then pulls the
 * argument of the matching type and writes it through append_signed or append_unsigned. A
 * rejection stops the walk at once, with the earlier arguments already consumed.
 */
#include "common/plain_format.h"

#include <sys/types.h>

#include <charconv>
#include <cstddef>
#include <cstring>

namespace plain_format {

namespace {

// One conversion after a '%'.
struct Spec {
  bool zero_pad = false;
  int width = 0;
  char length = 0;  // 0, 'l' or 'z'
  char conversion = 0;
  const char* end = nullptr;  // just past the conversion character
};

// False when the conversion is not one the plain formatter writes.
bool parse(const char* p, Spec& spec) {
  if (*p == '0') {
    spec.zero_pad = true;
    ++p;
  }
  while (*p >= '0' && *p <= '9') {
    spec.width = spec.width * 10 + (*p - '0');
    // A width above 64 rejects the spec, so "%100u" goes to the fallback.
    if (spec.width > 64) return false;
    ++p;
  }
  if (*p == 'l' || *p == 'z') spec.length = *p++;
  // A fmt that ends in a lone '%' gives conversion '\0', which the switch rejects, so spec.end
  // past the terminator is never read.
  spec.conversion = *p;
  spec.end = p + 1;
  const bool padded = spec.zero_pad || spec.width > 0;
  switch (spec.conversion) {
    case 'u': case 'x': case 'X':
      return true;
    case 'd': case 'i':
      // Signed forms take no padding, so "%5d" and "%05d" fall back. "%-5d" is rejected too, since
      // '-' becomes the conversion.
      return !padded;
    case 's': case 'c': case '%':
      return !padded && spec.length == 0;
    default:
      return false;
  }
}

void append_unsigned(std::string& out, unsigned long long value, const Spec& spec) {
  static constexpr char kLower[] = "0123456789abcdef";
  static constexpr char kUpper[] = "0123456789ABCDEF";
  const char* digit_of = spec.conversion == 'X' ? kUpper : kLower;
  const unsigned base = spec.conversion == 'u' ? 10 : 16;
  char digits[24];
  char* begin = digits + sizeof digits;
  // Digits fill from the back, and the do-while writes "0" for zero. For "%04x" of 26: the digits
  // are "1a", length 2, so two '0's go before them, giving "001a".
  do {
    *--begin = digit_of[value % base];
    value /= base;
  } while (value != 0);
  const int length = static_cast<int>(digits + sizeof digits - begin);
  if (spec.width > length) out.append(static_cast<size_t>(spec.width - length), spec.zero_pad ? '0' : ' ');
  out.append(begin, static_cast<size_t>(length));
}

void append_signed(std::string& out, long long value) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

}  // namespace

bool append(std::string& out, const char* fmt, va_list args) {
  const char* text = fmt;
  for (const char* p = std::strchr(text, '%'); p != nullptr; p = std::strchr(text, '%')) {
    out.append(text, static_cast<size_t>(p - text));
    Spec spec;
    if (!parse(p + 1, spec)) return false;
    text = spec.end;
    switch (spec.conversion) {
      case '%':
        out += '%';
        break;
      case 'c':
        out += static_cast<char>(va_arg(args, int));
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        out += s != nullptr ? s : "(null)";
        break;
      }
      case 'd': case 'i':
        if (spec.length == 'l') {
          append_signed(out, va_arg(args, long));
        } else if (spec.length == 'z') {
          append_signed(out, va_arg(args, ssize_t));
        } else {
          append_signed(out, va_arg(args, int));
        }
        break;
      default:  // u, x, X
        if (spec.length == 'l') {
          append_unsigned(out, va_arg(args, unsigned long), spec);
        } else if (spec.length == 'z') {
          append_unsigned(out, va_arg(args, size_t), spec);
        } else {
          append_unsigned(out, va_arg(args, unsigned int), spec);
        }
        break;
    }
  }
  out.append(text);
  return true;
}

}  // namespace plain_format
