// Fake shell tools of the device for tests: `am`, `dumpsys` and `reboot`
// scripts that record their calls, first on PATH and named in the platform
// settings. A real `reboot` must never be reachable from these tests.
#pragma once

#include <string>
#include <vector>

namespace revarozur_test {

class FakeDevice {
 public:
  // Creates the fakes under a fresh temporary folder.
  FakeDevice();
  ~FakeDevice();
  FakeDevice(const FakeDevice&) = delete;
  FakeDevice& operator=(const FakeDevice&) = delete;

  const std::string& dir() const { return dir_; }
  std::string bin() const { return dir_ + "/bin"; }
  // Where `command -v reboot` leads with the test's PATH; must be the fake.
  static std::string resolved_reboot();

  // One line per call: the tool's name and each argument in brackets.
  std::vector<std::string> calls() const;
  int count_calls(const std::string& tool) const;
  bool rebooted() const;
  // Makes the fake dumpsys list (or stop listing) the settings window.
  void show_settings_window(bool shown) const;

  // Writes an executable script into the fake folder and returns its path.
  std::string write_script(const std::string& name, const std::string& body) const;

 private:
  std::string dir_;
  std::string saved_path_;
};

std::string read_text(const std::string& path);

}  // namespace revarozur_test
