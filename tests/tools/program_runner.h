#ifndef TESSEL_TESTS_TOOLS_PROGRAM_RUNNER_H
#define TESSEL_TESTS_TOOLS_PROGRAM_RUNNER_H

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

#endif
