/*
 * Writes the HTTP header block and the frame of a response on standard output. Web_Output keeps a
 * header state that goes from nothing written to a payload or HTML page being open, and then to
 * closed. Only the first header call acts. Later errors and remarks go into the HTML page or to
 * the output handler, depending on which was opened. For HEAD and OPTIONS, errors and remarks
 * write nothing, and a header call that writes header lines also drops the page and its footer.
 * The destructor writes the footer if no call has closed the response yet.
 */
#include "output/web_output.h"

#include <cctype>
#include <iostream>

#include "query/escaping.h"
#include "query/output_handler.h"

namespace {

// Ends with one newline only: callers add the blank line that ends the header block.
const char* const html_type_line = "Content-type: text/html; charset=utf-8\n";

// The status line (none for 200) and the content type of an HTML page.
std::string status_lines(uint32_t status) {
  // 200 gives only the content type; 404 gives "Status: 404\n" followed by the content type.
  std::string lines;
  if (status == 400)
    lines = "Status: 400 Bad Request\n";
  else if (status == 429)
    lines = "Status: 429 Too Many Requests\n";
  else if (status == 504)
    lines = "Status: 504 Gateway Timeout\n";
  else if (status != 200)
    lines = "Status: " + std::to_string(status) + "\n";
  return lines + html_type_line;
}

}  // namespace

std::string header_token_list(const std::string& text) {
  // Only alphanumerics and these characters are kept, so "X-Foo,\r\nSet-Cookie: a" becomes
  // "X-Foo,Set-Cookiea".
  static const std::string token_punctuation = "!#$%&'*+-.^_`|~,";
  std::string result;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) ||
        token_punctuation.find(c) != std::string::npos)
      result += c;
  }
  return result;
}

const std::string& html_page_head() {
  // Built once, on the first call.
  static const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"\n"
      "    \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">\n"
      "<head>\n"
      "  <meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\" lang=\"en\"/>\n"
      "  <title>TESSEL Response</title>\n"
      "</head>\n";
  return head;
}

void write_html_header(const std::string& timestamp, const std::string& area_timestamp,
                       uint32_t status, bool write_js_init, bool write_remarks) {
  std::ostream& out = std::cout;
  // A status of 0 writes no header block at all, only the page.
  if (status != 0)
    out << status_lines(status) << "\n";

  out << html_page_head() << (write_js_init ? "<body onload=\"init()\">" : "<body>") << "\n\n";

  if (write_remarks) {
    out << "<p>The data included in this document is from www.openstreetmap.org. "
           "The data is made available under ODbL.</p>\n";
    // The timestamp paragraph needs both write_remarks and a timestamp; the area timestamp is
    // shown only inside that paragraph.
    if (!timestamp.empty()) {
      out << "<p>Data included until: " << timestamp;
      if (!area_timestamp.empty())
        out << "<br/>Areas based on data until: " << area_timestamp;
      out << "</p>\n";
    }
  }
}

Web_Output::~Web_Output() { write_footer(); }

// Writes header lines without the blank line, so callers can still add the type and the end of the
// block.
void Web_Output::write_header_lines() const {
  if (!allow_headers_.empty())
    std::cout << "Access-Control-Allow-Headers: " << allow_headers_ << "\n";
  if (has_origin_)
    std::cout << "Access-Control-Allow-Origin: *\nAccess-Control-Max-Age: 600\n";
  if (http_method_ == http_options)
    std::cout << "Access-Control-Allow-Methods: GET, POST, OPTIONS\nContent-Length: 0\n";
}

void Web_Output::write_payload_header(const std::string& db_dir, const std::string& timestamp,
                                      const std::string& area_timestamp, bool write_mime) {
  if (header_state_ != nothing_written)
    return;
  header_state_ = payload_open;
  if (write_mime) {
    write_header_lines();
    // typed is true when there is no handler or when its write_http_headers() returns true; then
    // this code adds only the blank line that ends the block.
    const bool typed = !output_handler_ || output_handler_->write_http_headers();
    if (head_or_options()) {
      // A format that writes its header lines with its page (the custom
      // one) writes nothing here: the block still needs a type and its end.
      std::cout << (typed ? "" : html_type_line) << "\n";
      // Set before returning, so that write_footer later writes nothing.
      body_suppressed_ = true;
      return;
    }
    // When typed is false, no blank line is written here: the block stays open for the handler's
    // payload header.
    if (typed)
      std::cout << "\n";
  }
  // Also reached when write_mime is false, so the handler's header is then written without any
  // HTTP lines.
  if (output_handler_)
    output_handler_->write_payload_header(db_dir, timestamp, area_timestamp);
}

