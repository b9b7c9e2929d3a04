/*
 * Writes each report as one line on standard error, prefixed with its kind and, where given, its
 * line number, and sets the matching error flag whether or not the line is printed.
 */
#include "output/console_output.h"

#include <iostream>

void Console_Output::write_error(const std::string& line) const {
  // Errors print at every level but 1, level 0 included.
  if (log_level_ != 1)
    std::cerr << line << '\n';
}

void Console_Output::write_remark(const std::string& line) const {
  if (log_level_ >= 4)
    std::cerr << line << '\n';
}

void Console_Output::add_encoding_error(const std::string& error) {
  write_error("encoding error: " + error);
  encoding_errors_ = true;
}

void Console_Output::add_parse_error(const std::string& error, int line_number) {
  write_error("line " + std::to_string(line_number) + ": parse error: " + error);
  parse_errors_ = true;
}

void Console_Output::add_static_error(const std::string& error, int line_number) {
  write_error("line " + std::to_string(line_number) + ": static error: " + error);
  static_errors_ = true;
}

void Console_Output::add_encoding_remark(const std::string& error) {
  write_remark("encoding remark: " + error);
}

void Console_Output::add_parse_remark(const std::string& error, int line_number) {
  write_remark("line " + std::to_string(line_number) + ": parse remark: " + error);
}

void Console_Output::add_static_remark(const std::string& error, int line_number) {
  write_remark("line " + std::to_string(line_number) + ": static remark: " + error);
}

void Console_Output::runtime_error(const std::string& error) {
  write_error("runtime error: " + error);
  runtime_errors_ = true;
  // Forwarding follows the local write and happens only while forward_runtime_errors has set a
  // document.
  if (document_)
    document_->runtime_error(error);
}

void Console_Output::runtime_remark(const std::string& error) {
  write_remark("runtime remark: " + error);
}

void Console_Output::display_statement_progress(
    unsigned int elapsed_seconds, const std::string& name, int progress, int line_number,
    const std::vector<std::pair<uint32_t, uint32_t>>& stack) {
  // Progress needs level 3 or more and is written directly, not through write_remark.
  if (log_level_ < 3)
    return;
  // 3725 seconds print as 1h2m5s: hours by 3600, whole minutes modulo 60, seconds modulo 60.
  std::string line = "After " + std::to_string(elapsed_seconds / 3600) + "h" +
                     std::to_string(elapsed_seconds / 60 % 60) + "m" +
                     std::to_string(elapsed_seconds % 60) + "s: in \"" + name + "\", part " +
                     std::to_string(progress) + ", on line " + std::to_string(line_number) + ".";
  if (!stack.empty()) {
    line += " Stack:";
    // Each stack level appears as "count of total", in vector order.
    for (const auto& [count, total] : stack)
      line += " " + std::to_string(count) + " of " + std::to_string(total);
  }
  std::cerr << line << '\n';
}
