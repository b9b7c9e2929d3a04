#pragma once

#include <cstdint>
#include <string>

// Paces a loop at a fixed rate on the boot-time clock. An on-time loop keeps a
// drift-free grid; a late cycle restarts the schedule from its measurement
// instead of catching up in bursts.
class RateKeeper {
 public:
  // A `print_delay_threshold` of 0 or below never logs lateness.
  RateKeeper(const std::string& name, float rate, float print_delay_threshold);

  // Counts a cycle and moves the schedule; true when the cycle came late.
  bool monitorTime();
  // monitorTime, then sleeps until the next cycle is due.
  bool keepTime();

  uint64_t frame() const { return frame_; }
  double remaining() const { return remaining_; }

 private:
  double interval;
  double next_frame_time;
  double last_monitor_time;
  double remaining_ = 0;
  float print_delay_threshold = 0;
  uint64_t frame_ = 0;
  std::string name;
};
