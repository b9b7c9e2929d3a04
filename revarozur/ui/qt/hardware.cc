/*
 * Drives the device's hardware for the update screen. It launches system activities by running the
 * configured am tool through the shell, switches display power through the current display
 * service, and writes backlight levels to the configured file. launched_activity is shared with
 * the screen's event filter, which clears it once the launched window is gone.
 */
#include "revarozur/ui/qt/hardware.h"

#include <algorithm>
#include <fstream>

#include "revarozur/ui/qt/display_service.h"
#include "revarozur/ui/qt/platform_settings.h"

bool HardwareOmbrik::launched_activity = false;

void HardwareOmbrik::launch_activity(const std::string& activity, const std::string& opts) {
  // While the flag is still set, another launch skips the shell and only keeps the flag set.
  if (!launched_activity) {
    const std::string line = revarozur::shell_word(revarozur::platform_settings().am) +
        " start -n " + activity + " " + opts +
        " --ez extra_prefs_show_button_bar true                          "
        "--es extra_prefs_set_next_text ''";
    revarozur::run_shell(line);
  }
  launched_activity = true;
}

void HardwareOmbrik::launch_wifi() {
  launch_activity("com.android.settings/.wifi.WifiPickerActivity",
                  "-a android.net.wifi.PICK_WIFI_NETWORK");
}

void HardwareOmbrik::set_display_power(bool on) {
  revarozur::DisplayService& service = revarozur::display_service();
  const int display = service.getBuiltInDisplay(0);
  service.setDisplayPowerMode(display, on ? revarozur::DisplayService::kPowerModeNormal
                                          : revarozur::DisplayService::kPowerModeOff);
}

// The share is truncated to an integer: the 65 that initApp passes writes 65 * 255 / 100 = 165.
void HardwareOmbrik::set_brightness(int percent) {
  std::ofstream brightness(revarozur::platform_settings().backlight_path, std::ios::trunc);
  // A backlight file that cannot be opened is skipped silently.
  if (!brightness.is_open()) return;
  // Integer arithmetic: 100 % must reach the full 255.
  brightness << std::clamp(percent, 0, 100) * 255 / 100 << "\n";
}
