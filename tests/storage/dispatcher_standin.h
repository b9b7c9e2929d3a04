/*
 * Starts a Python script as a child process with posix_spawn. It passes the script the storage
 * paths, a JSON script written into the work directory and a transcript file name. The constructor
 * then blocks until the child prints "ready" on its standard output, and either returns with the
 * child running or stops it and throws. transcript() waits for the child to exit by itself and
 * reads the transcript file line by line. The destructor sends SIGTERM and falls back to SIGKILL
 * after five seconds. Every path that ends the child sets pid_ to -1, so later stop or reap calls
 * do nothing.
 */
#ifndef TESSEL_TESTS_STORAGE_DISPATCHER_STANDIN_H
#define TESSEL_TESTS_STORAGE_DISPATCHER_STANDIN_H

// Runs the scripted stand-in dispatcher (testing/dispatcher_standin) as a
// child process and collects the transcript of what it received.

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

struct Standin_Paths {
  std::string prefix;
  std::string shared_name;
  std::string db_dir;
  std::string shadow_name;
};

class Dispatcher_Standin {
 public:
  Dispatcher_Standin(const Standin_Paths& paths, const std::string& script_json,
                     const std::string& work_dir)
      : transcript_name_(work_dir + "/transcript") {
    std::string script_name = work_dir + "/script.json";
    // The script file is complete before the child starts, because the temporary stream is flushed
    // and closed at the end of this statement.
    std::ofstream(script_name) << script_json;

    int channel[2];
    if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end and its copy of the read end is
    // closed, so the parent is the only reader.
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);

    std::vector<std::string> words = {
        TESSEL_SYSTEM_PYTHON,       standin_script(),
        "--prefix=" + paths.prefix, "--shared-name=" + paths.shared_name,
        "--db-dir=" + paths.db_dir, "--shadow-name=" + paths.shadow_name,
        "--script=" + script_name,  "--transcript=" + transcript_name_};
    std::vector<char*> argv;
    // posix_spawn takes non-const char pointers. These point into words, which lives until the
    // constructor returns, well past the spawn.
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    int spawned = posix_spawn(&pid_, TESSEL_SYSTEM_PYTHON, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end at once. When the child's copy closes too, read in
    // await_ready returns 0 instead of the parent waiting out the 20-second deadline.
    close(channel[1]);
    if (spawned != 0) {
      close(channel[0]);
      pid_ = -1;
      throw std::runtime_error("cannot start the stand-in dispatcher");
    }
    bool ready = await_ready(channel[0]);
    close(channel[0]);
    if (!ready) {
      stop();
      throw std::runtime_error("the stand-in dispatcher did not come up");
    }
  }

  ~Dispatcher_Standin() { stop(); }
  Dispatcher_Standin(const Dispatcher_Standin&) = delete;
  Dispatcher_Standin& operator=(const Dispatcher_Standin&) = delete;

  // Waits for the stand-in to end (it ends after its last connection) and
  // returns what it received.
  std::vector<std::string> transcript() {
    reap(std::chrono::seconds(20));
    std::vector<std::string> lines;
    std::ifstream in(transcript_name_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static std::string standin_script() {
    return std::string(TESSEL_SOURCE_DIR) +
           "/testing/dispatcher_standin/dispatcher_standin.py";
  }

 private:
  static bool await_ready(int fd) {
    std::string received;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Text is accumulated because "ready\n" may arrive split across several reads.
    while (received.find("ready\n") == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      struct pollfd readable = {fd, POLLIN, 0};
      // A timeout or an interrupted poll only returns to the deadline check at the top of the
      // loop.
      if (poll(&readable, 1, int(left.count())) <= 0) continue;
      char buffer[64];
      ssize_t count = read(fd, buffer, sizeof buffer);
      // End of file or a read error means the child closed its output without announcing
      // readiness.
      if (count <= 0) return false;
      received.append(buffer, std::size_t(count));
    }
    return true;
  }

  // Polls for the child's exit every 5 ms until patience runs out, then sends SIGKILL and waits
  // for it, so the child is reaped in both outcomes.
  void reap(std::chrono::milliseconds patience) {
    if (pid_ < 0) return;
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  void stop() {
    if (pid_ < 0) return;
    kill(pid_, SIGTERM);
    reap(std::chrono::seconds(5));
  }

  pid_t pid_ = -1;
  std::string transcript_name_;
};

#endif
