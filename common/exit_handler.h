#pragma once

#include <atomic>

// The process-wide exit flag. A program defines one global instance named
// `do_exit`; its constructor installs the handler for SIGINT, SIGTERM and
// SIGPWR, and loops run while it reads false. The handler only stores flags.
class ExitHandler {
 public:
  ExitHandler();

  operator bool() const { return do_exit; }
  ExitHandler& operator=(bool v) {
    signal = 0;
    do_exit = v;
    return *this;
  }

  inline static std::atomic<bool> power_failure{false};
  inline static std::atomic<int> signal{0};

 private:
  static void set_do_exit(int sig);
  inline static std::atomic<bool> do_exit{false};
};
