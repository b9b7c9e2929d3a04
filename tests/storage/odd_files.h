#ifndef TESSEL_TESTS_STORAGE_ODD_FILES_H
#define TESSEL_TESTS_STORAGE_ODD_FILES_H

// Something else than a regular file at a name of a database folder, as
// damage or tampering leaves it, and a listing of a folder that never
// opens what it finds there.

#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/storage/temp_dir.h"

enum class Odd_Thing { folder, fifo, link_outside, hard_link_outside };

// Puts `thing` at `name`, which must be free; links lead to `outside`, a
// file beyond the folder.
inline void make_odd_thing(const std::string& name, Odd_Thing thing, const std::string& outside) {
  switch (thing) {
    case Odd_Thing::folder:
      ASSERT_EQ(mkdir(name.c_str(), 0755), 0) << name;
      break;
    case Odd_Thing::fifo:
      ASSERT_EQ(mkfifo(name.c_str(), 0644), 0) << name;
      break;
    case Odd_Thing::link_outside:
      ASSERT_EQ(symlink(outside.c_str(), name.c_str()), 0) << name;
      break;
    case Odd_Thing::hard_link_outside:
      ASSERT_EQ(link(outside.c_str(), name.c_str()), 0) << name;
      break;
  }
}

// Every name in the folder with what stands there; files with their bytes.
// A pipe is never opened: a test must not wait on it.
inline std::map<std::string, std::string> kinds_in(const std::string& path) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) {
    const fs::file_status status = entry.symlink_status();
    std::string what = "<other>";
    if (fs::is_symlink(status))
      what = "<link to " + fs::read_symlink(entry.path()).string() + ">";
    else if (fs::is_directory(status))
      what = "<folder>";
    else if (fs::is_fifo(status))
      what = "<pipe>";
    else if (fs::is_regular_file(status)) {
      const std::vector<unsigned char> content = read_file(entry.path().string());
      what = std::string(content.begin(), content.end());
    }
    names[entry.path().filename().string()] = what;
  }
  return names;
}

#endif
