#ifndef TESSEL_TESTING_DB_BUILDER_DATABASE_CONTENT_H
#define TESSEL_TESTING_DB_BUILDER_DATABASE_CONTENT_H

// Every record of a database, grouped by file kind and index, as computed
// from the versions of the elements of an OSM file.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "storage/element_deltas.h"
#include "storage/element_records.h"
#include "storage/index_types.h"
#include "storage/metadata_records.h"
#include "storage/tag_records.h"
#include "storage/timestamp.h"
#include "testing/db_builder/osm_data.h"
#include "testing/db_builder/record_order.h"

namespace tessel::db_builder {

template <typename Index, typename Object>
using Batch = std::map<Index, std::set<Object>>;

template <typename Id, typename Index>
using Id_Map = std::vector<std::pair<Id, Index>>;

// The files of one element kind. Node files are keyed by the node tile
// index; their history and metadata kinds store it in the same four bytes
// as a way index and node tile indexes never have the top bit set, so
// those kinds are written with the way index type.
template <typename Index, typename Skeleton, typename Attic_Record>
struct Element_Files {
  using Id = typename Skeleton::Id_Type;

  Batch<Index, Skeleton> current;
  Id_Map<Id, Index> current_map;
  Batch<Tag_Index_Local, Id> tags_local;
  Batch<Tag_Index_Global, Tag_Object_Global<Id>> tags_global;
  Batch<Uint32_Index, String_Object> keys;
  Batch<Uint31_Index, OSM_Element_Metadata_Skeleton<Id>> meta;

  Batch<Uint31_Index, Attic_Record> attic;
  Batch<Uint31_Index, Attic<Id>> undeleted;
  Id_Map<Id, Index> attic_map;
  Batch<Id, Index> attic_indexes;
  Batch<Tag_Index_Local, Attic<Id>> tags_local_attic;
  Batch<Tag_Index_Global, Attic<Tag_Object_Global<Id>>> tags_global_attic;
  Batch<Uint31_Index, OSM_Element_Metadata_Skeleton<Id>> meta_attic;
  Batch<Timestamp, Change_Entry<Id>> changelog;
};

struct Database_Content {
  Element_Files<Uint32_Index, Node_Skeleton, Attic<Node_Skeleton>> nodes;
  Element_Files<Uint31_Index, Way_Skeleton, Attic<Way_Delta>> ways;
  Element_Files<Uint31_Index, Relation_Skeleton, Attic<Relation_Delta>> relations;
  Batch<Uint32_Index, String_Object> relation_roles;
  Batch<Uint32_Index, User_Data> users;
  Batch<Uint32_Index, Uint31_Index> user_indices;
  uint64_t data_timestamp = 0;
};

Database_Content compute_database_content(const Osm_Data& data);

// Coarse index of the tag files: top bit and low 8 bits cleared.
inline uint32_t coarse_index(uint32_t index) { return index & 0x7FFFFF00u; }

}  // namespace tessel::db_builder

#endif
