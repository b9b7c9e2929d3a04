/*
 * Turns each node, way and relation into HTML by filling a template file from the database
 * directory, and in write_footer either redirects a lone element to its link or prints one page.
 * The generator checks the request's template name and link before building the handler.
 * write_payload_header must run before the first print_item: the template file is read at the
 * first element, using the database directory saved there. Each element's text is appended to
 * body_, and at the end the head template, filled with the element count, is printed ahead of it.
 */
#include "output/output_custom.h"

#include <cmath>
#include <fstream>
#include <iostream>

#include "output/template_expansion.h"
#include "output/web_output.h"
#include "query/error_output.h"
#include "storage/opaque_geometry.h"

namespace {

const char* const default_link = "https://www.openstreetmap.org/browse/{{{type}}}/{{{id}}}";

// A link template goes into a "Location:" header line: a line break or any
// control byte would end that line, and only web links may be redirected to.
bool is_safe_link_template(const std::string& link) {
  for (char c : link) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Rejects every byte below 0x20 and the delete byte 0x7F; the byte is taken unsigned so that
    // bytes above 0x7F are not seen as negative and rejected.
    if (byte < 0x20 || byte == 0x7F)
      return false;
  }
  return link.compare(0, 7, "http://") == 0 || link.compare(0, 8, "https://") == 0;
}

class Output_Custom_Generator : public Output_Handler_Parser {
 public:
  Output_Custom_Generator() : Output_Handler_Parser("custom", "Output_Custom_Generator") {}
  Output_Handler* new_output_handler(const std::map<std::string, std::string>& params,
                                     Tokenizer_Wrapper*, Error_Output* error_output) override {
    auto value = [&params](const std::string& name, const std::string& fallback) {
      auto it = params.find(name);
      return it == params.end() ? fallback : it->second;
    };
    // Redirecting is on by default: only the exact value "no" turns it off, so "No" or "false"
    // still redirect.
    const bool redirect = value("redirect", "") != "no";
    std::string template_name = value("template", "default.wiki");
    std::string link = value("url", default_link);
    // A cleared name makes set_output_templates skip reading, so the page shows "Template not
    // found." instead of reading outside the templates folder.
    if (template_name.find('/') != std::string::npos) {
      if (error_output)
        error_output->add_encoding_error("Parameter \"template\" must not contain slashes.");
      template_name.clear();
    }
    if (!is_safe_link_template(link)) {
      if (error_output)
        error_output->add_encoding_error(
            "Parameter \"url\" must be an http or https address without control characters.");
      // A rejected link is replaced rather than refused, so the request still gets an answer and
      // the error is only reported.
      link = default_link;
    }
    return new Output_Custom(redirect, template_name, link);
  }
};

// Constructed during static initialization, which enters the "custom" format into the registry
// before any request is parsed.
Output_Custom_Generator custom_generator;

// The file's lines, each followed by a line feed, the last read included;
// empty when the file cannot be read.
std::string read_template_file(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::string line;
  while (in.good()) {
    std::getline(in, line);
    text += line + "\n";
  }
  // A missing file leaves the stream closed and a read error sets bad; either gives an empty text,
  // which the caller turns into its not-found page.
  return in.is_open() && !in.bad() ? text : "";
}

std::string cut_includeonly(const std::string& text) {
  const std::string::size_type open = text.find("<includeonly>");
  if (open == std::string::npos)
    return text;
  // 13 is the length of "<includeonly>", so the result starts just after the opening tag.
  const std::string::size_type from = open + 13;
  const std::string::size_type close = text.find("</includeonly>");
  // Without a closing tag after the opening one, everything after the opening tag is kept.
  return close != std::string::npos && close > open ? text.substr(from, close - from)
                                                     : text.substr(from);
}

}  // namespace

uint32_t detect_zoom(const Opaque_Geometry& geometry) {
  if (!geometry.has_bbox())
    return 16;
  const double height = geometry.north() - geometry.south();
  // Only the width takes the absolute value; the height relies on north being at least south.
  const double width = std::fabs(geometry.west() - geometry.east());
  uint32_t zoom = 15;
  double limit = 0.012;
  while ((height > limit || width > limit) && zoom > 0) {
    limit *= 2;
    --zoom;
  }
  return zoom;
}

// Only stores the values: no HTTP or HTML header is written yet, because whether the answer
// becomes a redirection is known only at the footer.
void Output_Custom::write_payload_header(const std::string& db_dir, const std::string& timestamp,
                                         const std::string& area_timestamp) {
  db_dir_ = db_dir;
  timestamp_ = timestamp;
  area_timestamp_ = area_timestamp;
}

