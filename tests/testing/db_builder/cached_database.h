#ifndef TESSEL_TESTS_TESTING_DB_BUILDER_CACHED_DATABASE_H
#define TESSEL_TESTS_TESTING_DB_BUILDER_CACHED_DATABASE_H

// A database built from an input file once and shared by the cases of one
// test binary, which CTest runs as separate processes. The key holds the
// binary's modification time, so a rebuilt builder never reads a database
// that an older one made. The database must only be read.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/osm_data.h"

namespace tessel::db_builder {

// The directory (with a trailing slash) of the database made from what
// `read_input` gives; it is called only when no finished copy exists yet.
template <typename Read_Input>
std::string cached_database(const std::string& input_file, Read_Input read_input) {
  namespace fs = std::filesystem;
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  const auto stamp = fs::last_write_time(exe).time_since_epoch().count();
  const fs::path root = fs::path(TESSEL_BINARY_DIR) / "test-cache";
  const std::string prefix =
      exe.filename().string() + "-" + fs::path(input_file).filename().string() + "-";
  const fs::path target = root / (prefix + std::to_string(stamp));
  if (fs::exists(target / "complete")) return target.string() + "/";

  fs::create_directories(root);
  // Cases started together wait for the one that builds.
  const std::string lock_file = (root / (prefix + "lock")).string();
  const int lock = open(lock_file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock < 0) throw std::runtime_error("cannot open " + lock_file);
  struct Unlock {
    int fd;
    ~Unlock() { close(fd); }
  } unlock{lock};
  if (flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + lock_file);
  if (fs::exists(target / "complete")) return target.string() + "/";

  std::string scratch = (root / (prefix + "building-XXXXXX")).string();
  if (!mkdtemp(scratch.data())) throw std::runtime_error("cannot make " + scratch);
  Database_Content content = compute_database_content(read_input());
  write_database(content, scratch + "/");
  std::ofstream(scratch + "/complete") << "built\n";
  std::error_code ignored;
  fs::rename(scratch, target, ignored);
  fs::remove_all(scratch, ignored);
  // Copies made by earlier builds of this binary are of no further use.
  for (const auto& entry : fs::directory_iterator(root, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && entry.path() != target && name != prefix + "lock")
      fs::remove_all(entry.path(), ignored);
  }
  return target.string() + "/";
}

// Such a directory where tests expect a temporary one.
struct Cached_Dir {
  std::string path;
  std::string dir() const { return path; }
};

}  // namespace tessel::db_builder

#endif
