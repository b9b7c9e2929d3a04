/*
 * Tests the static HardwareOmbrik calls and initApp against a FakeDevice and a recording display
 * service. The fixture's FakeDevice member is built before SetUp, so PATH and the settings already
 * point at the fakes when SetUp refuses to run unless reboot resolves to the fake. The tests then
 * check what lands in the backlight file, in the fake am log and in the recorded display calls.
 */
#include "revarozur/ui/qt/hardware.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSurfaceFormat>
#include <filesystem>
#include <memory>

#include "fake_device.h"
#include "revarozur/ui/qt/display_service.h"
#include "revarozur/ui/qt/platform_settings.h"
#include "revarozur/ui/qt/ui_support.h"

namespace {

using revarozur_test::FakeDevice;
using revarozur_test::read_text;

class HardwareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FakeDevice::resolved_reboot(), device_.bin() + "/reboot")
        << "refusing to run: reboot does not resolve to the fake";
    // launched_activity is static and outlives each test, so it is cleared here, or one test's
    // launch would suppress the next test's.
    HardwareOmbrik::launched_activity = false;
    auto display = std::make_unique<revarozur::RecordingDisplayService>();
    // The raw pointer is taken before ownership moves into set_display_service, so the tests can
    // still read the recorded calls.
    display_ = display.get();
    revarozur::set_display_service(std::move(display));
  }

  FakeDevice device_;
  revarozur::RecordingDisplayService* display_ = nullptr;
};

TEST_F(HardwareTest, BrightnessIsScaledToFullRangeAndClamped) {
  // The percent is clamped to 0..100 and scaled by 255/100 with truncation. For example, 65 gives
  // 165.75, which is written as 165, and 1 gives 2.55, written as 2.
  const std::pair<int, const char*> cases[] = {
      {65, "165\n"}, {100, "255\n"}, {0, "0\n"}, {1, "2\n"}, {-20, "0\n"}, {250, "255\n"}};
  const std::string path = revarozur::platform_settings().backlight_path;
  for (const auto& [percent, written] : cases) {
    HardwareOmbrik::set_brightness(percent);
    EXPECT_EQ(read_text(path), written) << percent;
  }
}

TEST_F(HardwareTest, BrightnessFileThatCannotBeOpenedIsIgnored) {
  revarozur::platform_settings().backlight_path = device_.dir() + "/missing/brightness";
  HardwareOmbrik::set_brightness(50);
  // set_brightness must not create missing parent folders to reach the file.
  EXPECT_FALSE(std::filesystem::exists(device_.dir() + "/missing"));
}

TEST_F(HardwareTest, WifiPickerIsLaunchedOnce) {
  HardwareOmbrik::launch_wifi();
  EXPECT_TRUE(HardwareOmbrik::launched_activity);
  // The second call adds no am line because launched_activity is already set. The expected list
  // therefore holds one call, ending with an empty argument.
  HardwareOmbrik::launch_wifi();
  const std::vector<std::string> expected = {
      "am [start] [-n] [com.android.settings/.wifi.WifiPickerActivity] [-a] "
      "[android.net.wifi.PICK_WIFI_NETWORK] [--ez] [extra_prefs_show_button_bar] [true] "
      "[--es] [extra_prefs_set_next_text] []"};
  EXPECT_EQ(device_.calls(), expected);

  // Clearing the flag lets launch_activity run am again, which brings the count to two.
  HardwareOmbrik::launched_activity = false;
  HardwareOmbrik::launch_activity("com.example/.Main");
  EXPECT_EQ(device_.count_calls("am"), 2);
}

TEST_F(HardwareTest, DisplayPowerAsksForBuiltInDisplay) {
  HardwareOmbrik::set_display_power(true);
  HardwareOmbrik::set_display_power(false);
  ASSERT_EQ(display_->calls.size(), 2u);
  // Both calls go to display 0. Power on is sent as mode 2 and power off as mode 0.
  EXPECT_EQ(display_->calls[0].display, 0);
  EXPECT_EQ(display_->calls[0].mode, 2);
  EXPECT_EQ(display_->calls[1].mode, 0);
}

TEST_F(HardwareTest, InitAppTurnsDisplayOnAtSixtyFivePercent) {
  initApp();
  EXPECT_EQ(read_text(revarozur::platform_settings().backlight_path), "165\n");
  ASSERT_EQ(display_->calls.size(), 1u);
  EXPECT_EQ(display_->calls[0].mode, 2);
  EXPECT_EQ(QSurfaceFormat::defaultFormat().renderableType(), QSurfaceFormat::OpenGLES);
  EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
  // initApp sets brightness and display power directly, without running any shell tool.
  EXPECT_TRUE(device_.calls().empty());
}

}  // namespace
