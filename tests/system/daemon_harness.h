#pragma once

// Runs a daemon of the vehicle services against shared-memory queues of its
// own (a private VORANT_PREFIX), subscribes to what it publishes, and stops it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "plexa/messaging/messaging.h"

namespace daemon_harness {

// A private queue directory under /dev/shm, used by this process and by the
// daemons it starts; removed afterwards.
class ShmPrefix {
 public:
  explicit ShmPrefix(const std::string& tag)
      : name_(tag + "_" + std::to_string(getpid())), dir_("/dev/shm/" + name_) {
    std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str());
    unsetenv("ZMQ");
    unsetenv("PLEXA_FAKE");
    setenv("VORANT_PREFIX", name_.c_str(), 1);
  }
  ~ShmPrefix() {
    unsetenv("VORANT_PREFIX");
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  ShmPrefix(const ShmPrefix&) = delete;
  ShmPrefix& operator=(const ShmPrefix&) = delete;

 private:
  std::string name_;
  std::string dir_;
};

class Subscriber {
 public:
  explicit Subscriber(const char* service)
      : context_(Context::create()), socket_(SubSocket::create(context_.get(), service)) {}

  bool ok() const { return socket_ != nullptr; }

  // The next message's bytes, or nothing after `timeout_ms`. Waits in short
  // steps: a reader whose slot a starting publisher cleared registers again
  // only on its next receive.
  std::optional<std::string> receive(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    socket_->setTimeout(100);
    do {
      std::unique_ptr<Message> msg(socket_->receive());
      if (msg) return std::string(msg->getData(), msg->getSize());
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
  }

 private:
  std::unique_ptr<Context> context_;
  std::unique_ptr<SubSocket> socket_;
};

// A started program, killed when still running at the end.
class Daemon {
 public:
  explicit Daemon(const std::string& path) {
    pid_ = fork();
    if (pid_ == 0) {
      execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Daemon() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int sig) const { kill(pid_, sig); }

  // The wait status once the program ended within `timeout`, else nothing.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace daemon_harness
