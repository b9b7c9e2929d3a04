#include "output/output_xml.h"

#include <iostream>

#include "query/number_to_text.h"
#include "query/parsed_query.h"
#include "storage/settings.h"

namespace {

class Output_XML_Generator : public Output_Handler_Parser {
 public:
  Output_XML_Generator() : Output_Handler_Parser("xml", "Output_XML_Generator") {}
  Output_Handler* new_output_handler(const std::map<std::string, std::string>&,
                                     Tokenizer_Wrapper*, Error_Output*) override {
    return new Output_XML();
  }
};

Output_XML_Generator xml_generator;

}  // namespace

bool Output_XML::write_http_headers() {
  std::cout << "Content-type: application/tessel+xml\n";
  return true;
}

void Output_XML::write_payload_header(const std::string&, const std::string& timestamp,
                                      const std::string& area_timestamp) {
  const Basic_Settings& settings = basic_settings();
  std::cout << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<osm version=\"0.6\" generator=\"Vantis API "
            << settings.version << " " << settings.source_revision.substr(0, 8)
            << "\">\n"
               "<note>The data included in this document is from www.openstreetmap.org. "
               "The data is made available under ODbL.</note>\n"
               "<meta osm_base=\""
            << timestamp << "\"";
  if (!area_timestamp.empty())
    std::cout << " areas=\"" << area_timestamp << "\"";
  std::cout << "/>\n\n";
}

void Output_XML::write_footer() { std::cout << "\n</osm>\n"; }

void Output_XML::display_remark(const std::string& text) {
  std::cout << "<remark> " << text << " </remark>\n";
}

void Output_XML::display_error(const std::string& text) {
  std::cout << "<remark> " << text << " </remark>\n";
}

void Output_XML::print_global_bbox(const Bbox_Double& bbox) {
  std::cout << "  <bounds minlat=\"" << fixed_to_string(bbox.south, 7) << "\" minlon=\""
            << fixed_to_string(bbox.west, 7) << "\" maxlat=\"" << fixed_to_string(bbox.north, 7)
            << "\" maxlon=\"" << fixed_to_string(bbox.east, 7) << "\"/>\n\n";
}
