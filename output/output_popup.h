#ifndef TESSEL_OUTPUT_OUTPUT_POPUP_H
#define TESSEL_OUTPUT_OUTPUT_POPUP_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "query/output_handler.h"
#include "query/tags/match_pacer.h"
#include "query/tags/regular_expression.h"

// One condition on an element's tags: a tag with the key and a value that
// the pattern matches must exist (positive) or must not (negative).
class Tag_Filter {
 public:
  // How the filter was written; kept so that the configuration prints back.
  enum Form { has_key, equals, not_equals, matches_pattern, not_matches_pattern, lacks_key };

  // Throws Regular_Expression_Error for a value that does not compile.
  Tag_Filter(std::string key, Form form, std::string value);

  // The patterns are matched through `pacer`, which checks the limits.
  bool matches(const Output_Handler::Tags* tags, Match_Pacer& pacer) const;
  std::string dump() const;
  std::uint64_t compiled_bytes() const { return expression_->compiled_bytes(); }

 private:
  std::string key_;
  Form form_;
  std::string value_;
  bool positive_;
  std::unique_ptr<Regular_Expression> expression_;
};

// A heading and the elements it takes: an element belongs to the category
// when any filter of any alternative matches it.
class Category_Filter {
 public:
  void set_title(const std::string& title);
  void set_title_key(const std::string& title_key) { title_key_ = title_key; }
  void add_filter(std::vector<std::unique_ptr<Tag_Filter>> alternative);

  // Appends the element's paragraph when the category takes it.
  bool consider(const std::string& kind, uint64_t id, const Output_Handler::Tags* tags,
                Match_Pacer& pacer);
  const std::string& output() const { return output_; }
  std::string dump() const;

 private:
  std::string title_;
  std::string output_;
  std::string title_key_;
  std::vector<std::vector<std::unique_ptr<Tag_Filter>>> alternatives_;
};

// An HTML page of the printed elements sorted into the request's
// categories. Everything taken from the request or the data is escaped, and
// only web addresses become links.
class Output_Popup : public Output_Handler {
 public:
  explicit Output_Popup(std::vector<std::unique_ptr<Category_Filter>> categories)
      : categories_(std::move(categories)) {}
  Output_Popup(const Output_Popup&) = delete;
  Output_Popup& operator=(const Output_Popup&) = delete;

  bool write_http_headers() override;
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

  std::string dump_config() const override;
  void set_limit_check(std::function<void()> check) override { limit_check_ = std::move(check); }

 private:
  void consider(const std::string& kind, uint64_t id, const Tags* tags);

  std::vector<std::unique_ptr<Category_Filter>> categories_;
  std::function<void()> limit_check_;
  // Matches the categories' patterns; checks the limits whenever the print
  // statement has handed a check over.
  Match_Pacer pacer_{[this] {
    if (limit_check_) limit_check_();
  }};
};

// The web address an element's tags carry, or the empty text: a value that
// starts with "https://" wins over one with "http://", which wins over one
// with "www."; among equals the last tag wins.
std::string popup_link(const Output_Handler::Tags* tags);

#endif
