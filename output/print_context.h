#ifndef TESSEL_OUTPUT_PRINT_CONTEXT_H
#define TESSEL_OUTPUT_PRINT_CONTEXT_H

// What one execution of a print statement needs beside the elements: the
// geometry stores for the mode, the role and user names, and the handing of
// one element with its geometry to the output format.

#include <cstdint>
#include <memory>

#include "elements/geometry_from_quad_coords.h"
#include "elements/relation_geometry_store.h"
#include "elements/set.h"
#include "elements/way_geometry_store.h"
#include "query/print_pacer.h"
#include "query/output_handler.h"

class Resource_Manager;
class Statement;

// Counts printed elements over all walks of one execution.
struct Print_Limit {
  explicit Print_Limit(uint32_t limit_) : limit(limit_) {}
  // False once the element would pass the limit.
  bool admit() { return ++count <= limit; }

  uint64_t limit;
  uint64_t count = 0;
};

class Print_Context {
 public:
  using Node_Meta = Output_Handler::Node_Meta;
  using Way_Meta = Output_Handler::Way_Meta;
  using Tags = Output_Handler::Tags;

  // Geometry stores are built only when the mode asks for a geometry; the
  // box (south > north for none) crops them.
  Print_Context(Resource_Manager& rman, const Statement& stmt, const Set& set, Output_Mode mode,
                Output_Handler::Feature_Action action, double south, double north, double west,
                double east);
  Print_Context(const Print_Context&) = delete;
  Print_Context& operator=(const Print_Context&) = delete;

  Output_Mode mode() const { return mode_; }
  const Output_Handler::Users* users() const { return users_; }

  void print(Output_Handler& out, const Uint32_Index& index, const Node_Skeleton& node,
             const Tags* tags, const Node_Meta* meta);
  void print(Output_Handler& out, const Uint31_Index& index, const Way_Skeleton& way,
             const Tags* tags, const Way_Meta* meta);
  void print(Output_Handler& out, const Uint31_Index& index, const Relation_Skeleton& relation,
             const Tags* tags, const Way_Meta* meta);
  // Historic versions print like current ones; their expiry is not shown.
  void print(Output_Handler& out, const Uint32_Index& index, const Attic<Node_Skeleton>& node,
             const Tags* tags, const Node_Meta* meta);
  void print(Output_Handler& out, const Uint31_Index& index, const Attic<Way_Skeleton>& way,
             const Tags* tags, const Way_Meta* meta);
  void print(Output_Handler& out, const Uint31_Index& index,
             const Attic<Relation_Skeleton>& relation, const Tags* tags, const Way_Meta* meta);
  // Areas and derived elements carry no metadata; the argument is ignored.
  void print(Output_Handler& out, const Uint31_Index& index, const Area_Skeleton& area,
             const Tags* tags, const Way_Meta* meta);
  void print(Output_Handler& out, const Uint31_Index& index, const Derived_Structure& derived,
             const Tags* tags, const Way_Meta* meta);

 private:
  // Writing a large answer takes seconds: the request's limits are checked
  // as the elements and their text add up.
  Print_Pacer pacer_;
  Output_Mode mode_;
  Output_Handler::Feature_Action action_;
  std::unique_ptr<Way_Bbox_Geometry_Store> way_geometry_store;
  std::unique_ptr<Way_Bbox_Geometry_Store> attic_way_geometry_store;
  std::unique_ptr<Relation_Geometry_Store> relation_geometry_store;
  std::unique_ptr<Relation_Geometry_Store> attic_relation_geometry_store;
  const Output_Handler::Roles* roles_ = nullptr;
  const Output_Handler::Users* users_ = nullptr;
  Geometry_From_Quad_Coords geometry_maker;
};

#endif
