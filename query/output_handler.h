#ifndef TESSEL_QUERY_OUTPUT_HANDLER_H
#define TESSEL_QUERY_OUTPUT_HANDLER_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "query/registry.h"
#include "storage/element_records.h"
#include "storage/index_types.h"
#include "storage/metadata_records.h"

class Error_Output;
class Opaque_Geometry;
class Tokenizer_Wrapper;
struct Bbox_Double;

// Print mode bits handed with every element; each format decides by them
// what it writes. Writers test 0x60 (metadata) and 0x382 (any position) as
// combinations.
using Output_Mode = uint32_t;
constexpr Output_Mode TAGS_BIT = 0x10;
constexpr Output_Mode META_BIT = 0x40;  // metadata with user names
constexpr Output_Mode GEOMETRY_BITS = 0x380;  // full geometry, bounds or centre

// The output format of one request: everything printed goes through it.
// The print statement decides what is printed and in which order; a format
// only writes what it is handed. The element operations do nothing unless
// a format overrides them.
class Output_Handler {
 public:
  // How a format that supports differences frames an element.
  enum Feature_Action {
    keep = 0,
    show_initial = 1,
    show_final = 2,
    modify = 3,
    push_away = 4,
    erase = 6,
    create = 7
  };

  using Tags = std::vector<std::pair<std::string, std::string>>;
  using Users = std::map<uint32_t, std::string>;
  using Roles = std::map<uint32_t, std::string>;
  using Node_Meta = OSM_Element_Metadata_Skeleton<Uint64>;
  using Way_Meta = OSM_Element_Metadata_Skeleton<Uint32_Index>;
  using Relation_Meta = OSM_Element_Metadata_Skeleton<Uint32_Index>;

  virtual bool write_http_headers() = 0;
  virtual void write_payload_header(const std::string& db_dir, const std::string& timestamp,
                                    const std::string& area_timestamp) = 0;
  virtual void write_footer() = 0;
  virtual void display_remark(const std::string& text) = 0;
  virtual void display_error(const std::string& text) = 0;
  virtual bool supports_diff() const { return false; }
  virtual void print_global_bbox(const Bbox_Double& bbox) = 0;

  // The trailing arguments describe the new version in difference output;
  // all null otherwise.
  virtual void print_item(const Node_Skeleton& /*skel*/, const Opaque_Geometry& /*geometry*/,
                          const Tags* /*tags*/, const Node_Meta* /*meta*/,
                          const Users* /*users*/, Output_Mode /*mode*/,
                          const Feature_Action& /*action*/,
                          const Node_Skeleton* /*new_skel*/ = nullptr,
                          const Opaque_Geometry* /*new_geometry*/ = nullptr,
                          const Tags* /*new_tags*/ = nullptr,
                          const Node_Meta* /*new_meta*/ = nullptr) {}
  virtual void print_item(const Way_Skeleton& /*skel*/, const Opaque_Geometry& /*geometry*/,
                          const Tags* /*tags*/, const Way_Meta* /*meta*/,
                          const Users* /*users*/, Output_Mode /*mode*/,
                          const Feature_Action& /*action*/,
                          const Way_Skeleton* /*new_skel*/ = nullptr,
                          const Opaque_Geometry* /*new_geometry*/ = nullptr,
                          const Tags* /*new_tags*/ = nullptr,
                          const Way_Meta* /*new_meta*/ = nullptr) {}
  virtual void print_item(const Relation_Skeleton& /*skel*/, const Opaque_Geometry& /*geometry*/,
                          const Tags* /*tags*/, const Relation_Meta* /*meta*/,
                          const Roles* /*roles*/, const Users* /*users*/, Output_Mode /*mode*/,
                          const Feature_Action& /*action*/,
                          const Relation_Skeleton* /*new_skel*/ = nullptr,
                          const Opaque_Geometry* /*new_geometry*/ = nullptr,
                          const Tags* /*new_tags*/ = nullptr,
                          const Relation_Meta* /*new_meta*/ = nullptr) {}
  virtual void print_item(const Derived_Skeleton& /*skel*/, const Opaque_Geometry& /*geometry*/,
                          const Tags* /*tags*/, Output_Mode /*mode*/,
                          const Feature_Action& /*action*/) {}

  virtual std::string dump_config() const { return ""; }

  // A check of the request's limits, which the print statement hands over
  // while it prints (and an empty one after): for formats that do long work
  // of their own on an element, such as matching patterns against its tags.
  virtual void set_limit_check(std::function<void()> /*check*/) {}

  virtual ~Output_Handler() = default;
};

// Makes the handler of one format; each format has one static generator
// that enters itself into the registry before main runs.
class Output_Handler_Parser {
 public:
  virtual ~Output_Handler_Parser() = default;
  // The caller owns the result, which may be null.
  virtual Output_Handler* new_output_handler(const std::map<std::string, std::string>& params,
                                             Tokenizer_Wrapper* token,
                                             Error_Output* error_output) = 0;

  // Makes the handler from a configuration text as its dump_config writes
  // it (a root statement's "output-config"). Formats that read no
  // configuration ignore the text.
  virtual Output_Handler* new_output_handler_from_config(
      const std::map<std::string, std::string>& params, const std::string& /*config*/,
      Error_Output* error_output) {
    return new_output_handler(params, nullptr, error_output);
  }

  static Unique_Registry<Output_Handler_Parser>& registry();
  static Output_Handler_Parser* get_format_parser(const std::string& format_name);

 protected:
  // `generator_name` names the registering class in start-up messages.
  Output_Handler_Parser(const std::string& format_name, const std::string& generator_name);
};

#endif
