/*
 * Writes the request's result as a JSON document on standard output, optionally wrapped in a call
 * of a checked JSONP name. write_payload_header opens the document and its "elements" array, each
 * print_item adds one object with a comma before all but the first, and write_footer closes the
 * array, adds any remarks and closes the call. The calls must come in that order, because each
 * part only closes what the earlier one opened. Helper functions write the shared parts: metadata,
 * tags, bounds or centers and GeoJSON-style geometry.
 */
#include "output/output_json.h"

#include <cctype>
#include <iostream>

#include "query/error_output.h"
#include "query/escaping.h"
#include "query/naming.h"
#include "query/number_to_text.h"
#include "storage/opaque_geometry.h"
#include "storage/settings.h"

namespace {

class Output_JSON_Generator : public Output_Handler_Parser {
 public:
  Output_JSON_Generator() : Output_Handler_Parser("json", "Output_JSON_Generator") {}
  Output_Handler* new_output_handler(const std::map<std::string, std::string>& params,
                                     Tokenizer_Wrapper*, Error_Output* error_output) override {
    auto it = params.find("jsonp");
    std::string jsonp = it == params.end() ? "" : it->second;
    // The name is written before the document: only a plain identifier
    // (dots allowed for namespaced callbacks) keeps the answer a script call.
    for (char c : jsonp) {
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') continue;
      if (error_output)
        error_output->add_encoding_error(
            "Parameter \"jsonp\" must contain only letters, digits, or the underscore.");
      // A rejected name is dropped, not cut down, so the document is sent without any wrapping
      // call.
      jsonp.clear();
      break;
    }
    return new Output_JSON(jsonp);
  }
};

// Its construction during static initialization enters the "json" format into the registry.
Output_JSON_Generator json_generator;

// Every coordinate goes through this one formatter, so all of them are written with the same
// seven-digit setting.
std::string coord(double value) { return fixed_to_string(value, 7); }

std::string text(const std::string& value) { return "\"" + escape_cstr(value) + "\""; }

template <typename Meta>
void print_meta(std::ostream& out, const Meta* meta, const Output_Handler::Users* users) {
  // Without metadata, none of the timestamp, version, changeset, user or uid keys is written.
  if (!meta) return;
  out << ",\n  \"timestamp\": \"" << iso_string(meta->timestamp) << "\",\n  \"version\": "
      << meta->version << ",\n  \"changeset\": " << meta->changeset;
  if (users) {
    auto user = users->find(meta->user_id);
    // The user name appears only when its id is found in the users map, while "uid" is written
    // whenever there is metadata.
    if (user != users->end()) out << ",\n  \"user\": " << text(user->second);
  }
  out << ",\n  \"uid\": " << meta->user_id;
}

void print_tags(std::ostream& out, const Output_Handler::Tags* tags) {
  // An empty tag list leaves out the "tags" key entirely instead of writing an empty object.
  if (!tags || tags->empty()) return;
  out << ",\n  \"tags\": {";
  bool first = true;
  for (const auto& tag : *tags) {
    out << (first ? "\n" : ",\n") << "    " << text(tag.first) << ": " << text(tag.second);
    first = false;
  }
  out << "\n  }";
}

void print_bounds(std::ostream& out, const Opaque_Geometry& geometry, Output_Mode mode) {
  // When both bits are set and a box exists, only the bounds are written; the center comes only in
  // place of a box.
  if ((mode & 0x100) && geometry.has_bbox())
    out << ",\n  \"bounds\": {\n    \"minlat\": " << coord(geometry.south())
        << ",\n    \"minlon\": " << coord(geometry.west()) << ",\n    \"maxlat\": "
        << coord(geometry.north()) << ",\n    \"maxlon\": " << coord(geometry.east()) << "\n  }";
  else if ((mode & 0x200) && geometry.has_center())
    out << ",\n  \"center\": {\n    \"lat\": " << coord(geometry.center_lat())
        << ",\n    \"lon\": " << coord(geometry.center_lon()) << "\n  }";
}

void print_position(std::ostream& out, bool valid, double lat, double lon) {
  // An invalid position prints null instead of being skipped, so each array entry keeps the index
  // of its node in the way.
  if (valid)
    out << "{ \"lat\": " << coord(lat) << ", \"lon\": " << coord(lon) << " }";
  else
    out << "null";
}

void print_pair(std::ostream& out, double lat, double lon) {
  // Takes latitude first but writes longitude first, the order GeoJSON coordinates use.
  out << "[" << coord(lon) << ", " << coord(lat) << "]";
}

void print_geometry_object(std::ostream& out, const Opaque_Geometry& geometry,
                           const std::string& indent) {
  // Components are checked before lines, lines before rings and rings before a point; components
  // without a center are skipped, and the comma goes before each written component but the first.
  if (geometry.has_components()) {
    out << "{\n" << indent << "  \"type\": \"GeometryCollection\",\n"
        << indent << "  \"geometries\": [";
    bool first = true;
    for (const auto& component : *geometry.get_components()) {
      if (!component || !component->has_center()) continue;
      out << (first ? "" : ",") << "\n" << indent << "    ";
      print_geometry_object(out, *component, indent + "    ");
      first = false;
    }
    out << "\n" << indent << "  ]\n" << indent << "}";
  } else if (geometry.has_line_geometry()) {
    out << "{\n" << indent << "  \"type\": \"LineString\",\n" << indent << "  \"coordinates\": [";
    bool first = true;
    for (const Point_Double& point : *geometry.get_line_geometry()) {
      out << (first ? "" : ",") << "\n" << indent << "    ";
      print_pair(out, point.lat, point.lon);
      first = false;
    }
    out << "\n" << indent << "  ]\n" << indent << "}";
  } else if (geometry.has_multiline_geometry()) {
    // Each line becomes one ring of the polygon, written in the order the geometry gives.
    out << "{\n" << indent << "  \"type\": \"Polygon\",\n" << indent << "  \"coordinates\": [";
    bool first_line = true;
    for (const auto& line : *geometry.get_multiline_geometry()) {
      out << (first_line ? "" : ",") << "\n" << indent << "    [";
      bool first = true;
      for (const Point_Double& point : line) {
        out << (first ? "" : ",") << "\n" << indent << "      ";
        print_pair(out, point.lat, point.lon);
        first = false;
      }
      out << "\n" << indent << "    ]";
      first_line = false;
    }
    out << "\n" << indent << "  ]\n" << indent << "}";
  } else if (geometry.has_center()) {
    out << "{\n" << indent << "  \"type\": \"Point\",\n" << indent << "  \"coordinates\": [ "
        << coord(geometry.center_lon()) << ", " << coord(geometry.center_lat()) << " ]\n"
        << indent << "}";
  }
}

void print_derived_geometry(std::ostream& out, const Opaque_Geometry& geometry,
                            Output_Mode mode) {
  // Full geometry wins over the box and the box over the center; with none of these bits or data,
  // no "geometry" key is written.
  if ((mode & 0x80) && geometry.has_center()) {
    out << ",\n  \"geometry\": ";
    print_geometry_object(out, geometry, "  ");
  } else if ((mode & 0x100) && geometry.has_bbox()) {
    const double s = geometry.south(), w = geometry.west(), n = geometry.north(),
                 e = geometry.east();
    out << ",\n  \"geometry\": {\n    \"type\": \"Polygon\",\n    \"coordinates\": [";
    // The five corners close the ring by repeating the first; with s=1, w=2, n=3, e=4 it prints
    // [2,1], [4,1], [4,3], [2,3], [2,1].
    const double corners[5][2] = {{s, w}, {s, e}, {n, e}, {n, w}, {s, w}};
    for (int i = 0; i < 5; ++i) {
      out << (i ? ",\n" : "\n") << "      ";
      print_pair(out, corners[i][0], corners[i][1]);
    }
    out << "\n    ]\n  }";
  } else if ((mode & 0x200) && geometry.has_center()) {
    out << ",\n  \"geometry\": {\n    \"type\": \"Point\",\n    \"coordinates\": [ "
        << coord(geometry.center_lon()) << ", " << coord(geometry.center_lat()) << " ]\n  }";
  }
}

}  // namespace

