#include "common/json_writer.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using json_writer::Value;

struct DumpCase {
  const char* label;
  Value value;
  std::string text;
};

class JsonDumpTest : public ::testing::TestWithParam<DumpCase> {};

TEST_P(JsonDumpTest, WritesCollectorForm) { EXPECT_EQ(GetParam().value.dump(), GetParam().text); }

std::string label(const ::testing::TestParamInfo<DumpCase>& info) { return info.param.label; }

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

}  // namespace
