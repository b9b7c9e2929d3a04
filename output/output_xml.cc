/*
 * Writes the answer as OSM XML on standard output: a fixed head with the data timestamps, one
 * element per print_item call, and a closing tag. Nodes, ways and relations all pass through
 * print_framed. It opens an action frame for difference output, prints the old version with the
 * element's own printer, then writes the new or deleted version and closes the frame. Bits of
 * Output_Mode select what each element carries: id, metadata, tags, node references, members,
 * bounds, centers and full geometry. Derived elements use their own name as the tag and carry no
 * metadata and no second version.
 */
#include "output/output_xml.h"

#include <charconv>
#include <iostream>
#include <string>

#include "query/escaping.h"
#include "query/naming.h"
#include "query/number_to_text.h"
#include "storage/opaque_geometry.h"
#include "query/parsed_query.h"
#include "storage/settings.h"

namespace {

class Output_XML_Generator : public Output_Handler_Parser {
 public:
  Output_XML_Generator() : Output_Handler_Parser("xml", "Output_XML_Generator") {}
  // Takes no configuration: the parameters and the tokenizer are ignored, and every request gets a
  // fresh handler.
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
  // The revision is cut to its first eight characters; a shorter revision is printed whole.
  std::cout << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<osm version=\"0.6\" generator=\"Vantis API "
            << settings.version << " " << settings.source_revision.substr(0, 8)
            << "\">\n"
               "<note>The data included in this document is from www.openstreetmap.org. "
               "The data is made available under ODbL.</note>\n"
               "<meta osm_base=\""
            << timestamp << "\"";
  // The areas attribute appears only when an area timestamp is known.
  if (!area_timestamp.empty())
    std::cout << " areas=\"" << area_timestamp << "\"";
  std::cout << "/>\n\n";
}

void Output_XML::write_footer() { std::cout << "\n</osm>\n"; }

// Escaped: a message may quote request text, which must not break the document.
void Output_XML::display_remark(const std::string& text) {
  std::cout << "<remark> " << xml_escaper(text) << " </remark>\n";
}

void Output_XML::display_error(const std::string& text) {
  // Errors are written exactly like remarks, inside a remark element.
  std::cout << "<remark> " << xml_escaper(text) << " </remark>\n";
}

void Output_XML::print_global_bbox(const Bbox_Double& bbox) {
  // Coordinates are printed with seven decimals, as everywhere else in this file.
  std::cout << "  <bounds minlat=\"" << fixed_to_string(bbox.south, 7) << "\" minlon=\""
            << fixed_to_string(bbox.west, 7) << "\" maxlat=\"" << fixed_to_string(bbox.north, 7)
            << "\" maxlon=\"" << fixed_to_string(bbox.east, 7) << "\"/>\n\n";
}

namespace {

std::string coord(double value) { return fixed_to_string(value, 7); }

// A node is rendered into one string and written at once: in an answer of
// a million nodes each insertion into the stream cost more than the text.
template <typename Number>
void append_number(std::string& text, Number value) {
  // Twenty-four characters hold any 64-bit integer with its sign. to_chars writes no terminator,
  // so the returned end pointer bounds the appended text.
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Most keys and values need no escape: they are copied as they are, and
// only the others go through xml_escaper.
void append_escaped(std::string& text, const std::string& value) {
  for (const char c : value) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // A single control byte, non-ASCII byte or XML special character sends the whole value through
    // xml_escaper. For example, "Café" contains bytes of 0x80 or more and is escaped, while "Main
    // Street" is copied as is.
    if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '&' || c == '<' || c == '>') {
      text += xml_escaper(value);
      return;
    }
  }
  text += value;
}

void append_lat_lon(std::string& text, double lat, double lon) {
  text += " lat=\"";
  text += coord(lat);
  text += "\" lon=\"";
  text += coord(lon);
  text += '"';
}

void print_lat_lon(std::ostream& out, double lat, double lon) {
  std::string text;
  append_lat_lon(text, lat, lon);
  out << text;
}

template <typename Meta>
void append_meta(std::string& text, const Meta* meta, const Output_Handler::Users* users,
                 Output_Mode mode) {
  // Metadata needs the meta record, the user table and either of the mode bits 0x20 or 0x40;
  // otherwise nothing is added.
  if (!meta || !users || !(mode & 0x60)) return;
  text += " version=\"";
  append_number(text, meta->version);
  text += "\" timestamp=\"";
  text += iso_string(meta->timestamp);
  text += "\" changeset=\"";
  append_number(text, meta->changeset);
  text += "\" uid=\"";
  append_number(text, meta->user_id);
  text += '"';
  // The user attribute is omitted when the user id is not in the table, while uid is still
  // printed.
  auto user = users->find(meta->user_id);
  if (user != users->end()) {
    text += " user=\"";
    append_escaped(text, user->second);
    text += '"';
  }
}

template <typename Meta>
void print_meta(std::ostream& out, const Meta* meta, const Output_Handler::Users* users,
                Output_Mode mode) {
  std::string text;
  append_meta(text, meta, users, mode);
  out << text;
}

bool has_tags(const Output_Handler::Tags* tags, Output_Mode mode) {
  // Tags count only when present, requested by bit 0x10 and not empty. This also decides whether
  // an element gets child lines.
  return tags && (mode & 0x10) && !tags->empty();
}

void append_tags(std::string& text, const Output_Handler::Tags* tags, Output_Mode mode) {
  if (!has_tags(tags, mode)) return;
  for (const auto& tag : *tags) {
    text += "    <tag k=\"";
    append_escaped(text, tag.first);
    text += "\" v=\"";
    append_escaped(text, tag.second);
    text += "\"/>\n";
  }
}

void print_tags(std::ostream& out, const Output_Handler::Tags* tags, Output_Mode mode) {
  std::string text;
  append_tags(text, tags, mode);
  out << text;
}

bool has_bounds(const Opaque_Geometry& geometry, Output_Mode mode) {
  // Must agree with print_bounds: a bbox needs bit 0x100 and a center needs bit 0x200.
  return ((mode & 0x100) && geometry.has_bbox()) || ((mode & 0x200) && geometry.has_center());
}

void print_bounds(std::ostream& out, const Opaque_Geometry& geometry, Output_Mode mode,
                  const std::string& center_indent = "    ") {
  // The bbox wins when both are requested. Its indent is fixed at four spaces, while the center
  // line uses center_indent.
  if ((mode & 0x100) && geometry.has_bbox())
    out << "    <bounds minlat=\"" << coord(geometry.south()) << "\" minlon=\""
        << coord(geometry.west()) << "\" maxlat=\"" << coord(geometry.north()) << "\" maxlon=\""
        << coord(geometry.east()) << "\"/>\n";
  else if ((mode & 0x200) && geometry.has_center()) {
    out << center_indent << "<center";
    print_lat_lon(out, geometry.center_lat(), geometry.center_lon());
    out << "/>\n";
  }
}

// Closes a start tag: children follow or not.
void close_start(std::ostream& out, bool children) { out << (children ? ">\n" : "/>\n"); }

void print_node(std::ostream& out, const Node_Skeleton& skel, const Opaque_Geometry& geometry,
                const Output_Handler::Tags* tags, const Output_Handler::Node_Meta* meta,
                const Output_Handler::Users* users, Output_Mode mode) {
  // The buffer is reused between calls on the same thread, so its grown capacity is kept and
  // assign only resets the content.
  thread_local std::string text;
  text.assign("  <node");
  if (mode & 1) {
    text += " id=\"";
    append_number(text, skel.id.value);
    text += '"';
  }
  // Coordinates appear when any of the bits 0x2, 0x80, 0x100 or 0x200 is set and the geometry has
  // a center.
  if ((mode & 0x382) && geometry.has_center())
    append_lat_lon(text, geometry.center_lat(), geometry.center_lon());
  append_meta(text, meta, users, mode);
  // Only tags can be children of a node, so they alone decide between a self-closing tag and a
  // closing line.
  const bool children = has_tags(tags, mode);
  text += children ? ">\n" : "/>\n";
  append_tags(text, tags, mode);
  if (children) text += "  </node>\n";
  out.write(text.data(), std::streamsize(text.size()));
}

void print_way(std::ostream& out, const Way_Skeleton& skel, const Opaque_Geometry& geometry,
               const Output_Handler::Tags* tags, const Output_Handler::Way_Meta* meta,
               const Output_Handler::Users* users, Output_Mode mode) {
  out << "  <way";
  if (mode & 1) out << " id=\"" << skel.id.value << "\"";
  print_meta(out, meta, users, mode);
  const bool with_nds = (mode & 4) && !skel.nds.empty();
  // Computed before anything is written, because the start tag must be closed as empty or not
  // before any child is printed.
  const bool children = has_bounds(geometry, mode) || with_nds || has_tags(tags, mode);
  close_start(out, children);
  print_bounds(out, geometry, mode);
  if (with_nds) {
    // Positions are attached only for faithful geometry. An nd whose position is invalid keeps
    // just its ref.
    const bool faithful = geometry.has_faithful_way_geometry();
    for (uint32_t i = 0; i < skel.nds.size(); ++i) {
      out << "    <nd ref=\"" << skel.nds[i].value << "\"";
      if (faithful && geometry.way_pos_is_valid(i))
        print_lat_lon(out, geometry.way_pos_lat(i), geometry.way_pos_lon(i));
      out << "/>\n";
    }
  }
  print_tags(out, tags, mode);
  if (children) out << "  </way>\n";
}

// True if at least one node position of the way member at index member is valid; a way with zero
// positions gives false.
bool any_valid_position(const Opaque_Geometry& geometry, uint32_t member) {
  for (uint32_t j = 0; j < geometry.relation_way_size(member); ++j)
    if (geometry.relation_pos_is_valid(member, j)) return true;
  return false;
}

void print_relation(std::ostream& out, const Relation_Skeleton& skel,
                    const Opaque_Geometry& geometry, const Output_Handler::Tags* tags,
                    const Output_Handler::Relation_Meta* meta, const Output_Handler::Roles* roles,
                    const Output_Handler::Users* users, Output_Mode mode) {
  out << "  <relation";
  if (mode & 1) out << " id=\"" << skel.id.value << "\"";
  print_meta(out, meta, users, mode);
  // Members need the role table as well, because each member's role is looked up in it.
  const bool with_members = roles && (mode & 8) && !skel.members.empty();
  const bool children = has_bounds(geometry, mode) || with_members || has_tags(tags, mode);
  close_start(out, children);
  print_bounds(out, geometry, mode);
  if (with_members) {
    const bool faithful = geometry.has_faithful_relation_geometry();
    for (uint32_t i = 0; i < skel.members.size(); ++i) {
      const Relation_Entry& member = skel.members[i];
      auto role = roles->find(member.role);
      out << "    <member type=\"" << member_type_name(member.type) << "\" ref=\""
          << member.ref.value << "\" role=\""
          << (role == roles->end() ? std::string("???") : xml_escaper(role->second)) << "\"";
      if (member.type == Relation_Entry::NODE) {
        if (faithful && geometry.relation_pos_is_valid(i))
          print_lat_lon(out, geometry.relation_pos_lat(i), geometry.relation_pos_lon(i));
        out << "/>\n";
      } else if (member.type == Relation_Entry::WAY && faithful && any_valid_position(geometry, i)) {
        out << ">\n";
        for (uint32_t j = 0; j < geometry.relation_way_size(i); ++j) {
          out << "      <nd";
          if (geometry.relation_pos_is_valid(i, j))
            print_lat_lon(out, geometry.relation_pos_lat(i, j), geometry.relation_pos_lon(i, j));
          out << "/>\n";
        }
        out << "    </member>\n";
      } else {
        // Other member types, and way members without usable positions, stay self-closing.
        out << "/>\n";
      }
    }
  }
  print_tags(out, tags, mode);
  if (children) out << "  </relation>\n";
}

// Whether print_geometry writes anything for this geometry and mode.
bool has_geometry_children(const Opaque_Geometry& geometry, Output_Mode mode) {
  // Has to mirror print_geometry exactly. Otherwise the start tag is closed as empty while
  // children follow, or the reverse.
  if ((mode & 0x80) && (geometry.has_components() || geometry.has_line_geometry() ||
                        geometry.has_multiline_geometry() || geometry.has_center()))
    return true;
  return has_bounds(geometry, mode);
}

void print_geometry(std::ostream& out, const Opaque_Geometry& geometry, Output_Mode mode,
                    const std::string& indent) {
  if (mode & 0x80) {
    // Components recurse, each wrapped in a group with two more spaces of indent. Null components
    // are skipped, and nothing else of this geometry is printed.
    if (geometry.has_components()) {
      for (const auto& component : *geometry.get_components()) {
        if (!component) continue;
        out << indent << "<group>\n";
        print_geometry(out, *component, mode, indent + "  ");
        out << indent << "</group>\n";
      }
      return;
    }
    // The kinds are checked in a fixed order, and only the first one present is printed:
    // components, line, multiline, then center.
    if (geometry.has_line_geometry()) {
      for (const Point_Double& point : *geometry.get_line_geometry()) {
        out << indent << "<vertex";
        print_lat_lon(out, point.lat, point.lon);
        out << "/>\n";
      }
      return;
    }
    if (geometry.has_multiline_geometry()) {
      for (const auto& line : *geometry.get_multiline_geometry()) {
        out << indent << "<linestring>\n";
        for (const Point_Double& point : line) {
          out << indent << "  <vertex";
          print_lat_lon(out, point.lat, point.lon);
          out << "/>\n";
        }
        out << indent << "</linestring>\n";
      }
      return;
    }
    if (geometry.has_center()) {
      out << indent << "<point";
      print_lat_lon(out, geometry.center_lat(), geometry.center_lon());
      out << "/>\n";
      return;
    }
  }
  // Reached without bit 0x80, or when the geometry has none of those kinds, so it falls back to
  // bounds or center.
  print_bounds(out, geometry, mode, indent);
}

// The frame lines of a difference action around the old and new versions.
void prepend_action(std::ostream& out, Output_Handler::Feature_Action action) {
  // push_away and erase share the delete frame. modify and both delete kinds also open an old
  // element for the version that follows, and any other action opens nothing.
  switch (action) {
    case Output_Handler::show_initial: out << "<action type=\"show_initial\">\n"; break;
    case Output_Handler::show_final: out << "<action type=\"show_final\">\n"; break;
    case Output_Handler::modify: out << "<action type=\"modify\">\n<old>\n"; break;
    case Output_Handler::push_away:
    case Output_Handler::erase: out << "<action type=\"delete\">\n<old>\n"; break;
    case Output_Handler::create: out << "<action type=\"create\">\n"; break;
    default: break;
  }
}

bool splits_old_new(Output_Handler::Feature_Action action) {
  return action == Output_Handler::modify || action == Output_Handler::push_away ||
         action == Output_Handler::erase;
}

void append_action(std::ostream& out, Output_Handler::Feature_Action action, bool with_new) {
  if (action == Output_Handler::keep) return;
  // with_new tells which inner element is still open: </new> if print_framed switched to the new
  // version, otherwise </old>.
  if (splits_old_new(action)) out << (with_new ? "</new>\n" : "</old>\n");
  out << "</action>\n";
}

template <typename Meta>
void print_deleted(std::ostream& out, const char* name, uint64_t id, const Meta* meta,
                   const Output_Handler::Users* users, Output_Mode mode, bool visible) {
  out << "  <" << name;
  if (mode & 1) out << " id=\"" << id << "\"";
  // visible is true only for push_away; erase writes false.
  out << " visible=\"" << (visible ? "true" : "false") << "\"";
  print_meta(out, meta, users, mode);
  out << "/>\n";
}

// Writes the old version, and the new one inside the action frame.
template <typename Skeleton, typename Meta, typename Print>
void print_framed(const char* name, const Skeleton& skel, const Opaque_Geometry& geometry,
                  const Output_Handler::Tags* tags, const Meta* meta,
                  const Output_Handler::Users* users, Output_Mode mode,
                  Output_Handler::Feature_Action action, const Skeleton* new_skel,
                  const Opaque_Geometry* new_geometry, const Output_Handler::Tags* new_tags,
                  const Meta* new_meta, Print print) {
  // Output always goes to standard output. print is the element's own printer, bound to users and
  // mode and, for relations, to roles.
  std::ostream& out = std::cout;
  prepend_action(out, action);
  print(out, skel, geometry, tags, meta);
  // The second version is written only when a new skeleton is given. For push_away and erase it is
  // a stub with only id, visibility and metadata; otherwise it is printed in full if a new
  // geometry exists too.
  if (new_skel) {
    if (splits_old_new(action)) out << "</old>\n<new>\n";
    if (action == Output_Handler::push_away || action == Output_Handler::erase)
      print_deleted(out, name, new_skel->id.value, new_meta, users, mode,
                    action == Output_Handler::push_away);
    else if (new_geometry)
      print(out, *new_skel, *new_geometry, new_tags, new_meta);
  }
  // The closing lines depend on whether the old element was already closed above.
  append_action(out, action, new_skel != nullptr);
}

}  // namespace

