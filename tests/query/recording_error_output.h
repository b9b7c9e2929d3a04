/*
 * Implements the Error_Output interface for tests by storing every report in public vectors
 * grouped by kind, so a test can compare them after it parses or runs a request. Parse and static
 * errors carry their line as a "line: " prefix, for example "1: Unknown output format: XML".
 * Remarks of every kind share one list and carry no line. Progress calls are kept whole, and the
 * display_*_errors answers tell whether any error of that kind has been recorded so far.
 */
#ifndef TESSEL_TESTS_QUERY_RECORDING_ERROR_OUTPUT_H
#define TESSEL_TESTS_QUERY_RECORDING_ERROR_OUTPUT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "query/error_output.h"

// Holds one call of display_statement_progress with its arguments as they were passed, including a
// copy of the stack pairs.
struct Progress_Report {
  unsigned int elapsed;
  std::string name;
  int progress;
  int line;
  std::vector<std::pair<uint32_t, uint32_t>> stack;
};

// Keeps every report, grouped by kind: errors with a line as
// "line: message", the others as the bare message.
class Recording_Error_Output : public Error_Output {
 public:
  void add_encoding_error(const std::string& error) override { encoding_errors.push_back(error); }
  void add_parse_error(const std::string& error, int line) override {
    parse_errors.push_back(std::to_string(line) + ": " + error);
  }
  void add_static_error(const std::string& error, int line) override {
    static_errors.push_back(std::to_string(line) + ": " + error);
  }
  void add_encoding_remark(const std::string& remark) override { remarks.push_back(remark); }
  // The line number is dropped for remarks, so parse and static remarks look alike in the shared
  // list.
  void add_parse_remark(const std::string& remark, int) override { remarks.push_back(remark); }
  void add_static_remark(const std::string& remark, int) override { remarks.push_back(remark); }
  void runtime_error(const std::string& error) override { runtime_errors.push_back(error); }
  void runtime_remark(const std::string& remark) override { remarks.push_back(remark); }
  void display_statement_progress(unsigned int elapsed, const std::string& name, int progress,
                                  int line,
                                  const std::vector<std::pair<uint32_t, uint32_t>>& stack) override {
    reports.push_back(Progress_Report{elapsed, name, progress, line, stack});
  }
  // These answer true as soon as one error of the kind is stored, and they read only the list of
  // that kind.
  bool display_encoding_errors() override { return !encoding_errors.empty(); }
  bool display_parse_errors() override { return !parse_errors.empty(); }
  bool display_static_errors() override { return !static_errors.empty(); }

  std::vector<std::string> encoding_errors;
  std::vector<std::string> parse_errors;
  std::vector<std::string> static_errors;
  std::vector<std::string> runtime_errors;
  std::vector<std::string> remarks;
  std::vector<Progress_Report> reports;
};

#endif