void Output_Custom::set_output_templates() {
  // Templates come from the database's own folder only: without a database
  // directory or a template name there is nothing to read.
  std::string text;
  if (!db_dir_.empty() && !template_name_.empty()) {
    const std::string separator = db_dir_.back() == '/' ? "" : "/";
    text = read_template_file(db_dir_ + separator + "templates/" + template_name_);
  }
  text = cut_includeonly(text);
  // Checked before the fallback text is put in, so a missing template never counts as having a
  // script.
  has_script_ = text.find("<script") != std::string::npos;
  if (text.empty())
    text = "\n<p>Template not found.</p>\n";

  node_template_ = "\n<p>No {{node:..}} found in template.</p>\n";
  way_template_ = "\n<p>No {{way:..}} found in template.</p>\n";
  relation_template_ = "\n<p>No {{relation:..}} found in template.</p>\n";

  const std::pair<const char*, std::string*> sections[] = {
      {"{{node:", &node_template_}, {"{{way:", &way_template_},
      {"{{relation:", &relation_template_}};
  bool found_any = false;
  std::string::size_type pos = 0;
  // Scans every brace; text before the first section marker becomes the head, and a later marker
  // of the same type overwrites the earlier section.
  while ((pos = text.find('{', pos)) != std::string::npos) {
    bool matched = false;
    for (const auto& [marker, templ] : sections) {
      const std::string::size_type length = std::char_traits<char>::length(marker);
      if (text.compare(pos, length, marker) != 0)
        continue;
      matched = true;
      if (!found_any)
        head_template_ = text.substr(0, pos);
      found_any = true;
      const std::string::size_type end = find_block_end(text, pos);
      // A section without an end stops the split: the head and sections already taken stay, later
      // ones keep their fallback text.
      if (end == std::string::npos)
        return;
      *templ = text.substr(pos + length, end - 2 - (pos + length));
      pos = end;
      break;
    }
    if (!matched)
      ++pos;
  }
  if (!found_any)
    head_template_ = text;
}

void Output_Custom::note_element(const std::string& type, uint64_t id) {
  // The template is read only here, at the first element, so with no element the head stays empty.
  if (element_count_ == 0) {
    set_output_templates();
    first_type_ = type;
    first_id_ = id;
  }
  ++element_count_;
}

void Output_Custom::print_item(const Node_Skeleton& skel, const Opaque_Geometry& geometry,
                               const Tags* tags, const Node_Meta*, const Users*,
                               Output_Mode mode, const Feature_Action&, const Node_Skeleton*,
                               const Opaque_Geometry*, const Tags*, const Node_Meta*) {
  note_element("node", skel.id.value);
  Template_Element element;
  element.id = skel.id.value;
  element.type = "node";
  // Only when one of the mode bits in 0x382 is set and the node has a position; only south and
  // west carry it, and the zoom is fixed at 17.
  if ((mode & 0x382) && geometry.has_center()) {
    element.south = geometry.center_lat();
    element.west = geometry.center_lon();
  }
  element.zoom = 17;
  element.tags = tags;
  body_ += process_template(node_template_, element);
}

namespace {

// A way or relation: its box, or 200 for each side when it has none.
Template_Element boxed_element(const std::string& type, uint64_t id,
                               const Opaque_Geometry& geometry,
                               const Output_Handler::Tags* tags) {
  Template_Element element;
  element.id = id;
  element.type = type;
  if (geometry.has_bbox()) {
    element.south = geometry.south();
    element.west = geometry.west();
    element.north = geometry.north();
    element.east = geometry.east();
  } else {
    // 200 lies outside every latitude and longitude range, so a template can tell a missing box
    // from a real one.
    element.south = element.west = element.north = element.east = 200;
  }
  element.zoom = detect_zoom(geometry);
  element.tags = tags;
  return element;
}

}  // namespace

void Output_Custom::print_item(const Way_Skeleton& skel, const Opaque_Geometry& geometry,
                               const Tags* tags, const Way_Meta*, const Users*, Output_Mode mode,
                               const Feature_Action&, const Way_Skeleton*,
                               const Opaque_Geometry*, const Tags*, const Way_Meta*) {
  note_element("way", skel.id.value);
  Template_Element element = boxed_element("way", skel.id.value, geometry, tags);
  if (mode & 0x4)
    element.node_refs = &skel.nds;
  body_ += process_template(way_template_, element);
}

void Output_Custom::print_item(const Relation_Skeleton& skel, const Opaque_Geometry& geometry,
                               const Tags* tags, const Relation_Meta*, const Roles* roles,
                               const Users*, Output_Mode mode, const Feature_Action&,
                               const Relation_Skeleton*, const Opaque_Geometry*, const Tags*,
                               const Relation_Meta*) {
  note_element("relation", skel.id.value);
  Template_Element element = boxed_element("relation", skel.id.value, geometry, tags);
  if (mode & 0x8)
    element.members = &skel.members;
  element.roles = roles;
  body_ += process_template(relation_template_, element);
}

void Output_Custom::write_footer() {
  // A lone element with redirecting on is answered by a 302 whose link knows only the element's
  // type and id; no page is printed.
  if (element_count_ == 1 && redirect_) {
    Template_Element element;
    element.id = first_id_;
    element.type = first_type_;
    std::cout << "Status: 302 Moved\nLocation: " << process_template(link_template_, element)
              << "\n\n";
    return;
  }
  // Zero elements with redirecting on print a fixed page without the template, and without script
  // support.
  if (element_count_ == 0 && redirect_) {
    write_html_header(timestamp_, area_timestamp_, 200, false, true);
    std::cout << "<p>No results found.</p>\n\n</body>\n</html>\n";
    return;
  }
  write_html_header(timestamp_, area_timestamp_, 200, has_script_, true);
  // The head is filled with the element count instead of an element; the body already holds every
  // element's filled text.
  std::cout << process_template(head_template_, element_count_) << "\n" << body_
            << "\n</body>\n</html>\n";
}
