/*
 * Runs a test's child program with its standard streams redirected to files and collects what it
 * wrote. Temp_Dir supplies a private directory that run_program and run_measured fill with a
 * "stdin" file, then read "stdout" and "stderr" back from. Both reach the child through
 * spawn_and_wait, which uses posix_spawn and wait4. run_measured also passes an adjusted
 * environment and keeps the child's resource usage and wall time, and run_request_measured wraps a
 * query program in a shell with a processor-time limit. The remaining helpers retry runs and read
 * limit errors out of standard error.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// The process's own environment: run_program_redirected hands it to the child unchanged, and
// measured_environment copies it with one entry adjusted.
extern char** environ;

Temp_Dir::Temp_Dir()
{
  // mkdtemp replaces the six trailing X's inside the buffer itself, so the pattern must end with
  // them, and path_ takes the changed string.
  std::string pattern = (std::filesystem::temp_directory_path() / "tessel-tools-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot create a temporary directory");
  // path_ is set only once the directory exists; on failure the constructor throws, so no
  // destructor runs.
  path_ = pattern;
}

Temp_Dir::~Temp_Dir()
{
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string Temp_Dir::write_file(const std::string& name, const std::string& content) const
{
  // The name may contain slashes: "sub/.keep" first creates "sub" inside the directory.
  const std::string file_path = path_ + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(file_path).parent_path());
  std::ofstream out(file_path, std::ios::binary);
  out << content;
  // Checked after writing, so both a failed open and a failed write throw.
  if (!out)
    throw std::runtime_error("cannot write " + file_path);
  return file_path;
}

std::string read_file(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A file that cannot be opened gives no characters, so the result is an empty string rather than
  // an error.
  content << in.rdbuf();
  return content.str();
}

namespace {

// Spawns the program with its standard streams redirected and waits for it;
// the child's resource usage goes to `usage` when given.
int spawn_and_wait(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& stdin_path, const std::string& stdout_path,
                   const std::string& stderr_path, char* const* environment, rusage* usage)
{
  // argv[0] is the program path, followed by the arguments; the pointers point into words, which
  // must outlive posix_spawn.
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  // Standard output and error are created or truncated, and readable only by the owner.
  posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  // The program meets the file-size signal as a user's shell leaves it,
  // whatever the harness running the tests ignores.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Without this flag the default set above is ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t pid;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environment);
  // Both are destroyed before the check, so a failed start leaks neither.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0)
    throw std::runtime_error("cannot start " + program);

  int wait_status = 0;
  rusage ignored{};
  // wait4 blocks until this child ends and reports that child's usage; without a caller's rusage
  // the figures land in a discarded local.
  if (wait4(pid, &wait_status, 0, usage ? usage : &ignored) != pid)
    throw std::runtime_error("lost " + program);
  if (WIFEXITED(wait_status))
    return WEXITSTATUS(wait_status);
  // A signal gives 128 plus its number, as a shell reports it: SIGKILL, 9, gives 137.
  return 128 + WTERMSIG(wait_status);
}

double seconds_of(const timeval& time)
{
  // For example, 2 s and 500000 µs give 2.5.
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

}  // namespace

int run_program_redirected(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& stdin_path, const std::string& stdout_path,
                           const std::string& stderr_path)
{
  return spawn_and_wait(program, arguments, stdin_path, stdout_path, stderr_path, environ, nullptr);
}

std::vector<std::string> measured_environment()
{
  std::vector<std::string> result;
  std::string asan_options = "ASAN_OPTIONS=";
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    // An ASAN_OPTIONS entry is left out of the copy and its text kept with ":" appended, so
    // "ASAN_OPTIONS=detect_leaks=0" becomes "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=8";
    // without one, the entry holds only the quarantine size.
    if (text.rfind("ASAN_OPTIONS=", 0) == 0)
      asan_options = text + ":";
    else
      result.push_back(text);
  }
  result.push_back(asan_options + "quarantine_size_mb=8");
  return result;
}

Measured_Result run_measured(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& input)
{
  // A fresh directory per run, removed on return, so runs never share input or output files.
  Temp_Dir dir;
  const std::string in = dir.write_file("stdin", input);
  const std::string out = dir.path() + "/stdout";
  const std::string err = dir.path() + "/stderr";
  std::vector<std::string> environment = measured_environment();
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  rusage usage{};
  Measured_Result result;
  // Wall time covers only the spawn and the wait, not reading the output back.
  const auto start = std::chrono::steady_clock::now();
  result.status = spawn_and_wait(program, arguments, in, out, err, envp.data(), &usage);
  result.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.out = read_file(out);
  result.err = read_file(err);
  // User plus system time, from wait4's accounting of the child.
  result.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  result.peak_kilobytes = usage.ru_maxrss;
  return result;
}

Program_Result run_program(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& input)
{
  Temp_Dir dir;
  const std::string in = dir.write_file("stdin", input);
  const std::string out = dir.path() + "/stdout";
  const std::string err = dir.path() + "/stderr";
  Program_Result result;
  result.status = run_program_redirected(program, arguments, in, out, err);
  result.out = read_file(out);
  result.err = read_file(err);
  return result;
}

Measured_Result run_request_measured(const std::string& program, const std::string& db_dir,
                                     const std::string& request, int processor_backstop_seconds)
{
  // Inside the script, $0 and $1 are the words after it, program and db_dir, quoted so that spaces
  // survive; exec replaces the shell, so the status and usage are the program's.
  return run_measured("/bin/sh",
                      {"-c",
                       "ulimit -t " + std::to_string(processor_backstop_seconds) +
                           "; exec \"$0\" --db-dir=\"$1\" --concise",
                       program, db_dir},
                      request);
}

Measured_Result first_run_that_holds(const std::function<Measured_Result()>& run,
                                     const std::function<bool(const Measured_Result&)>& holds,
                                     int tries)
{
  // The first run happens whatever tries is; with tries 3 and no run holding, it runs three times
  // and returns the last.
  Measured_Result result = run();
  for (int tried = 1; tried < tries && !holds(result); ++tried)
    result = run();
  return result;
}

bool stopped_by_limit_in(const std::string& err, const std::string& what,
                         const std::vector<std::string>& statements)
{
  for (const std::string& statement : statements) {
    if (err.rfind("runtime error: Query " + what + " in \"" + statement + "\" at line 1 ", 0) == 0)
      return true;
  }
  return false;
}

int reported_seconds(const std::string& err)
{
  const size_t after = err.rfind(" after ");
  // Reads the digits after the last " after ", which is seven characters long; "... after 5
  // seconds." gives 5, and atoi gives 0 when no digits follow.
  return after == std::string::npos ? -1 : std::atoi(err.c_str() + after + 7);
}