void Web_Output::write_html_header(const std::string& timestamp,
                                   const std::string& area_timestamp, uint32_t status,
                                   bool write_js_init, bool write_remarks) {
  if (header_state_ != nothing_written)
    return;
  header_state_ = html_open;
  // A status of 0 skips the header lines and the HEAD check, and the page is written.
  if (status != 0) {
    write_header_lines();
    // HEAD answers with the status a GET would get, and no page.
    if (head_or_options()) {
      std::cout << status_lines(status) << "\n";
      body_suppressed_ = true;
      return;
    }
  }
  ::write_html_header(timestamp, area_timestamp, status, write_js_init, write_remarks);
}

void Web_Output::enforce_header(uint32_t status) {
  // Opens a page with the data-source remark; the timestamp paragraph is left out because both
  // timestamps are empty.
  if (header_state_ == nothing_written)
    write_html_header("", "", status, false, true);
}

void Web_Output::display_error(const std::string& text, uint32_t status) {
  // The status takes effect only if this is the first output; once a payload or page is open, its
  // header has already been written.
  enforce_header(status);
  if (head_or_options())
    return;
  if (header_state_ == html_open)
    std::cout << "<p><strong style=\"color:#FF0000\">Error</strong>: " << xml_escaper(text)
              << " </p>\n";
  else if (output_handler_)
    output_handler_->display_error(text);
}

void Web_Output::display_remark(const std::string& text) {
  enforce_header(200);
  if (head_or_options())
    return;
  if (header_state_ == html_open)
    std::cout << "<p><strong style=\"color:#00BB00\">Remark</strong>: " << xml_escaper(text)
              << " </p>\n";
  else if (output_handler_)
    output_handler_->display_remark(text);
}

void Web_Output::write_footer() {
  // Makes repeated calls harmless, including the one from the destructor.
  if (header_state_ == closed)
    return;
  if (!body_suppressed_) {
    if (header_state_ == html_open)
      std::cout << "\n</body>\n</html>\n";
    else if (output_handler_)
      output_handler_->write_footer();
  }
  header_state_ = closed;
}

void Web_Output::add_encoding_error(const std::string& error) {
  // Log level 1 hides errors, but the flag is still set, so display_encoding_errors() reports it.
  if (log_level_ != 1)
    display_error("encoding error: " + error, 400);
  encoding_errors_ = true;
}

void Web_Output::add_parse_error(const std::string& error, int line_number) {
  if (log_level_ != 1)
    display_error("line " + std::to_string(line_number) + ": parse error: " + error, 400);
  parse_errors_ = true;
}

void Web_Output::add_static_error(const std::string& error, int line_number) {
  if (log_level_ != 1)
    display_error("line " + std::to_string(line_number) + ": static error: " + error, 400);
  static_errors_ = true;
}

void Web_Output::add_encoding_remark(const std::string& error) {
  // Remarks are shown only at log level 5.
  if (log_level_ == 5)
    display_remark("encoding remark: " + error);
}

void Web_Output::add_parse_remark(const std::string& error, int line_number) {
  if (log_level_ == 5)
    display_remark("line " + std::to_string(line_number) + ": parse remark: " + error);
}

void Web_Output::add_static_remark(const std::string& error, int line_number) {
  if (log_level_ == 5)
    display_remark("line " + std::to_string(line_number) + ": static remark: " + error);
}

void Web_Output::runtime_error(const std::string& error) {
  if (log_level_ != 1)
    display_error("runtime error: " + error, 200);
}

void Web_Output::runtime_remark(const std::string& error) {
  if (log_level_ == 5)
    display_remark("runtime remark: " + error);
}