void Output_XML::print_item(const Node_Skeleton& skel, const Opaque_Geometry& geometry,
                            const Tags* tags, const Node_Meta* meta, const Users* users,
                            Output_Mode mode, const Feature_Action& action,
                            const Node_Skeleton* new_skel, const Opaque_Geometry* new_geometry,
                            const Tags* new_tags, const Node_Meta* new_meta) {
  // The lambda adapts print_node to print_framed's five-argument printer by binding users and
  // mode.
  print_framed("node", skel, geometry, tags, meta, users, mode, action, new_skel, new_geometry,
               new_tags, new_meta,
               [&](std::ostream& out, const Node_Skeleton& s, const Opaque_Geometry& g,
                   const Tags* t, const Node_Meta* m) { print_node(out, s, g, t, m, users, mode); });
}

void Output_XML::print_item(const Way_Skeleton& skel, const Opaque_Geometry& geometry,
                            const Tags* tags, const Way_Meta* meta, const Users* users,
                            Output_Mode mode, const Feature_Action& action,
                            const Way_Skeleton* new_skel, const Opaque_Geometry* new_geometry,
                            const Tags* new_tags, const Way_Meta* new_meta) {
  print_framed("way", skel, geometry, tags, meta, users, mode, action, new_skel, new_geometry,
               new_tags, new_meta,
               [&](std::ostream& out, const Way_Skeleton& s, const Opaque_Geometry& g,
                   const Tags* t, const Way_Meta* m) { print_way(out, s, g, t, m, users, mode); });
}

