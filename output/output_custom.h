#ifndef TESSEL_OUTPUT_OUTPUT_CUSTOM_H
#define TESSEL_OUTPUT_OUTPUT_CUSTOM_H

#include <cstdint>
#include <string>

#include "query/output_handler.h"

// Writes every node, way and relation through a template file of the
// database directory's templates folder and wraps them in one HTML page;
// a single element may instead be answered with a redirection to its link.
class Output_Custom : public Output_Handler {
 public:
  Output_Custom(bool redirect, std::string template_name, std::string link_template)
      : redirect_(redirect),
        template_name_(std::move(template_name)),
        link_template_(std::move(link_template)) {}

  bool write_http_headers() override { return false; }
  void write_payload_header(const std::string& db_dir, const std::string& timestamp,
                            const std::string& area_timestamp) override;
  void write_footer() override;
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

  // Reads and divides the template file; done at the first element.
  void set_output_templates();

 private:
  // Counts the element and remembers the first one.
  void note_element(const std::string& type, uint64_t id);

  bool redirect_;
  std::string template_name_;
  std::string link_template_;
  std::string db_dir_;
  std::string timestamp_;
  std::string area_timestamp_;
  bool has_script_ = false;
  uint32_t element_count_ = 0;
  std::string head_template_;
  std::string node_template_;
  std::string way_template_;
  std::string relation_template_;
  std::string first_type_;
  uint64_t first_id_ = 0;
  std::string body_;
};

// The zoom level at which the geometry's bounding box fits a map view.
uint32_t detect_zoom(const Opaque_Geometry& geometry);

#endif
