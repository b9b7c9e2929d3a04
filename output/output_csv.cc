/*
 * Writes elements as CSV lines on standard output. A generator reads the column list, header flag
 * and separator from configuration tokens into Csv_Settings. Output_CSV then writes one line per
 * printed element, with columns taken from tags or, when marked special, from metadata, id,
 * coordinates, type or count tags. escape_csv quotes fields holding a quote, a line break or the
 * separator, and dump_config writes the settings back in the syntax the generator reads.
 */
#include "output/output_csv.h"

#include <iostream>

#include "language/ql_literal.h"
#include "language/token_helpers.h"
#include "output/configured_format.h"
#include "query/escaping.h"
#include "query/naming.h"
#include "query/number_to_text.h"
#include "storage/opaque_geometry.h"

namespace {

// Reads "(" columns [";" header switch [";" separator]] ")"; faults are
// parse errors and reading goes on after them.
Csv_Settings parse_csv_settings(Tokenizer_Wrapper& token, Error_Output* error_output) {
  Csv_Settings settings;
  clear_until_after(token, error_output, "(", false);
  // Each column may be preceded by "::", which marks it special, so write_line fills it from
  // metadata or element fields instead of a tag.
  if (token.good() && *token == "(") {
    do {
      ++token;
      bool special = false;
      if (token.good() && *token == "::") {
        ++token;
        special = true;
      }
      std::string name = get_text_token(token, error_output, "CSV format specification");
      settings.columns.emplace_back(std::move(name), special);
      clear_until_after(token, error_output, ",", ";", ")", false);
    } while (token.good() && *token == ",");
  }
  if (token.good() && *token == ";") {
    ++token;
    // Any text other than "false" turns the header line on, so "False" and "no" count as true.
    settings.with_headerline =
        get_text_token(token, error_output, "CSV output header line (true or false)") != "false";
    clear_until_after(token, error_output, ";", ")", false);
  }
  if (token.good() && *token == ";") {
    ++token;
    settings.separator = valid_utf8(get_text_token(token, error_output, "CSV separator character"));
  }
  // The end of the input has been reported already where it was met.
  if (token.good())
    clear_until_after(token, error_output, ")");
  return settings;
}

class Output_CSV_Generator : public Configured_Output_Handler_Parser {
 public:
  Output_CSV_Generator() : Configured_Output_Handler_Parser("csv", "Output_CSV_Generator") {}
  Output_Handler* new_output_handler(const std::map<std::string, std::string>&,
                                     Tokenizer_Wrapper* token,
                                     Error_Output* error_output) override {
    // An empty configuration reaches here as null, so csv without a column list yields no handler.
    if (!token)
      return nullptr;
    return new Output_CSV(parse_csv_settings(*token, error_output));
  }
};

Output_CSV_Generator csv_generator;

bool is_count_column(const std::string& name) {
  return name == "count" || name == "count:nodes" || name == "count:ways" ||
         name == "count:relations" || name == "count:areas";
}

// The count element's tag that a count column shows.
std::string count_tag_key(const std::string& column) {
  // "count:nodes" gives "nodes" by cutting the six bytes of "count:"; plain "count" reads "total".
  return column == "count" ? "total" : column.substr(6);
}

const std::string* find_tag(const Output_Handler::Tags* tags, const std::string& key) {
  if (!tags)
    return nullptr;
  for (const auto& tag : *tags) {
    // The first tag with the key wins.
    if (tag.first == key)
      return &tag.second;
  }
  return nullptr;
}

}  // namespace

std::string escape_csv(const std::string& raw_text, const std::string& separator) {
  std::string text = valid_utf8(raw_text);
  // Quoting is needed for a double quote, CR, LF or the separator; an empty separator never forces
  // it.
  const bool needs_quotes = text.find_first_of("\"\r\n") != std::string::npos ||
                            (!separator.empty() && text.find(separator) != std::string::npos);
  if (!needs_quotes)
    return text;
  std::string result = "\"";
  for (char c : text) {
    // Each quote is doubled: a"b becomes "a""b".
    if (c == '"')
      result += '"';
    result += c;
  }
  return result + "\"";
}

// Only the content type line is written.
bool Output_CSV::write_http_headers() {
  std::cout << "Content-type: text/csv\n";
  return true;
}

void Output_CSV::write_payload_header(const std::string&, const std::string&,
                                      const std::string&) {
  // Without a header line nothing is written, not even an empty line.
  if (!settings_.with_headerline)
    return;
  std::string line;
  for (std::size_t i = 0; i < settings_.columns.size(); ++i) {
    if (i > 0)
      line += settings_.separator;
    // The "@" marks a special column; it belongs to the field, so it is
    // quoted together with the name.
    const auto& [name, special] = settings_.columns[i];
    line += escape_csv((special ? "@" : "") + name, settings_.separator);
  }
  std::cout << line << '\n';
}

