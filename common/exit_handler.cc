#include "common/exit_handler.h"

#include <csignal>

ExitHandler::ExitHandler() {
  // Without SA_RESTART a blocking read or sleep returns at once on a
  // termination signal, so a loop sees the flag without waiting a whole cycle.
  struct sigaction action {};
  action.sa_handler = &ExitHandler::set_do_exit;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGPWR, &action, nullptr);
}

void ExitHandler::set_do_exit(int sig) {
  power_failure = (sig == SIGPWR);
  signal = sig;
  do_exit = true;
}
