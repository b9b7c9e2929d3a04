/*
 * Tests the log client. log_record_json builds one JSON record from a context object and the call
 * site, and JsonValue::dump escapes strings and prints numbers. log_context_from_environment and
 * log_print_level_from_environment read environment variables. cloudlog_e echoes records at the
 * default print level to stdout and drops lower ones. Tests that set environment variables unset
 * them at the end so later tests start from a known state.
 */
#include "revarozur/common/swaglog.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "revarozur/common/swaglog_record.h"

namespace {

TEST(SwaglogEdition, RecordTextIsSortedWithItsContext) {
  revarozur::JsonObject ctx = {{"device", "ombrik"}, {"dirty", true}, {"version", "0.8.10"}};
  // Keys come out in alphabetical order with ", " and ": " separators, nested context included.
  // The tab and the quotes in the message are escaped.
  EXPECT_EQ(revarozur::log_record_json(ctx, 40, "params.cc", 12, "put", "tab\there \"q\"", 1.5),
            "{\"created\": 1.5, \"ctx\": {\"device\": \"ombrik\", \"dirty\": true, "
            "\"version\": \"0.8.10\"}, \"filename\": \"params.cc\", \"funcname\": \"put\", "
            "\"levelnum\": 40, \"lineno\": 12, \"msg\": \"tab\\there \\\"q\\\"\"}");
}

TEST(SwaglogEdition, JsonEscapesControlAndSeparatorCharacters) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"a\\b", "\"a\\\\b\""},
      {"\x01\x1f", "\"\\u0001\\u001f\""},
      {"\n\r\b\f", "\"\\n\\r\\b\\f\""},
      {"\xe2\x80\xa8|\xe2\x80\xa9", "\"\\u2028|\\u2029\""},
      {"\xc3\xa9\x7f", "\"\xc3\xa9\x7f\""},
      {"\xe2\x80", "\"\xe2\x80\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(revarozur::JsonValue(c.in).dump(), c.out);
  }
  // Doubles print with 17 significant digits, so 0.1 shows its binary rounding.
  EXPECT_EQ(revarozur::JsonValue(0.1).dump(), "0.10000000000000001");
  EXPECT_EQ(revarozur::JsonValue(revarozur::JsonObject{}).dump(), "{}");
}

TEST(SwaglogEdition, ContextFollowsEnvironment) {
  unsetenv("DONGLE_ID");
  unsetenv("CLEAN");
  // With DONGLE_ID and CLEAN unset, dirty is true and no dongle_id key appears.
  EXPECT_EQ(revarozur::JsonValue(revarozur::log_context_from_environment()).dump(),
            "{\"device\": \"ombrik\", \"dirty\": true, \"version\": \"0.8.10\"}");
  setenv("DONGLE_ID", "abc", 1);
  setenv("CLEAN", "1", 1);
  // MANAGER_DAEMON is set here but adds no key to the context.
  setenv("MANAGER_DAEMON", "updater", 1);
  EXPECT_EQ(revarozur::JsonValue(revarozur::log_context_from_environment()).dump(),
            "{\"device\": \"ombrik\", \"dirty\": false, \"dongle_id\": \"abc\", "
            "\"version\": \"0.8.10\"}");
  unsetenv("DONGLE_ID");
  unsetenv("CLEAN");
  unsetenv("MANAGER_DAEMON");
}

TEST(SwaglogEdition, PrintLevelFromLogprint) {
  // An unset LOGPRINT gives 30, and so does "error".
  const std::pair<const char*, int> cases[] = {
      {nullptr, 30}, {"debug", 10}, {"info", 20}, {"warning", 30}, {"error", 30}};
  for (const auto& [value, level] : cases) {
    if (value) setenv("LOGPRINT", value, 1); else unsetenv("LOGPRINT");
    EXPECT_EQ(revarozur::log_print_level_from_environment(), level) << (value ? value : "unset");
  }
  unsetenv("LOGPRINT");
}

TEST(SwaglogEdition, EchoesWarningsButNotInfo) {
  unsetenv("LOGPRINT");
  testing::internal::CaptureStdout();
  cloudlog_e(20, "file.cc", 1, "f", "quiet %d", 1);
  cloudlog_e(30, "file.cc", 2, "f", "loud %d", 2);
  // The bind comes after both messages and adds nothing to the captured output.
  cloudlog_bind("extra", "x");
  // The echo holds only the file name and the formatted message, and the level-20 message is
  // absent.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "file.cc: loud 2\n");
}

}  // namespace