void Output_XML::print_item(const Relation_Skeleton& skel, const Opaque_Geometry& geometry,
                            const Tags* tags, const Relation_Meta* meta, const Roles* roles,
                            const Users* users, Output_Mode mode, const Feature_Action& action,
                            const Relation_Skeleton* new_skel,
                            const Opaque_Geometry* new_geometry, const Tags* new_tags,
                            const Relation_Meta* new_meta) {
  print_framed("relation", skel, geometry, tags, meta, users, mode, action, new_skel,
               new_geometry, new_tags, new_meta,
               [&](std::ostream& out, const Relation_Skeleton& s, const Opaque_Geometry& g,
                   const Tags* t, const Relation_Meta* m) {
                 print_relation(out, s, g, t, m, roles, users, mode);
               });
}

void Output_XML::print_item(const Derived_Skeleton& skel, const Opaque_Geometry& geometry,
                            const Tags* tags, Output_Mode mode, const Feature_Action& action) {
  // Derived elements have no metadata and no second version, so the frame is closed as if no new
  // version existed.
  std::ostream& out = std::cout;
  prepend_action(out, action);
  // skel.name becomes the tag name unchanged, both here and in the closing line.
  out << "  <" << skel.name;
  if (mode & 1) out << " id=\"" << skel.id.value << "\"";
  const bool children = has_geometry_children(geometry, mode) || has_tags(tags, mode);
  close_start(out, children);
  // Geometry lines are indented by four spaces, as children of the element.
  print_geometry(out, geometry, mode, "    ");
  print_tags(out, tags, mode);
  if (children) out << "  </" << skel.name << ">\n";
  append_action(out, action, false);
}
