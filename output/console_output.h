#ifndef TESSEL_OUTPUT_CONSOLE_OUTPUT_H
#define TESSEL_OUTPUT_CONSOLE_OUTPUT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "query/error_output.h"

// Reports on standard error, filtered by the log level: 1 nothing, 2 errors,
// 3 also progress, 4 and 5 also remarks. Errors are recorded at every level.
// While a result document is being written, runtime errors also go to the
// document's error output, so that a failed request never reads as a
// complete answer.
class Console_Output : public Error_Output {
 public:
  explicit Console_Output(uint32_t log_level) : log_level_(log_level) {}

  void add_encoding_error(const std::string& error) override;
  void add_parse_error(const std::string& error, int line_number) override;
  void add_static_error(const std::string& error, int line_number) override;

  void add_encoding_remark(const std::string& error) override;
  void add_parse_remark(const std::string& error, int line_number) override;
  void add_static_remark(const std::string& error, int line_number) override;

  void runtime_error(const std::string& error) override;
  void runtime_remark(const std::string& error) override;

  void display_statement_progress(
      unsigned int elapsed_seconds, const std::string& name, int progress, int line_number,
      const std::vector<std::pair<uint32_t, uint32_t>>& stack) override;

  bool display_encoding_errors() override { return encoding_errors_; }
  bool display_parse_errors() override { return parse_errors_; }
  bool display_static_errors() override { return static_errors_; }
  bool display_runtime_errors() const { return runtime_errors_; }

  // Null stops the forwarding.
  void forward_runtime_errors(Error_Output* document) { document_ = document; }

 private:
  void write_error(const std::string& line) const;
  void write_remark(const std::string& line) const;

  bool encoding_errors_ = false;
  bool parse_errors_ = false;
  bool static_errors_ = false;
  bool runtime_errors_ = false;
  Error_Output* document_ = nullptr;
  uint32_t log_level_;
};

#endif