bool Output_JSON::write_http_headers() {
  std::cout << "Content-type: application/json\n";
  // Returns true because the content type line was written here, unlike formats that write their
  // own headers later.
  return true;
}

void Output_JSON::write_payload_header(const std::string&, const std::string& timestamp,
                                       const std::string& area_timestamp) {
  const Basic_Settings& settings = basic_settings();
  // Opened here and closed by the ");" in write_footer, so both depend on the same jsonp_ value.
  if (!jsonp_.empty()) std::cout << jsonp_ << "(";
  // substr keeps at most the first 8 characters of the revision, and a shorter revision is printed
  // whole.
  std::cout << "{\n  \"version\": 0.6,\n  \"generator\": \"Vantis API " << settings.version << " "
            << settings.source_revision.substr(0, 8) << "\",\n  \"tessel\": {\n"
            << "    \"timestamp_osm_base\": \"" << timestamp << "\",\n";
  if (!area_timestamp.empty())
    std::cout << "    \"timestamp_areas_base\": \"" << area_timestamp << "\",\n";
  std::cout << "    \"copyright\": \"The data included in this document is from "
               "www.openstreetmap.org. The data is made available under ODbL.\"\n  },\n"
               "  \"elements\": [\n\n";
}

void Output_JSON::write_footer() {
  std::cout << "\n\n  ]";
  // Remarks come after the elements array under one "remark" key, escaped like any other string.
  if (!remarks_.empty()) std::cout << ",\n\"remark\": " << text(remarks_);
  std::cout << "\n}";
  std::cout << (jsonp_.empty() ? "\n" : ");\n");
}

void Output_JSON::begin_element() {
  // Puts the separating comma before each element except the first, so the array never ends in a
  // trailing comma.
  if (!first_element_) std::cout << ",\n";
  first_element_ = false;
}

