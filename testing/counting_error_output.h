/*
 * Error_Output that counts errors and throws away every message text. Encoding, parse, static and
 * runtime errors each add one to the counter. Remarks and statement progress are ignored.
 */
#ifndef TESSEL_TESTING_COUNTING_ERROR_OUTPUT_H
#define TESSEL_TESTING_COUNTING_ERROR_OUTPUT_H

// Errors of a request are counted, not shown: a benchmark or fuzz run with
// errors counts the request as refused.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "query/error_output.h"

class Counting_Error_Output : public Error_Output {
 public:
  void add_encoding_error(const std::string&) override { ++errors; }
  void add_parse_error(const std::string&, int) override { ++errors; }
  void add_static_error(const std::string&, int) override { ++errors; }
  void add_encoding_remark(const std::string&) override {}
  void add_parse_remark(const std::string&, int) override {}
  void add_static_remark(const std::string&, int) override {}
  void runtime_error(const std::string&) override { ++errors; }
  void runtime_remark(const std::string&) override {}
  void display_statement_progress(unsigned int, const std::string&, int, int,
                                  const std::vector<std::pair<uint32_t, uint32_t>>&) override {}
  // Returns true once any kind of error has been counted, so a runtime error alone also makes the
  // parse and static checks true.
  bool display_encoding_errors() override { return errors > 0; }
  bool display_parse_errors() override { return errors > 0; }
  bool display_static_errors() override { return errors > 0; }
  // Starts at zero and is never reset here, so reusing one instance adds the counts of later
  // requests to earlier ones.
  int errors = 0;
};

#endif
