#ifndef TESSEL_OUTPUT_OUTPUT_CSV_H
#define TESSEL_OUTPUT_OUTPUT_CSV_H

#include <string>
#include <utility>
#include <vector>

#include "query/output_handler.h"

// Which columns a CSV document has and how its lines are separated.
struct Csv_Settings {
  // Name and whether the column is special (written "::name" in a request):
  // a special column prints an element property, a plain one a tag value.
  std::vector<std::pair<std::string, bool>> columns;
  bool with_headerline = true;
  std::string separator = "\t";
};

// A value as one CSV field: quoted, with inner quotes doubled, when it holds
// the separator, a double quote, a carriage return or a line feed; any of
// these unquoted would split or shift the fields of a reader.
std::string escape_csv(const std::string& text, const std::string& separator);

// One line of separated values per element, written as it arrives. It shows
// no differences: only the first version handed is printed.
class Output_CSV : public Output_Handler {
 public:
  explicit Output_CSV(Csv_Settings settings) : settings_(std::move(settings)) {}

  bool write_http_headers() override;
  void write_payload_header(const std::string& db_dir, const std::string& timestamp,
                            const std::string& area_timestamp) override;
  void write_footer() override {}
  void display_remark(const std::string&) override {}
  void display_error(const std::string&) override {}
  void print_global_bbox(const Bbox_Double&) override {}

  void print_item(const Node_Skeleton& skel, const Opaque_Geometry& geometry, const Tags* tags,
                  const Node_Meta* meta, const Users* users, Output_Mode mode,
                  const Feature_Action& action, const Node_Skeleton* new_skel,
                  const Opaque_Geometry* new_geometry, const Tags* new_tags,
                  const Node_Meta* new_meta) override;
  void print_item(const Way_Skeleton& skel, const Opaque_Geometry& geometry, const Tags* tags,
                  const Way_Meta* meta, const Users* users, Output_Mode mode,
                  const Feature_Action& action, const Way_Skeleton* new_skel,
                  const Opaque_Geometry* new_geometry, const Tags* new_tags,
                  const Way_Meta* new_meta) override;
  void print_item(const Relation_Skeleton& skel, const Opaque_Geometry& geometry,
                  const Tags* tags, const Relation_Meta* meta, const Roles* roles,
                  const Users* users, Output_Mode mode, const Feature_Action& action,
                  const Relation_Skeleton* new_skel, const Opaque_Geometry* new_geometry,
                  const Tags* new_tags, const Relation_Meta* new_meta) override;
  void print_item(const Derived_Skeleton& skel, const Opaque_Geometry& geometry,
                  const Tags* tags, Output_Mode mode, const Feature_Action& action) override;

  std::string dump_config() const override;

 private:
  template <typename Id>
  void write_line(uint32_t type_number, const std::string& type_name, Id id,
                  const Opaque_Geometry& geometry, const Tags* tags,
                  const OSM_Element_Metadata_Skeleton<Id>* meta, const Users* users,
                  Output_Mode mode);

  Csv_Settings settings_;
};

#endif