void Output_JSON::print_item(const Node_Skeleton& skel, const Opaque_Geometry& geometry,
                             const Tags* tags, const Node_Meta* meta, const Users* users,
                             Output_Mode mode, const Feature_Action&, const Node_Skeleton*,
                             const Opaque_Geometry*, const Tags*, const Node_Meta*) {
  begin_element();
  std::ostream& out = std::cout;
  out << "{\n  \"type\": \"node\"";
  // Without mode bit 1 the object has no "id" key, only its type.
  if (mode & 1) out << ",\n  \"id\": " << skel.id.value;
  if ((mode & 0x382) && geometry.has_center())
    out << ",\n  \"lat\": " << coord(geometry.center_lat()) << ",\n  \"lon\": "
        << coord(geometry.center_lon());
  print_meta(out, meta, users);
  print_tags(out, tags);
  out << "\n}";
}

void Output_JSON::print_item(const Way_Skeleton& skel, const Opaque_Geometry& geometry,
                             const Tags* tags, const Way_Meta* meta, const Users* users,
                             Output_Mode mode, const Feature_Action&, const Way_Skeleton*,
                             const Opaque_Geometry*, const Tags*, const Way_Meta*) {
  begin_element();
  std::ostream& out = std::cout;
  out << "{\n  \"type\": \"way\"";
  if (mode & 1) out << ",\n  \"id\": " << skel.id.value;
  print_meta(out, meta, users);
  print_bounds(out, geometry, mode);
  // An empty node list leaves out the "nodes" key.
  if ((mode & 4) && !skel.nds.empty()) {
    out << ",\n  \"nodes\": [";
    for (size_t i = 0; i < skel.nds.size(); ++i)
      out << (i ? ",\n" : "\n") << "    " << skel.nds[i].value;
    out << "\n  ]";
  }
  // Positions are written only for a faithful way geometry, one entry per node index, with null
  // for invalid ones.
  if ((mode & 0x80) && geometry.has_faithful_way_geometry()) {
    out << ",\n  \"geometry\": [";
    for (uint32_t i = 0; i < geometry.way_size(); ++i) {
      out << (i ? "," : "") << "\n    ";
      print_position(out, geometry.way_pos_is_valid(i), geometry.way_pos_lat(i),
                     geometry.way_pos_lon(i));
    }
    out << "\n  ]";
  }
  print_tags(out, tags);
  out << "\n}";
}

void Output_JSON::print_item(const Relation_Skeleton& skel, const Opaque_Geometry& geometry,
                             const Tags* tags, const Relation_Meta* meta, const Roles* roles,
                             const Users* users, Output_Mode mode, const Feature_Action&,
                             const Relation_Skeleton*, const Opaque_Geometry*, const Tags*,
                             const Relation_Meta*) {
  begin_element();
  std::ostream& out = std::cout;
  out << "{\n  \"type\": \"relation\"";
  if (mode & 1) out << ",\n  \"id\": " << skel.id.value;
  print_meta(out, meta, users);
  print_bounds(out, geometry, mode);
  if (roles && (mode & 8) && !skel.members.empty()) {
    const bool faithful = geometry.has_faithful_relation_geometry();
    out << ",\n  \"members\": [";
    for (uint32_t i = 0; i < skel.members.size(); ++i) {
      const Relation_Entry& member = skel.members[i];
      auto role = roles->find(member.role);
      out << (i ? "," : "") << "\n    {\n      \"type\": \"" << member_type_name(member.type)
          << "\",\n      \"ref\": " << member.ref.value << ",\n      \"role\": "
          << (role == roles->end() ? std::string("\"???\"") : text(role->second));
      // Node members get lat and lon, way members a position array, and other member types no
      // coordinates at all.
      if (member.type == Relation_Entry::NODE && faithful && geometry.relation_pos_is_valid(i))
        out << ",\n      \"lat\": " << coord(geometry.relation_pos_lat(i))
            << ",\n      \"lon\": " << coord(geometry.relation_pos_lon(i));
      else if (member.type == Relation_Entry::WAY && faithful) {
        out << ",\n      \"geometry\": [";
        for (uint32_t j = 0; j < geometry.relation_way_size(i); ++j) {
          out << (j ? "," : "") << "\n         ";
          print_position(out, geometry.relation_pos_is_valid(i, j),
                         geometry.relation_pos_lat(i, j), geometry.relation_pos_lon(i, j));
        }
        out << "\n      ]";
      }
      out << "\n    }";
    }
    out << "\n  ]";
  }
  print_tags(out, tags);
  out << "\n}";
}

void Output_JSON::print_item(const Derived_Skeleton& skel, const Opaque_Geometry& geometry,
                             const Tags* tags, Output_Mode mode, const Feature_Action&) {
  begin_element();
  std::ostream& out = std::cout;
  // The type is the derived skeleton's own name, escaped as a string, not a fixed word as for
  // nodes, ways and relations.
  out << "{\n  \"type\": " << text(skel.name);
  if (mode & 1) out << ",\n  \"id\": " << skel.id.value;
  print_derived_geometry(out, geometry, mode);
  print_tags(out, tags);
  out << "\n}";
}
