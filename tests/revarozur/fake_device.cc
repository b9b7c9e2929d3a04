/*
 * Builds a throwaway device for tests in a fresh temporary folder. The folder holds a bin folder
 * of shell scripts named am, dumpsys and reboot, and each script appends its call to calls.log.
 * The fake dumpsys also prints the surfaces file, and the fake reboot creates a rebooted marker.
 * The constructor puts bin first on PATH and points the platform settings at the fakes. The
 * destructor restores PATH, resets the settings and deletes the folder. The query methods only
 * read back the files that the scripts write.
 */
#include "fake_device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "revarozur/ui/qt/platform_settings.h"

namespace fs = std::filesystem;

namespace revarozur_test {

namespace {

void write_executable(const std::string& path, const std::string& body) {
  std::ofstream(path) << body;
  chmod(path.c_str(), 0755);
}

// Produces a shell line that writes the tool name, then each argument in brackets, then a newline,
// to calls.log. For example, "am start -n x" is logged as "am [start] [-n] [x]", and an empty
// argument is logged as "[]".
std::string recorder(const std::string& dir, const std::string& tool) {
  return "{ printf '%s' '" + tool + "'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } >> '" +
         dir + "/calls.log'\n";
}

}  // namespace

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

FakeDevice::FakeDevice() {
  std::string pattern = (fs::temp_directory_path() / "fake_device_XXXXXX").string();
  // mkdtemp fills in the XXXXXX inside the string's own buffer. Every later path depends on dir_,
  // so failure has to throw.
  if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  fs::create_directories(bin());

  write_executable(bin() + "/am", "#!/bin/sh\n" + recorder(dir_, "am"));
  write_executable(bin() + "/dumpsys",
                   "#!/bin/sh\n" + recorder(dir_, "dumpsys") + "cat '" + dir_ + "/surfaces' 2>/dev/null\n");
  write_executable(bin() + "/reboot",
                   "#!/bin/sh\n" + recorder(dir_, "reboot") + ": > '" + dir_ + "/rebooted'\n");

  const char* path = std::getenv("PATH");
  saved_path_ = path ? path : "";
  setenv("PATH", (bin() + ":" + saved_path_).c_str(), 1);

  // Setting absolute paths here means code that runs tools by their settings path, rather than
  // through PATH, also reaches the fakes.
  revarozur::PlatformSettings& settings = revarozur::platform_settings();
  settings.am = bin() + "/am";
  settings.dumpsys = bin() + "/dumpsys";
  settings.reboot = bin() + "/reboot";
  settings.backlight_path = dir_ + "/brightness";
}

FakeDevice::~FakeDevice() {
  setenv("PATH", saved_path_.c_str(), 1);
  // After the reset, the reboot setting is pointed at a path that does not exist, so later code
  // outside a FakeDevice has no reboot tool to run from the settings.
  revarozur::platform_settings() = revarozur::PlatformSettings{};
  revarozur::platform_settings().reboot = "/nonexistent/reboot";
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string FakeDevice::resolved_reboot() {
  // Asks the shell which reboot the current PATH finds. The result is the first output line with
  // trailing newlines stripped, or empty if popen fails or there is no output.
  FILE* out = popen("command -v reboot", "r");
  if (!out) return {};
  char line[4096] = {0};
  const bool got = std::fgets(line, sizeof(line), out) != nullptr;
  pclose(out);
  std::string resolved = got ? line : "";
  while (!resolved.empty() && resolved.back() == '\n') resolved.pop_back();
  return resolved;
}

std::vector<std::string> FakeDevice::calls() const {
  std::vector<std::string> lines;
  std::istringstream log(read_text(dir_ + "/calls.log"));
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

int FakeDevice::count_calls(const std::string& tool) const {
  int count = 0;
  for (const std::string& line : calls()) {
    // A line counts only if it is exactly the tool name (a call with no arguments) or the name
    // followed by a space. This way "am" does not match lines from other tools that start with
    // "am".
    if (line == tool || line.rfind(tool + " ", 0) == 0) ++count;
  }
  return count;
}

bool FakeDevice::rebooted() const { return fs::exists(dir_ + "/rebooted"); }

void FakeDevice::show_settings_window(bool shown) const {
  if (shown) {
    std::ofstream(dir_ + "/surfaces") << "StatusBar\ncom.android.settings/.wifi.WifiPickerActivity\n";
  } else {
    std::ofstream(dir_ + "/surfaces") << "StatusBar\n";
  }
}

std::string FakeDevice::write_script(const std::string& name, const std::string& body) const {
  const std::string path = dir_ + "/" + name;
  // The script lives in dir_, not in bin, so it is not on PATH and only runs when called by its
  // returned path.
  write_executable(path, "#!/bin/sh\n" + body);
  return path;
}

}  // namespace revarozur_test
