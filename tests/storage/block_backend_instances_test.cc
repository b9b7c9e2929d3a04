// Every (Index, Object, request container) combination the readers use is
// built here in full, and each opens over an empty file of its index type
// with all three readers ending at once.

#include "storage/block_backend.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "storage/area_records.h"
#include "storage/element_deltas.h"
#include "storage/element_records.h"
#include "storage/index_types.h"
#include "storage/metadata_records.h"
#include "storage/settings.h"
#include "storage/tag_records.h"
#include "storage/timestamp.h"
#include "tests/storage/block_database.h"
#include "tests/storage/temp_dir.h"

// Iterator types for the three ways a request is handed to a reader: a set of indexes, a sorted
// vector of indexes, and a set of half-open (begin, end) ranges.
template <typename Index>
using Set_Of = typename std::set<Index>::const_iterator;
template <typename Index>
using Vector_Of = typename std::vector<Index>::const_iterator;
template <typename Index>
using Ranges_Of = typename std::set<std::pair<Index, Index>>::const_iterator;

// An explicit instantiation compiles every member of the class template. So any member that fails
// for a given index, object and container fails the build here, and not only where a caller
// happens to use it.
#define TESSEL_ALL_CONTAINERS(INDEX, OBJECT)                    \
  template class Block_Backend<INDEX, OBJECT, Set_Of<INDEX>>;    \
  template class Block_Backend<INDEX, OBJECT, Vector_Of<INDEX>>; \
  template class Block_Backend<INDEX, OBJECT, Ranges_Of<INDEX>>;

TESSEL_ALL_CONTAINERS(Uint32_Index, Node_Skeleton)
TESSEL_ALL_CONTAINERS(Uint32_Index, Attic<Node_Skeleton>)
template class Block_Backend<Uint32_Index, Attic<Uint64>, Vector_Of<Uint32_Index>>;
// Combinations that are only ever read with one or two request containers are instantiated for
// just those.
template class Block_Backend<Uint32_Index, OSM_Element_Metadata_Skeleton<Uint64>, Set_Of<Uint32_Index>>;
template class Block_Backend<Uint32_Index, OSM_Element_Metadata_Skeleton<Uint64>, Vector_Of<Uint32_Index>>;
template class Block_Backend<Uint32_Index, String_Object, Set_Of<Uint32_Index>>;
template class Block_Backend<Uint32_Index, Uint31_Index, Set_Of<Uint32_Index>>;
template class Block_Backend<Uint32_Index, User_Data, Set_Of<Uint32_Index>>;
TESSEL_ALL_CONTAINERS(Uint31_Index, Way_Skeleton)
TESSEL_ALL_CONTAINERS(Uint31_Index, Relation_Skeleton)
TESSEL_ALL_CONTAINERS(Uint31_Index, Attic<Way_Delta>)
TESSEL_ALL_CONTAINERS(Uint31_Index, Attic<Relation_Delta>)
template class Block_Backend<Uint31_Index, Attic<Uint32_Index>, Vector_Of<Uint31_Index>>;
template class Block_Backend<Uint31_Index, OSM_Element_Metadata_Skeleton<Uint32_Index>, Set_Of<Uint31_Index>>;
template class Block_Backend<Uint31_Index, OSM_Element_Metadata_Skeleton<Uint32_Index>, Vector_Of<Uint31_Index>>;
template class Block_Backend<Uint31_Index, OSM_Element_Metadata_Skeleton<Uint64>, Set_Of<Uint31_Index>>;
template class Block_Backend<Uint31_Index, Area_Skeleton, Set_Of<Uint31_Index>>;
template class Block_Backend<Uint31_Index, Area_Skeleton, Vector_Of<Uint31_Index>>;
template class Block_Backend<Uint31_Index, Area_Block, Set_Of<Uint31_Index>>;
// Non-tile index types: ids, timestamps and the two tag index kinds, each with the request form
// its readers use.
template class Block_Backend<Uint64, Uint32_Index, Set_Of<Uint64>>;
template class Block_Backend<Timestamp, Change_Entry<Uint64>, Set_Of<Timestamp>>;
template class Block_Backend<Timestamp, Change_Entry<Uint32_Index>, Set_Of<Timestamp>>;
template class Block_Backend<Tag_Index_Local, Uint64, Set_Of<Tag_Index_Local>>;
template class Block_Backend<Tag_Index_Local, Attic<Uint64>, Set_Of<Tag_Index_Local>>;
template class Block_Backend<Tag_Index_Local, Uint32_Index, Set_Of<Tag_Index_Local>>;
template class Block_Backend<Tag_Index_Local, Attic<Uint32_Index>, Set_Of<Tag_Index_Local>>;
template class Block_Backend<Tag_Index_Global, Tag_Object_Global<Uint64>, Set_Of<Tag_Index_Global>>;
template class Block_Backend<Tag_Index_Global, Attic<Tag_Object_Global<Uint64>>, Set_Of<Tag_Index_Global>>;
template class Block_Backend<Tag_Index_Global, Tag_Object_Global<Uint32_Index>, Set_Of<Tag_Index_Global>>;
template class Block_Backend<Tag_Index_Global, Attic<Tag_Object_Global<Uint32_Index>>, Set_Of<Tag_Index_Global>>;
template class Block_Backend<Tag_Index_Global, Uint32_Index, Set_Of<Tag_Index_Global>>;

namespace {

// Opens a backend over a file that holds no blocks and checks that every reader starts already
// ended.
template <typename Index, typename Object>
void expect_empty(const File_Properties& kind) {
  Temp_Dir dir;
  // 16 and 3 give 65536-byte pages, eight to a block, which is the block size checked at the end.
  block_database::write_empty_block_file(dir.dir(), kind.get_file_name_trunk(), 16, 3, 1);
  File_Blocks_Index<Index> index(kind, false, false, dir.dir(), "", -1);
  Block_Backend<Index, Object> backend(&index);
  // The empty file ends the flat reader at once.
  EXPECT_TRUE(backend.begin_flat() == backend.end_flat());
  const std::set<Index> none;
  // An empty request ends the discrete reader at once.
  EXPECT_TRUE(backend.begin_discrete(none.begin(), none.end()) == backend.end_discrete());
  const std::set<Index> some{Index()};
  // So does a request for a default index, since there is no block to search.
  EXPECT_TRUE(backend.begin_discrete(some.begin(), some.end()) == backend.end_discrete());
  const std::set<std::pair<Index, Index>> ranges{{Index(), Index()}};
  // The range from Index() to Index() is empty as a half-open range, and the file is empty too.
  EXPECT_TRUE(backend.begin_range(ranges.begin(), ranges.end()) == backend.end_range());
  EXPECT_EQ(backend.get_block_size(), 8u * 65536u);
}

// Each index type gets a file kind of its own, so the helper is checked once per index type.
TEST(Backend_Instances, every_index_type_opens_over_an_empty_file) {
  expect_empty<Uint32_Index, Node_Skeleton>(*osm_base_settings().NODES);
  expect_empty<Uint31_Index, Way_Skeleton>(*osm_base_settings().WAYS);
  expect_empty<Uint64, Uint32_Index>(*attic_settings().NODE_IDX_LIST);
  expect_empty<Timestamp, Change_Entry<Uint64>>(*attic_settings().NODE_CHANGELOG);
  expect_empty<Tag_Index_Local, Uint64>(*osm_base_settings().NODE_TAGS_LOCAL);
  expect_empty<Tag_Index_Global, Tag_Object_Global<Uint64>>(*osm_base_settings().NODE_TAGS_GLOBAL);
}

}  // namespace
