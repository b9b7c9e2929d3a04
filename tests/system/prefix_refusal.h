/*
 * Runs a daemon binary in a forked child with only the chosen messaging variables set, collects
 * its standard error through a pipe, and reports how it ended as an Outcome. The run function does
 * the process work and never throws. The expect_refusals function builds the refused settings,
 * calls run once for each, and checks the exit status and the single error line.
 */
#pragma once

// A daemon started with a refused VORANT_PREFIX or PLEXA_FAKE_PREFIX must
// stop at once with status 1 and one line on standard error naming the
// variable, instead of failing an assertion inside the messaging library.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace prefix_refusal {

// One environment variable that the child sets, with its value.
struct Setting {
  const char* name;
  std::string value;
};

struct Outcome {
  bool exited = false;  // false: still running after a few seconds, or killed by a signal
  // Stays -1 unless the child exited normally.
  int status = -1;
  std::string error_text;
};

// Runs `path` with the messaging variables cleared except `settings`.
inline Outcome run(const std::string& path, const std::vector<Setting>& settings) {
  // If the pipe cannot be made, a default Outcome comes back, and the callers' expectations report
  // it as not exited.
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // Clears these variables so that the parent's environment cannot steer the child. Only the
    // values in settings reach it.
    for (const char* name : {"ZMQ", "VORANT_PREFIX", "PLEXA_FAKE", "PLEXA_FAKE_PREFIX"}) unsetenv(name);
    for (const Setting& s : settings) setenv(s.name, s.value.c_str(), 1);
    // After dup2, both original descriptors are closed. The child's only write end is then its
    // standard error.
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    // Only reached if exec fails. _exit leaves the process without running the parent's exit
    // handlers in the child.
    _exit(127);
  }
  // The parent drops its write end, so the read loop below ends once the child's copy is closed.
  close(pipe_fds[1]);
  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      // At the 5 s deadline the child is killed and reaped. Its status then shows a signal, so
      // exited stays false.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) {
    outcome.exited = true;
    outcome.status = WEXITSTATUS(status);
  }
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) outcome.error_text.append(buffer, got);
  close(pipe_fds[0]);
  return outcome;
}

inline void expect_refusals(const std::string& path, const std::string& program) {
  struct Case {
    std::vector<Setting> settings;
    const char* variable;
  };
  // A relative name made from the test's pid, e.g. no_such_folder_4242.
  const std::string missing = "no_such_folder_" + std::to_string(getpid());
  // In each case the last setting is the one expected to be refused: "..", a missing folder, a
  // newline, or 5000 characters.
  const Case cases[] = {
      {{{"VORANT_PREFIX", ".."}}, "VORANT_PREFIX"},
      {{{"VORANT_PREFIX", missing}}, "VORANT_PREFIX"},
      {{{"VORANT_PREFIX", "a\nb"}}, "VORANT_PREFIX"},
      {{{"VORANT_PREFIX", std::string(5000, 'x')}}, "VORANT_PREFIX"},
      {{{"ZMQ", "1"}, {"VORANT_PREFIX", "x"}}, "VORANT_PREFIX"},
      {{{"PLEXA_FAKE", "1"}, {"PLEXA_FAKE_PREFIX", "../x"}}, "PLEXA_FAKE_PREFIX"},
      {{{"PLEXA_FAKE", "1"}, {"PLEXA_FAKE_PREFIX", "a\nb"}}, "PLEXA_FAKE_PREFIX"},
      {{{"PLEXA_FAKE", "1"}, {"PLEXA_FAKE_PREFIX", std::string(5000, 'y')}}, "PLEXA_FAKE_PREFIX"},
  };
  for (const Case& c : cases) {
    // Only the first 20 characters label a failure, so the 5000-character values don't flood the
    // output.
    const std::string shown = c.settings.back().value.substr(0, 20);
    const Outcome outcome = run(path, c.settings);
    EXPECT_TRUE(outcome.exited) << shown;
    EXPECT_EQ(outcome.status, 1) << shown;
    const std::string& text = outcome.error_text;
    // The text must start at position 0 with e.g. "procstatd: VORANT_PREFIX ".
    EXPECT_EQ(text.find(program + ": " + c.variable + " "), 0u) << shown << ": " << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
  }
}

}  // namespace prefix_refusal