template <typename Id>
void Output_CSV::write_line(uint32_t type_number, const std::string& type_name, Id id,
                            const Opaque_Geometry& geometry, const Tags* tags,
                            const OSM_Element_Metadata_Skeleton<Id>* meta, const Users* users,
                            Output_Mode mode) {
  std::string line;
  for (std::size_t i = 0; i < settings_.columns.size(); ++i) {
    if (i > 0)
      line += settings_.separator;
    const auto& [name, special] = settings_.columns[i];
    // A plain column is the tag of that name; a missing tag leaves the field empty but keeps its
    // separator.
    if (!special) {
      if (const std::string* value = find_tag(tags, name))
        line += escape_csv(*value, settings_.separator);
      continue;
    }
    // Metadata columns need meta; "user" also needs the users map and stays empty when the id is
    // not in it.
    if (meta) {
      if (name == "version")
        line += std::to_string(meta->version);
      else if (name == "timestamp")
        line += iso_string(meta->timestamp);
      else if (name == "changeset")
        line += std::to_string(meta->changeset);
      else if (name == "uid")
        line += std::to_string(meta->user_id);
      else if (name == "user" && users) {
        auto user = users->find(meta->user_id);
        if (user != users->end())
          line += escape_csv(user->second, settings_.separator);
      }
    }
    // The names below are tested even after a metadata match, but none overlaps a metadata name;
    // coordinates need a mode bit from 0x382 and a geometry with a center, and print with seven
    // decimals.
    if (name == "id" && (mode & 0x1))
      line += std::to_string(id.value);
    else if ((name == "lat" || name == "lon") && (mode & 0x382) && geometry.has_center())
      line += fixed_to_string(name == "lat" ? geometry.center_lat() : geometry.center_lon(), 7);
    else if (name == "type")
      line += escape_csv(type_name, settings_.separator);
    else if (name == "otype")
      line += std::to_string(type_number);
    else if (type_name == "count" && is_count_column(name)) {
      // Count columns are filled only on elements whose type name is count, where a missing tag
      // prints 0; a special name matched by no branch leaves the field empty.
      const std::string* value = find_tag(tags, count_tag_key(name));
      line += value ? escape_csv(*value, settings_.separator) : "0";
    }
  }
  std::cout << line << '\n';
}

void Output_CSV::print_item(const Node_Skeleton& skel, const Opaque_Geometry& geometry,
                            const Tags* tags, const Node_Meta* meta, const Users* users,
                            Output_Mode mode, const Feature_Action&, const Node_Skeleton*,
                            const Opaque_Geometry*, const Tags*, const Node_Meta*) {
  // Only the first form is written; the feature action and the new form are ignored, so a diff
  // pair prints one line.
  write_line(1, "node", skel.id, geometry, tags, meta, users, mode);
}

void Output_CSV::print_item(const Way_Skeleton& skel, const Opaque_Geometry& geometry,
                            const Tags* tags, const Way_Meta* meta, const Users* users,
                            Output_Mode mode, const Feature_Action&, const Way_Skeleton*,
                            const Opaque_Geometry*, const Tags*, const Way_Meta*) {
  write_line(2, "way", skel.id, geometry, tags, meta, users, mode);
}

void Output_CSV::print_item(const Relation_Skeleton& skel, const Opaque_Geometry& geometry,
                            const Tags* tags, const Relation_Meta* meta, const Roles*,
                            const Users* users, Output_Mode mode, const Feature_Action&,
                            const Relation_Skeleton*, const Opaque_Geometry*, const Tags*,
                            const Relation_Meta*) {
  write_line(3, "relation", skel.id, geometry, tags, meta, users, mode);
}

void Output_CSV::print_item(const Derived_Skeleton& skel, const Opaque_Geometry& geometry,
                            const Tags* tags, Output_Mode mode, const Feature_Action&) {
  // Id is given explicitly because the null meta argument gives no type to deduce it from; the
  // type name is the derived element's own name, with type number 4.
  write_line<Uint64>(4, skel.name, skel.id, geometry, tags, nullptr, nullptr, mode);
}

// Every name is written quoted: a special name such as count:nodes is one
// text token only in quotes, and the generator reads this text back.
std::string Output_CSV::dump_config() const {
  std::string config = "(";
  for (std::size_t i = 0; i < settings_.columns.size(); ++i) {
    const auto& [name, special] = settings_.columns[i];
    config += (i > 0 ? "," : "") + std::string(special ? "::" : "") + "\"" + escape_ql_literal(name) +
              "\"";
  }
  // A tab separator is left out, and then the header flag is written only when false; any other
  // separator is written with the flag, as in (::"id","name";true;",").
  if (settings_.separator != "\t")
    config += std::string(";") + (settings_.with_headerline ? "true" : "false") + ";\"" +
              escape_ql_literal(settings_.separator) + "\"";
  else if (!settings_.with_headerline)
    config += ";false";
  return config + ")";
}
