#pragma once

// Helpers for the messaging tests: a private /dev/shm prefix per test and
// running a function in a child process.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

// Sets VORANT_PREFIX to a fresh directory under /dev/shm for the lifetime of
// the object and removes the directory with everything in it afterwards.
class ShmPrefix {
 public:
  ShmPrefix() {
    static int counter = 0;
    name_ = "plexa_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    std::filesystem::create_directories(dir());
    setenv("VORANT_PREFIX", name_.c_str(), 1);
  }
  ~ShmPrefix() {
    unsetenv("VORANT_PREFIX");
    std::error_code ignored;
    std::filesystem::remove_all(dir(), ignored);
  }
  ShmPrefix(const ShmPrefix&) = delete;
  ShmPrefix& operator=(const ShmPrefix&) = delete;

  const std::string& name() const { return name_; }
  std::string dir() const { return "/dev/shm/" + name_; }
  std::string path(const std::string& file) const { return dir() + "/" + file; }

 private:
  std::string name_;
};

// Runs `body` in a forked child; the child's exit status is body's result.
inline pid_t run_in_child(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

// Exit status of a child, or -1 when it did not exit normally.
inline int wait_child(pid_t pid) {
  int status = 0;
  pid_t r;
  // A queue's wake-up signal may interrupt the wait.
  while ((r = waitpid(pid, &status, 0)) == -1 && errno == EINTR) {
  }
  if (r != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
