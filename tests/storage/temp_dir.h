/*
 * Test support for files on disk: Temp_Dir makes a unique directory under /tmp with mkdtemp and
 * deletes it recursively when destroyed. The free functions write, read and test files by full
 * path.
 */
#ifndef TESSEL_TESTS_STORAGE_TEMP_DIR_H
#define TESSEL_TESTS_STORAGE_TEMP_DIR_H

// A fresh directory per test, removed with its contents afterwards.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

class Temp_Dir {
 public:
  // mkdtemp replaces the six X's in place, so the pattern must be a writable array. On failure the
  // constructor throws rather than leaving path_ empty.
  Temp_Dir() {
    char pattern[] = "/tmp/tessel_storage_XXXXXX";
    if (!mkdtemp(pattern))
      throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~Temp_Dir() {
    std::string command = "rm -rf '" + path_ + "'";
    // The exit status is discarded, so a failed removal does not fail the test.
    int ignored = std::system(command.c_str());
    (void)ignored;
  }
  // Copying is deleted so only one object removes the directory.
  Temp_Dir(const Temp_Dir&) = delete;
  Temp_Dir& operator=(const Temp_Dir&) = delete;

  // The directory with a trailing "/", as database directories are passed.
  std::string dir() const { return path_ + "/"; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void write_file(const std::string& name, const std::vector<unsigned char>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline std::vector<unsigned char> read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

inline bool file_exists(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0;
}

#endif
