#ifndef TESSEL_TESTS_QUERY_COMMAND_OUTPUT_H
#define TESSEL_TESTS_QUERY_COMMAND_OUTPUT_H

// What a shell command writes on standard output, for tests that compare
// with outside tools; "failed: " and the command when it cannot run or
// exits with an error.

#include <cstdio>
#include <string>

inline std::string command_output(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "failed: " + command;
  char buffer[4096];
  size_t read;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  if (pclose(pipe) != 0) output = "failed: " + command;
  return output;
}

#endif
