/*
 * Each specialization ties a skeleton type to its index and id types, the record kept for past
 * versions, a display name and the file descriptors that generic history code opens through it.
 * Only nodes, ways and relations are specialized; the primary template is declared without a body,
 * so naming any other skeleton fails to compile.
 */
#ifndef TESSEL_ELEMENTS_ELEMENT_KINDS_H
#define TESSEL_ELEMENTS_ELEMENT_KINDS_H

// The files of each element kind, for code written once for all kinds.

#include "storage/element_deltas.h"
#include "storage/element_records.h"
#include "storage/index_types.h"
#include "storage/settings.h"

template <typename Skeleton>
struct Element_Kind;

// Nodes keep each past version whole, as Attic<Node_Skeleton>, under a 64-bit id.
template <>
struct Element_Kind<Node_Skeleton> {
  using Index = Uint32_Index;
  using Id = Uint64;
  using Attic_Record = Attic<Node_Skeleton>;
  // The name leads the error text that expansion_failure builds.
  static constexpr const char* name = "Node";
  // Current data and its local tags come from osm_base_settings, past versions and their index
  // lists from attic_settings, and current metadata from meta_settings.
  static const File_Properties* current() { return osm_base_settings().NODES; }
  static const File_Properties* attic() { return attic_settings().NODES; }
  static const File_Properties* attic_indexes() { return attic_settings().NODE_IDX_LIST; }
  // filter_attic_elements reads undeleted() to find elements that came back after a deletion, and
  // reads both attic_meta() and meta() for version times.
  static const File_Properties* undeleted() { return attic_settings().NODES_UNDELETED; }
  static const File_Properties* meta() { return meta_settings().NODES_META; }
  static const File_Properties* attic_meta() { return attic_settings().NODES_META; }
  static const File_Properties* tags_local() { return osm_base_settings().NODE_TAGS_LOCAL; }
  static const File_Properties* attic_tags_local() { return attic_settings().NODE_TAGS_LOCAL; }
};

// Ways keep past versions as deltas, which reconstruct_items applies each to the version rebuilt
// before it.
template <>
struct Element_Kind<Way_Skeleton> {
  using Index = Uint31_Index;
  using Id = Uint32_Index;
  using Attic_Record = Attic<Way_Delta>;
  static constexpr const char* name = "Way";
  static const File_Properties* current() { return osm_base_settings().WAYS; }
  static const File_Properties* attic() { return attic_settings().WAYS; }
  static const File_Properties* attic_indexes() { return attic_settings().WAY_IDX_LIST; }
  static const File_Properties* undeleted() { return attic_settings().WAYS_UNDELETED; }
  static const File_Properties* meta() { return meta_settings().WAYS_META; }
  static const File_Properties* attic_meta() { return attic_settings().WAYS_META; }
  static const File_Properties* tags_local() { return osm_base_settings().WAY_TAGS_LOCAL; }
  static const File_Properties* attic_tags_local() { return attic_settings().WAY_TAGS_LOCAL; }
};

// Relations match the way layout in every member and differ only in name and files.
template <>
struct Element_Kind<Relation_Skeleton> {
  using Index = Uint31_Index;
  using Id = Uint32_Index;
  using Attic_Record = Attic<Relation_Delta>;
  static constexpr const char* name = "Relation";
  static const File_Properties* current() { return osm_base_settings().RELATIONS; }
  static const File_Properties* attic() { return attic_settings().RELATIONS; }
  static const File_Properties* attic_indexes() { return attic_settings().RELATION_IDX_LIST; }
  static const File_Properties* undeleted() { return attic_settings().RELATIONS_UNDELETED; }
  static const File_Properties* meta() { return meta_settings().RELATIONS_META; }
  static const File_Properties* attic_meta() { return attic_settings().RELATIONS_META; }
  static const File_Properties* tags_local() { return osm_base_settings().RELATION_TAGS_LOCAL; }
  static const File_Properties* attic_tags_local() {
    return attic_settings().RELATION_TAGS_LOCAL;
  }
};

#endif
