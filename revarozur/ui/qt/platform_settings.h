// Where the update screen reaches the device: the backlight file and the
// shell tools it runs. Tests point these at their own files and fakes.
#pragma once

#include <string>

namespace revarozur {

struct PlatformSettings {
  std::string backlight_path = "/sys/class/leds/lcd-backlight/brightness";
  std::string am = "am";
  std::string dumpsys = "dumpsys";
  std::string reboot = "reboot";
};

// The process-wide settings; change them before the screen starts.
PlatformSettings& platform_settings();

// A program name as one shell word.
std::string shell_word(const std::string& program);

// Runs one line through /bin/sh; its exit code, or -1 when it did not exit.
int run_shell(const std::string& line);

}  // namespace revarozur
