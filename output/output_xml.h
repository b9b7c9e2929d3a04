#ifndef TESSEL_OUTPUT_OUTPUT_XML_H
#define TESSEL_OUTPUT_OUTPUT_XML_H

#include "query/output_handler.h"

// The default format: an XML document with a fixed head and closing tag.
class Output_XML : public Output_Handler {
 public:
  bool write_http_headers() override;
  void write_payload_header(const std::string& db_dir, const std::string& timestamp,
                            const std::string& area_timestamp) override;
  void write_footer() override;
  void display_remark(const std::string& text) override;
  void display_error(const std::string& text) override;
  bool supports_diff() const override { return true; }
  void print_global_bbox(const Bbox_Double& bbox) override;
};

#endif
