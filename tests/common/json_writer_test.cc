/*
 * Tests the JSON writer: a parameterized suite compares Value::dump() with exact expected text for
 * scalars, strings and objects, naming each case by its label. A second test checks dump_double
 * against the C library's %.17g on chosen and random doubles.
 */
#include "common/json_writer.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using json_writer::Value;

// label becomes the test name through label(), so labels must be unique within an instantiation
// and valid in a test name.
struct DumpCase {
  const char* label;
  Value value;
  std::string text;
};

class JsonDumpTest : public ::testing::TestWithParam<DumpCase> {};

TEST_P(JsonDumpTest, WritesCollectorForm) { EXPECT_EQ(GetParam().value.dump(), GetParam().text); }

std::string label(const ::testing::TestParamInfo<DumpCase>& info) { return info.param.label; }

// In these cases doubles print with up to 17 significant digits, whole ones without a point, and
// NaN or infinity as null. -2147483647 - 1 forms the smallest int without writing a literal that
// does not fit in int.
INSTANTIATE_TEST_SUITE_P(
    Scalars, JsonDumpTest,
    ::testing::Values(DumpCase{"null", Value(), "null"},
                      DumpCase{"true", Value(true), "true"},
                      DumpCase{"false", Value(false), "false"},
                      DumpCase{"negative_int", Value(-2147483647 - 1), "-2147483648"},
                      DumpCase{"tenth", Value(0.1), "0.10000000000000001"},
                      DumpCase{"whole_double", Value(3.0), "3"},
                      DumpCase{"epoch_seconds", Value(1713456789.25), "1713456789.25"},
                      DumpCase{"huge", Value(1e300), "1.0000000000000001e+300"},
                      DumpCase{"nan", Value(std::nan("")), "null"},
                      DumpCase{"infinity", Value(std::numeric_limits<double>::infinity()), "null"}),
    label);

INSTANTIATE_TEST_SUITE_P(
    Strings, JsonDumpTest,
    ::testing::Values(DumpCase{"plain", Value("abc"), "\"abc\""},
                      DumpCase{"empty", Value(""), "\"\""},
                      DumpCase{"quote_backslash", Value("a\"b\\c"), "\"a\\\"b\\\\c\""},
                      DumpCase{"named_controls", Value("\b\f\n\r\t"), "\"\\b\\f\\n\\r\\t\""},
                      DumpCase{"other_controls", Value(std::string("\x01\x1f\x7f", 3)),
                               "\"\\u0001\\u001f\x7f\""},
                      DumpCase{"nul", Value(std::string("a\0b", 3)), "\"a\\u0000b\""},
                      DumpCase{"utf8_kept", Value("\xc3\xa9t\xc3\xa9"), "\"\xc3\xa9t\xc3\xa9\""},
                      DumpCase{"separators", Value("\xe2\x80\xa8|\xe2\x80\xa9|\xe2\x80\xaa"),
                               "\"\\u2028|\\u2029|\xe2\x80\xaa\""},
                      DumpCase{"cut_separator", Value("\xe2\x80"), "\"\xe2\x80\""}),
    label);

// Keys come out in byte order, uppercase before lowercase and a prefix before longer keys, with a
// space after each comma and colon.
INSTANTIATE_TEST_SUITE_P(
    Objects, JsonDumpTest,
    ::testing::Values(
        DumpCase{"empty_object", Value(Value::Object{}), "{}"},
        DumpCase{"ascending_keys",
                 Value(Value::Object{{"b", 1}, {"a", "x"}, {"B", false}, {"aa", Value()}}),
                 "{\"B\": false, \"a\": \"x\", \"aa\": null, \"b\": 1}"},
        DumpCase{"nested",
                 Value(Value::Object{{"msg", Value(Value::Object{{"timestamp", Value(Value::Object{
                                                                                   {"event", "e"}})}})}}),
                 "{\"msg\": {\"timestamp\": {\"event\": \"e\"}}}"},
        DumpCase{"escaped_key", Value(Value::Object{{"k\"\n", 2}}), "{\"k\\\"\\n\": 2}"}),
    label);

// Wall-clock seconds take a shorter road to the same text as the C
// library's "%.17g": the range ends, every binary fraction width in it,
// rounding ties (both directions), a fraction that rounds up to the next
// second, and a sweep of random values.
TEST(JsonDumpDouble, SecondsMatchPrintf) {
  std::vector<double> values = {
      1e9, std::nextafter(1e9, 0.0), std::nextafter(1e9, 2e9), 9e9, std::nextafter(9e9, 0.0),
      1073741823.5, 1073741824.0, 2147483647.75, 2147483648.0, 4294967296.125, 8589934591.0,
      1713456789.0 + 1.0 / 256, 1713456789.0 + 3.0 / 256, 1713456789.0 + 5.0 / 512,
      std::nextafter(1713456790.0, 0.0), 1713456789.5, 1713456789.1, 1713456789.0000001,
      -1713456789.25, 999999999.99999994, 12345678901.5};
  // A fixed seed keeps the sweep the same on every run.
  std::mt19937_64 rng(19);
  std::uniform_real_distribution<double> seconds(1e9, 9e9);
  for (int i = 0; i < 20000; ++i) values.push_back(seconds(rng));
  for (double d : values) {
    char expected[40];
    // 40 bytes hold the longest %.17g result: a sign, 17 digits, a point and an exponent.
    std::snprintf(expected, sizeof expected, "%.17g", d);
    std::string out;
    json_writer::dump_double(d, out);
    // ASSERT stops at the first mismatch and prints the value.
    ASSERT_EQ(out, expected) << "value " << expected;
  }
}

}  // namespace
