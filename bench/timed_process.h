#ifndef TESSEL_BENCH_TIMED_PROCESS_H
#define TESSEL_BENCH_TIMED_PROCESS_H

// Runs a program as its users start it, from process start to exit, with
// its standard output in a file and its standard error discarded.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

// Wall seconds from spawn to exit, or -1 when the program cannot start or
// exits with a non-zero status.
inline double timed_run(const std::vector<std::string>& command,
                        const std::string& output = "/dev/null", const std::string& input = "") {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(end - start).count();
}

struct Timed_Command {
  std::vector<std::string> argv;
  std::string output = "/dev/null";
  // Standard input from this file; empty: inherited. Requests too long for
  // one argument (128 KiB) come this way.
  std::string input = "";
};

// The median seconds of each command over `runs` rounds, each command once
// per round in turn, so that a burst of load on the shared machine falls on
// all of them alike. One untimed round first warms the page cache. -1 for
// a command that failed in any round.
inline std::vector<double> interleaved_medians(const std::vector<Timed_Command>& commands,
                                               int runs) {
  std::vector<std::vector<double>> times(commands.size());
  std::vector<bool> failed(commands.size(), false);
  for (int round = 0; round <= runs; ++round)
    for (size_t i = 0; i < commands.size(); ++i) {
      if (failed[i]) continue;
      const double seconds = timed_run(commands[i].argv, commands[i].output, commands[i].input);
      if (seconds < 0)
        failed[i] = true;
      else if (round > 0)
        times[i].push_back(seconds);
    }
  std::vector<double> medians;
  for (size_t i = 0; i < commands.size(); ++i) {
    std::sort(times[i].begin(), times[i].end());
    medians.push_back(failed[i] || times[i].empty() ? -1 : times[i][times[i].size() / 2]);
  }
  return medians;
}

#endif
