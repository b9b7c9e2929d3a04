#ifndef TESSEL_QUERY_ERROR_OUTPUT_H
#define TESSEL_QUERY_ERROR_OUTPUT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The one road of every diagnostic of a request: problems with the request
// text (encoding), its syntax (parse), its meaning found before execution
// (static), and everything that happens while it runs. The installed object
// lives until the process ends and is never deleted through this interface.
class Error_Output {
 public:
  virtual void add_encoding_error(const std::string& error) = 0;
  virtual void add_parse_error(const std::string& error, int line_number) = 0;
  virtual void add_static_error(const std::string& error, int line_number) = 0;

  virtual void add_encoding_remark(const std::string& error) = 0;
  virtual void add_parse_remark(const std::string& error, int line_number) = 0;
  virtual void add_static_remark(const std::string& error, int line_number) = 0;

  virtual void runtime_error(const std::string& error) = 0;
  virtual void runtime_remark(const std::string& error) = 0;

  // Stack pairs run from the outermost frame inwards: loop count and the
  // second progress number of each frame.
  virtual void display_statement_progress(
      unsigned int elapsed_seconds, const std::string& name, int progress, int line_number,
      const std::vector<std::pair<uint32_t, uint32_t>>& stack) = 0;

  virtual bool display_encoding_errors() = 0;
  virtual bool display_parse_errors() = 0;
  virtual bool display_static_errors() = 0;

 protected:
  ~Error_Output() = default;
};

#endif
