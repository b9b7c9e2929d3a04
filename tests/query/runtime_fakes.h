#ifndef TESSEL_TESTS_QUERY_RUNTIME_FAKES_H
#define TESSEL_TESTS_QUERY_RUNTIME_FAKES_H

// Small stand-ins for the statement, the error output and the watchdog that
// the runtime talks to, recording what they were told.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "query/error_output.h"
#include "query/health_check.h"
#include "query/statement.h"

class Named_Statement : public Statement {
 public:
  Named_Statement(std::string name, int line) : Statement(line), name_(std::move(name)) {}
  std::string get_name() const override { return name_; }
  std::string get_result_name() const override { return "_"; }
  void execute(Resource_Manager&) override {}

 private:
  std::string name_;
};

struct Progress_Report {
  unsigned int elapsed;
  std::string name;
  int progress;
  int line;
  std::vector<std::pair<uint32_t, uint32_t>> stack;
};

class Recording_Error_Output : public Error_Output {
 public:
  void add_encoding_error(const std::string& error) override { errors.push_back(error); }
  void add_parse_error(const std::string& error, int line) override {
    parse_errors.emplace_back(error, line);
  }
  void add_static_error(const std::string& error, int) override { errors.push_back(error); }
  void add_encoding_remark(const std::string&) override {}
  void add_parse_remark(const std::string&, int) override {}
  void add_static_remark(const std::string&, int) override {}
  void runtime_error(const std::string& error) override { runtime_errors.push_back(error); }
  void runtime_remark(const std::string&) override {}
  void display_statement_progress(unsigned int elapsed, const std::string& name, int progress,
                                  int line,
                                  const std::vector<std::pair<uint32_t, uint32_t>>& stack) override {
    reports.push_back(Progress_Report{elapsed, name, progress, line, stack});
  }
  bool display_encoding_errors() override { return false; }
  bool display_parse_errors() override { return !parse_errors.empty(); }
  bool display_static_errors() override { return false; }

  std::vector<std::string> errors;
  std::vector<std::pair<std::string, int>> parse_errors;
  std::vector<std::string> runtime_errors;
  std::vector<Progress_Report> reports;
};

class Counting_Watchdog : public Watchdog_Callback {
 public:
  void ping() const override { ++pings; }
  mutable int pings = 0;
};

#endif
