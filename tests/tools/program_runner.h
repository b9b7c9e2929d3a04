#ifndef TESSEL_TESTS_TOOLS_PROGRAM_RUNNER_H
#define TESSEL_TESTS_TOOLS_PROGRAM_RUNNER_H

#include <functional>
#include <string>
#include <vector>

// A private directory that is removed with everything in it.
class Temp_Dir
{
public:
  Temp_Dir();
  ~Temp_Dir();
  Temp_Dir(const Temp_Dir&) = delete;
  Temp_Dir& operator=(const Temp_Dir&) = delete;

  const std::string& path() const { return path_; }
  // Writes the bytes to a file of that name in the directory; returns its path.
  std::string write_file(const std::string& name, const std::string& content) const;

private:
  std::string path_;
};

std::string read_file(const std::string& path);

struct Program_Result
{
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// Runs the program with the arguments (not including its own name), its
// standard streams redirected to the given files.
int run_program_redirected(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& stdin_path, const std::string& stdout_path,
                           const std::string& stderr_path);

// Runs the program with the given bytes on standard input and collects what
// it writes.
Program_Result run_program(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& input = "");

// The program's resource use as the kernel accounts it once it has ended:
// processor time, which a loaded machine does not stretch as it stretches
// wall time, and the peak resident memory.
struct Measured_Result : Program_Result
{
  double cpu_seconds = 0;   // user and system time of the program
  long peak_kilobytes = 0;  // the largest resident set it had
  double wall_seconds = 0;  // from start to end: only a guard against a hang
};

// This process's environment for a measured run. Under the address
// sanitizer freed memory waits in a quarantine of 256 MB before it is
// reused, which would count as resident: a small quarantine keeps the peak
// that of the values alive. Other builds ignore the variable.
std::vector<std::string> measured_environment();

// Runs the program as run_program does, in the measured environment, and
// measures it. Run a shell (`/bin/sh -c "ulimit -t N; exec ..."`) to run
// the program as a user would, with a processor-time backstop against a
// hang; the shell replaces itself by the program, so the figures are the
// program's.
Measured_Result run_measured(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& input = "");

// Runs `program --db-dir=DB --concise` from a shell as a user runs it, the
// request on standard input (a long request exceeds what one argument may
// hold), measured as above. The shell bounds the program's processor time by
// `ulimit -t`, so that a request that never stops ends the run instead of
// hanging the test.
Measured_Result run_request_measured(const std::string& program, const std::string& db_dir,
                                     const std::string& request, int processor_backstop_seconds);

// Load stretches the wall time that a request's time limit counts, and adds
// processor time to a run (caches and memory shared with other processes,
// pages taken back and faulted in again) without ever taking any away: on a
// loaded machine a limit may fall in an earlier step than the one a test
// aims at, or a run may pass a bound on its processor time. One run that
// `holds` shows what the program does, while a program that runs on past
// its limit fails every time. Runs `run` up to `tries` times and returns
// the first run that holds, or else the last.
Measured_Result first_run_that_holds(const std::function<Measured_Result()>& run,
                                     const std::function<bool(const Measured_Result&)>& holds,
                                     int tries = 3);

// Whether the text ends with the suffix (a document's closing lines).
inline bool ends_with(const std::string& text, const std::string& suffix)
{
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Whether standard error begins with the runtime error of a limit (`what`:
// "timed out", "run out of memory") that one of the statements ran into,
// at line 1.
bool stopped_by_limit_in(const std::string& err, const std::string& what,
                         const std::vector<std::string>& statements);

// The seconds in "... after N seconds." at the end of a runtime error; -1
// when there are none.
int reported_seconds(const std::string& err);

#endif
