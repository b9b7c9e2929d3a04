#ifndef TESSEL_TESTS_TESTING_DB_BUILDER_CACHED_DATABASE_H
#define TESSEL_TESTS_TESTING_DB_BUILDER_CACHED_DATABASE_H

// A database built from an input file once and shared by every test
// process of one build: CTest runs each case as a process of its own, and
// several test binaries read the same extract. The key holds what makes the
// database (the builder, element and storage libraries the build names in
// TESSEL_DATABASE_MAKERS) and the input file, so a rebuilt builder never
// reads a database that an older one made. The database must only be read.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "testing/db_builder/database_content.h"
#include "testing/db_builder/database_writer.h"
#include "testing/db_builder/osm_data.h"

namespace tessel::db_builder {

namespace cache_key_detail {

// Size and modification time: a rebuilt library or a new input file
// changes one of them.
inline std::string file_stamp(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  const auto time = std::filesystem::last_write_time(file, error);
  if (error) return "missing";
  return std::to_string(size) + "@" + std::to_string(time.time_since_epoch().count());
}

// FNV-1a, enough to tell stamps apart in a file name.
inline std::string hex_hash(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

// The libraries that make the database, or none when the build names none.
inline std::vector<std::filesystem::path> database_makers() {
  std::vector<std::filesystem::path> makers;
#ifdef TESSEL_DATABASE_MAKERS
  std::stringstream list(TESSEL_DATABASE_MAKERS);
  for (std::string file; std::getline(list, file, ':');)
    if (!file.empty()) makers.push_back(file);
#endif
  return makers;
}

// The file-name prefix and the key of the copy this process may read. When
// a maker library is newer than this binary, the binary may hold older
// code than the library, so it keys on itself alone.
inline std::pair<std::string, std::string> cache_name(const std::string& input_file) {
  namespace fs = std::filesystem;
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  const std::string input = fs::path(input_file).filename().string();
  const std::vector<fs::path> makers = database_makers();
  std::error_code error;
  const auto exe_time = fs::last_write_time(exe);
  bool shared = !makers.empty();
  std::string stamps = input_file + "=" + file_stamp(input_file);
  for (const fs::path& maker : makers) {
    const auto time = fs::last_write_time(maker, error);
    if (error || time > exe_time) shared = false;
    stamps += "|" + maker.string() + "=" + file_stamp(maker);
  }
  if (shared) return {input + "-", hex_hash(stamps)};
  return {exe.filename().string() + "-" + input + "-",
          std::to_string(exe_time.time_since_epoch().count())};
}

}  // namespace cache_key_detail

// The directory (with a trailing slash) of the database made from what
// `read_input` gives; it is called only when no finished copy exists yet.
template <typename Read_Input>
std::string cached_database(const std::string& input_file, Read_Input read_input) {
  namespace fs = std::filesystem;
  const auto [prefix, key] = cache_key_detail::cache_name(input_file);
  const fs::path root = fs::path(TESSEL_BINARY_DIR) / "test-cache";
  const fs::path target = root / (prefix + key);
  if (fs::exists(target / "complete")) return target.string() + "/";

  fs::create_directories(root);
  // Processes started together wait for the one that builds.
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
  // Copies made by earlier builds are of no further use.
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
