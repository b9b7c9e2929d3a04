#ifndef TESSEL_OUTPUT_WEB_OUTPUT_H
#define TESSEL_OUTPUT_WEB_OUTPUT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "query/error_output.h"

class Output_Handler;

enum Http_Methods { http_unknown = 0, http_get = 1, http_head = 2, http_options = 3, http_post = 4 };

// The header names a client asked to send, as far as they are header
// tokens: everything but token characters and "," is dropped, so that the
// echo can never start a header line of its own.
std::string header_token_list(const std::string& text);

// The XHTML document head of every HTML page, up to its closing head tag.
const std::string& html_page_head();

// Writes the head of every HTML page of the system on standard output.
void write_html_header(const std::string& timestamp, const std::string& area_timestamp,
                       uint32_t status, bool write_js_init, bool write_remarks);

// Frames the result document: it opens either the output format's document
// or, when an error comes first, an HTML page, and closes what it opened.
class Web_Output : public Error_Output {
 public:
  Web_Output(Http_Methods method, std::string allow_headers, bool has_origin, uint32_t log_level,
             Output_Handler* output_handler)
      : http_method_(method),
        allow_headers_(header_token_list(allow_headers)),
        has_origin_(has_origin),
        log_level_(log_level),
        output_handler_(output_handler) {}
  ~Web_Output();
  Web_Output(const Web_Output&) = delete;
  Web_Output& operator=(const Web_Output&) = delete;

  void write_payload_header(const std::string& db_dir, const std::string& timestamp,
                            const std::string& area_timestamp, bool write_mime);
  void write_html_header(const std::string& timestamp, const std::string& area_timestamp,
                         uint32_t status, bool write_js_init, bool write_remarks);
  void enforce_header(uint32_t status);
  void display_error(const std::string& text, uint32_t status);
  void display_remark(const std::string& text);
  void write_footer();

  void add_encoding_error(const std::string& error) override;
  void add_parse_error(const std::string& error, int line_number) override;
  void add_static_error(const std::string& error, int line_number) override;

  void add_encoding_remark(const std::string& error) override;
  void add_parse_remark(const std::string& error, int line_number) override;
  void add_static_remark(const std::string& error, int line_number) override;

  void runtime_error(const std::string& error) override;
  void runtime_remark(const std::string& error) override;

  void display_statement_progress(unsigned int, const std::string&, int, int,
                                  const std::vector<std::pair<uint32_t, uint32_t>>&) override {}

  bool display_encoding_errors() override { return encoding_errors_; }
  bool display_parse_errors() override { return parse_errors_; }
  bool display_static_errors() override { return static_errors_; }

 private:
  enum Header_State : uint32_t { nothing_written = 0, payload_open = 1, html_open = 2, closed = 3 };

  void write_header_lines() const;
  bool head_or_options() const { return http_method_ == http_head || http_method_ == http_options; }

  Http_Methods http_method_;
  // HEAD and OPTIONS answers end with their header block.
  bool body_suppressed_ = false;
  std::string allow_headers_;
  bool has_origin_;
  uint32_t header_state_ = nothing_written;
  bool encoding_errors_ = false;
  bool parse_errors_ = false;
  bool static_errors_ = false;
  uint32_t log_level_;
  Output_Handler* output_handler_;
};

#endif
