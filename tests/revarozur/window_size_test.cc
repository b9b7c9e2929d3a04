/*
 * Tests how the updater window size follows the screen width and the INVERT_WIDTH and SCALE
 * variables. Both updaterWindowSizeFromEnvironment and the pure updaterWindowSize are exercised.
 * The base size is 2160x1080 for a 2160-wide screen and 1920x1080 otherwise. INVERT_WIDTH swaps
 * that choice, and SCALE multiplies both sides with rounding.
 */
#include "revarozur/ui/qt/setup/window_size.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(UpdaterWindowSize, FollowsScreenInvertWidthAndScale) {
  struct Case {
    int screen_width;
    const char* invert_width;  // null: unset
    const char* scale;         // null: unset
    QSize expected;
  };
  // Any set INVERT_WIDTH other than "0", even an empty one, swaps the width. A scale of 1.0003
  // gives 1920.58, rounded to 1921, while 1.00025 gives 1920.48, rounded back to 1920. An
  // unparsable scale yields 0x0.
  const Case cases[] = {
      {2160, nullptr, nullptr, {2160, 1080}},
      {2160, "1", nullptr, {1920, 1080}},
      {2160, "", nullptr, {1920, 1080}},
      {1920, nullptr, nullptr, {1920, 1080}},
      {1920, "0", nullptr, {2160, 1080}},
      {1920, nullptr, "0.5", {960, 540}},
      {2160, nullptr, "0.5", {1080, 540}},
      {800, nullptr, "0.25", {480, 270}},
      {1920, nullptr, "1.00025", {1920, 1080}},
      {1920, nullptr, "1.0003", {1921, 1080}},
      {1920, nullptr, "not a number", {0, 0}},
  };
  for (const Case& c : cases) {
    if (c.invert_width) setenv("INVERT_WIDTH", c.invert_width, 1); else unsetenv("INVERT_WIDTH");
    if (c.scale) setenv("SCALE", c.scale, 1); else unsetenv("SCALE");
    EXPECT_EQ(updaterWindowSizeFromEnvironment(c.screen_width), c.expected)
        << c.screen_width << " " << (c.invert_width ? c.invert_width : "-") << " "
        << (c.scale ? c.scale : "-");
  }
  unsetenv("INVERT_WIDTH");
  unsetenv("SCALE");
}

TEST(UpdaterWindowSize, OutOfRangeScaleIsLoggedAndTakenAsOne) {
  unsetenv("INVERT_WIDTH");
  unsetenv("LOGPRINT");
  // Each of these values is logged with SCALE in the message and replaced by 1, so the base size
  // comes back.
  const char* const scales[] = {"nan", "-nan", "inf", "-inf", "1e30", "1e6", "-0.5", "-1e-30"};
  for (const char* scale : scales) {
    setenv("SCALE", scale, 1);
    testing::internal::CaptureStdout();
    const QSize size = updaterWindowSizeFromEnvironment(1920);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(size, QSize(1920, 1080)) << scale;
    EXPECT_NE(log.find("SCALE"), std::string::npos) << scale << ": " << log;
  }
  unsetenv("SCALE");
}

TEST(UpdaterWindowSize, RoundsHalvesUp) {
  struct Case {
    bool wide;
    float scale;
    QSize expected;
  };
  // Exact halves round up rather than to even; the quarter products round to the nearest whole
  // number.
  const Case cases[] = {
      {true, 0.03125f, {68, 34}},     // 67.5 and 33.75
      {false, 0.00390625f, {8, 4}},   // 7.5 and 4.21875
      {false, 0.75f, {1440, 810}},
      {true, 1.0f / 3.0f, {720, 360}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(updaterWindowSize(c.wide, c.scale), c.expected) << c.wide << " " << c.scale;
  }
}

}  // namespace
