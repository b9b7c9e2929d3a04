#ifndef TESSEL_TESTS_QUERY_RUNTIME_FAKES_H
#define TESSEL_TESTS_QUERY_RUNTIME_FAKES_H

// Small stand-ins for the statement, the error output and the watchdog that
// the runtime talks to, recording what they were told.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "query/health_check.h"
#include "query/statement.h"
#include "tests/query/recording_error_output.h"
#include "tests/query/unprinted_statement.h"

class Named_Statement : public Unprinted<Statement> {
 public:
  Named_Statement(std::string name, int line) : Unprinted(line), name_(std::move(name)) {}
  std::string get_name() const override { return name_; }
  std::string get_result_name() const override { return "_"; }
  void execute(Resource_Manager&) override {}

 private:
  std::string name_;
};

class Counting_Watchdog : public Watchdog_Callback {
 public:
  void ping() const override { ++pings; }
  mutable int pings = 0;
};

#endif
