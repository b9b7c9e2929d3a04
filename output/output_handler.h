#ifndef TESSEL_OUTPUT_OUTPUT_HANDLER_H
#define TESSEL_OUTPUT_OUTPUT_HANDLER_H

#include <map>
#include <string>

class Error_Output;
class Tokenizer_Wrapper;
struct Bbox_Double;

// The output format of one request: everything printed goes through it.
class Output_Handler {
 public:
  virtual bool write_http_headers() = 0;
  virtual void write_payload_header(const std::string& db_dir, const std::string& timestamp,
                                    const std::string& area_timestamp) = 0;
  virtual void write_footer() = 0;
  virtual void display_remark(const std::string& text) = 0;
  virtual void display_error(const std::string& text) = 0;
  virtual bool supports_diff() const { return false; }
  virtual void print_global_bbox(const Bbox_Double& bbox) = 0;
  virtual std::string dump_config() const { return ""; }
  virtual ~Output_Handler() = default;
};

// Makes the handler of one format; each format has one static generator
// that enters itself into the registry before main runs.
class Output_Handler_Parser {
 public:
  virtual ~Output_Handler_Parser() = default;
  // The caller owns the result, which may be null.
  virtual Output_Handler* new_output_handler(const std::map<std::string, std::string>& params,
                                             Tokenizer_Wrapper* token,
                                             Error_Output* error_output) = 0;

  static std::map<std::string, Output_Handler_Parser*>& registry();
  static Output_Handler_Parser* get_format_parser(const std::string& format_name);

 protected:
  explicit Output_Handler_Parser(const std::string& format_name);
};

#endif
