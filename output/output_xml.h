/*
 * Declares the XML output format as an Output_Handler, overriding every hook the print path calls:
 * HTTP headers, the payload header with database directory and timestamps, the footer, remarks,
 * errors, the global box, and one print_item per element kind. Each print_item takes the element,
 * its geometry and optional tags and metadata, plus a second group of new_ pointers beside the
 * Feature_Action.
 */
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
  // Returns true, so this format declares it can print difference output.
  bool supports_diff() const override { return true; }
  void print_global_bbox(const Bbox_Double& bbox) override;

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
  // Only the relation overload also takes the role names.
  void print_item(const Relation_Skeleton& skel, const Opaque_Geometry& geometry,
                  const Tags* tags, const Relation_Meta* meta, const Roles* roles,
                  const Users* users, Output_Mode mode, const Feature_Action& action,
                  const Relation_Skeleton* new_skel, const Opaque_Geometry* new_geometry,
                  const Tags* new_tags, const Relation_Meta* new_meta) override;
  // Derived elements are handed over without metadata, users or roles.
  void print_item(const Derived_Skeleton& skel, const Opaque_Geometry& geometry,
                  const Tags* tags, Output_Mode mode, const Feature_Action& action) override;
};

#endif
