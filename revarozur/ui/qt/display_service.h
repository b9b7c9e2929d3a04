// The device's display service: finds the built-in display and switches its
// power. On this host a recording stand-in takes its place.
#pragma once

#include <memory>
#include <vector>

namespace revarozur {

class DisplayService {
 public:
  static constexpr int kPowerModeOff = 0;
  static constexpr int kPowerModeNormal = 2;

  virtual ~DisplayService() = default;
  // A handle for the display with the given id.
  virtual int getBuiltInDisplay(int id) = 0;
  virtual void setDisplayPowerMode(int display, int mode) = 0;
};

// Keeps every power-mode request instead of talking to a display.
class RecordingDisplayService : public DisplayService {
 public:
  struct PowerModeCall {
    int display;
    int mode;
  };

  int getBuiltInDisplay(int id) override { return id; }
  void setDisplayPowerMode(int display, int mode) override {
    calls.push_back(PowerModeCall{display, mode});
  }

  std::vector<PowerModeCall> calls;
};

DisplayService& display_service();
void set_display_service(std::unique_ptr<DisplayService> service);

}  // namespace revarozur
