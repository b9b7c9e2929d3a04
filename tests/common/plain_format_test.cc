#include "common/plain_format.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The text, or "refused" when the format is not plain.
std::string plain(const char* fmt, ...) {
  std::string out = "kept:";
  va_list args;
  va_start(args, fmt);
  const bool was_plain = plain_format::append(out, fmt, args);
  va_end(args);
  return was_plain ? out : "refused";
}

std::string libc(const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return "kept:" + std::string(buf, static_cast<size_t>(n));
}

// Each format is printed by both with the same arguments; the C library's
// text is the oracle.
#define EXPECT_AS_LIBC(fmt, ...) EXPECT_EQ(plain(fmt, ##__VA_ARGS__), libc(fmt, ##__VA_ARGS__)) << fmt

TEST(PlainFormat, PrintsAsTheCLibrary) {
  EXPECT_AS_LIBC("");
  EXPECT_AS_LIBC("no conversions at all");
  EXPECT_AS_LIBC("100%% sure");
  EXPECT_AS_LIBC("Unknown message type %x", 0x0a3bu);
  EXPECT_AS_LIBC("%x%X", 0xdeadbeefu, 0xdeadbeefu);
  EXPECT_AS_LIBC("Checksum a mismatch: %02X, %02X", 0x7u, 0xABu);
  EXPECT_AS_LIBC("%8x|%08u|%3u", 0x1fu, 42u, 123456u);
  EXPECT_AS_LIBC("%d %i %d %d", 0, -1, INT_MIN, INT_MAX);
  EXPECT_AS_LIBC("%u", UINT_MAX);
  EXPECT_AS_LIBC("%ld %lu %lx", LONG_MIN, ULONG_MAX, 0x123456789abcdefUL);
  EXPECT_AS_LIBC("%zu %zd %zx", SIZE_MAX, static_cast<ssize_t>(-7), size_t{255});
  EXPECT_AS_LIBC("[%s] [%s] [%c]", "text", "", 'q');
  EXPECT_AS_LIBC("%s=%d, %s=%d", "a", 1, "b", 2);
  EXPECT_AS_LIBC("trailing text after %d conversions", 3);
}

TEST(PlainFormat, NullTextPrintsAsTheCLibraryDoes) {
  EXPECT_EQ(plain("%s", static_cast<const char*>(nullptr)), "kept:(null)");
}

// Anything else is left to vsnprintf: floating point, precision, flags other
// than 0, widths on signed or text conversions, other lengths, a lone '%'.
// Each is refused at its first conversion, before an argument is read.
TEST(PlainFormat, RefusesWhatItDoesNotPrint) {
  for (const char* fmt : {"%g", "%.2f", "%f", "%e", "%p", "%n", "%-5d", "%+d", "% d", "%#x", "%5d", "%05d",
                          "%10s", "%.3s", "%*d", "%hd", "%hhu", "%lld", "%llu", "%jd", "%Lf", "%5c",
                          "ends with %", "%lc", "%ls", "%1000x", "%q"}) {
    EXPECT_EQ(plain(fmt), "refused") << fmt;
  }
}

// A later conversion that is not plain refuses the whole format.
TEST(PlainFormat, RefusesAFormatWhoseLaterConversionIsNotPlain) {
  EXPECT_EQ(plain("%d then %.2f", 1, 2.5), "refused");
}

}  // namespace
