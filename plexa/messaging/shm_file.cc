/*
 * Builds paths under /dev/shm from VORANT_PREFIX and opens the files there, refusing symbolic
 * links and files of the wrong kind or size.
 */
#include "plexa/messaging/shm_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

bool has_parent_reference(const std::string& text) {
  return text.find("..") != std::string::npos;
}

std::string shm_base_dir() {
  std::string dir = "/dev/shm/";
  if (const char* prefix = std::getenv("VORANT_PREFIX")) {
    // Any ".." refuses the prefix, even inside a name such as "a..b".
    if (has_parent_reference(prefix)) return "";
    dir += prefix;
    dir += "/";
  }
  return dir;
}

std::string shm_path_under_prefix(const std::string& subdir, const std::string& name) {
  std::string base = shm_base_dir();
  if (base.empty()) return "";
  // subdir is joined as is: with prefix "run1", subdir "" and name "carState", the path is
  // "/dev/shm/run1/carState".
  return base + subdir + name;
}

int open_shm_file(const std::string& path, uint64_t expected_size) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0664);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_size != 0 && uint64_t(st.st_size) != expected_size)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}
