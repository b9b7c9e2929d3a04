/*
 * Declares an output handler that answers with a single JSON object. It keeps remark and error
 * texts in one string instead of writing them as they arrive. Elements arrive through the four
 * print_item overloads, and first_element_ together with begin_element tracks whether a separator
 * is due. The text given to the constructor is kept in jsonp_ as the name of the wrapping call.
 */
#ifndef TESSEL_OUTPUT_OUTPUT_JSON_H
#define TESSEL_OUTPUT_OUTPUT_JSON_H

#include <string>

#include "query/output_handler.h"

// One JSON object: a head, the array of printed elements and the collected
// remarks, optionally wrapped in a call of a caller-named function. It shows
// no differences: only the first version handed is printed.
class Output_JSON : public Output_Handler {
 public:
  // Takes the function name by value and moves it into jsonp_, so a temporary argument is not
  // copied a second time.
  explicit Output_JSON(std::string jsonp) : jsonp_(std::move(jsonp)) {}

  bool write_http_headers() override;
  void write_payload_header(const std::string& db_dir, const std::string& timestamp,
                            const std::string& area_timestamp) override;
  void write_footer() override;
  // Appends without any separator, so consecutive remarks run together unless each text carries
  // its own.
  void display_remark(const std::string& text) override { remarks_ += text; }
  // Errors land in the same buffer as remarks, so the two cannot be told apart afterwards.
  void display_error(const std::string& text) override { remarks_ += text; }
  // The global bounding box is dropped and nothing of it reaches the output.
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

 private:
  // Separates element objects.
  void begin_element();

  std::string jsonp_;
  std::string remarks_;
  // Starts true, so the first element can be told apart from the ones that need a separator before
  // them.
  bool first_element_ = true;
};

#endif
