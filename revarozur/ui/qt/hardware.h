// Hardware of the device model the update screen runs on.
#pragma once

#include <string>

class HardwareOmbrik {
 public:
  // True from a system activity launch until the screen sees it has gone.
  static bool launched_activity;

  static void launch_activity(const std::string& activity, const std::string& opts = "");
  static void launch_wifi();
  static void set_display_power(bool on);
  // Percent of full backlight, 0 to 100.
  static void set_brightness(int percent);
};
