/*
 * Checks the storage settings against a fixed table: each database file kind's name trunk, page
 * sizes, compression settings, suffixes and the index class it builds, plus the group lists and
 * shared values. all_kinds gathers the kind pointers from the four settings accessors into Kind
 * rows, and the tests walk those rows. built_index_type asks a kind for a data index inside a
 * temporary directory and identifies its class by trying dynamic_casts. Several tests call
 * all_kinds again and compare pointers, so the accessors must hand back the same objects on every
 * call.
 */
#include "storage/settings.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/file_blocks_index.h"
#include "storage/index_types.h"
#include "storage/tag_records.h"
#include "storage/timestamp.h"
#include "tests/storage/temp_dir.h"

namespace {

// Labels for the index classes a kind can build. built_index_type maps each label to one
// File_Blocks_Index instantiation, and id_sizes_by_index_type groups the labels by expected id
// size.
enum class Index_Type { uint32, uint31, uint64, tag_local, tag_global, timestamp };

// One expected row: the kind object under test and the values its getters must return. Page sizes
// are in KiB and are multiplied by 1024 before comparing, so 64 means a block size of 65536.
struct Kind {
  const File_Properties* kind;
  const char* trunk;
  Index_Type index_type;
  uint32_t page_kib;
  uint32_t map_page_kib;  // 0: no map file
};

// The database file kinds as the file formats fix them, field by field.
std::vector<Kind> all_kinds() {
  // Each accessor is called anew on every all_kinds call. kinds_are_unique_objects_that_stay_put
  // depends on them yielding the same objects each time, so rows from two calls compare equal by
  // pointer.
  const Osm_Base_Settings& base = osm_base_settings();
  const Area_Settings& area = area_settings();
  const Meta_Settings& meta = meta_settings();
  const Attic_Settings& attic = attic_settings();
  using T = Index_Type;
  // Row order matters: kinds_are_unique_objects_that_stay_put pairs rows by position across two
  // calls, and the first test asserts exactly 43 rows.
  return {
      {base.NODES, "nodes", T::uint32, 64, 32},
      {base.NODE_TAGS_LOCAL, "node_tags_local", T::tag_local, 64, 0},
      {base.NODE_TAGS_GLOBAL, "node_tags_global", T::tag_global, 64, 0},
      {base.NODE_KEYS, "node_keys", T::uint32, 64, 0},
      {base.WAYS, "ways", T::uint31, 64, 32},
      {base.WAY_TAGS_LOCAL, "way_tags_local", T::tag_local, 64, 0},
      {base.WAY_TAGS_GLOBAL, "way_tags_global", T::tag_global, 64, 0},
      {base.WAY_KEYS, "way_keys", T::uint32, 64, 0},
      {base.RELATIONS, "relations", T::uint31, 128, 32},
      {base.RELATION_ROLES, "relation_roles", T::uint32, 64, 0},
      {base.RELATION_TAGS_LOCAL, "relation_tags_local", T::tag_local, 64, 0},
      {base.RELATION_TAGS_GLOBAL, "relation_tags_global", T::tag_global, 64, 0},
      {base.RELATION_KEYS, "relation_keys", T::uint32, 64, 0},
      {area.AREA_BLOCKS, "area_blocks", T::uint31, 64, 8},
      {area.AREAS, "areas", T::uint31, 256, 32},
      {area.AREA_TAGS_LOCAL, "area_tags_local", T::tag_local, 32, 0},
      {area.AREA_TAGS_GLOBAL, "area_tags_global", T::tag_global, 64, 0},
      {meta.USER_DATA, "user_data", T::uint32, 64, 0},
      {meta.USER_INDICES, "user_indices", T::uint32, 64, 0},
      {meta.NODES_META, "nodes_meta", T::uint31, 64, 0},
      {meta.WAYS_META, "ways_meta", T::uint31, 64, 0},
      {meta.RELATIONS_META, "relations_meta", T::uint31, 64, 0},
      {attic.NODES, "nodes_attic", T::uint31, 64, 32},
      {attic.NODES_UNDELETED, "nodes_attic_undeleted", T::uint31, 64, 8},
      {attic.NODE_IDX_LIST, "node_attic_indexes", T::uint64, 64, 0},
      {attic.NODE_TAGS_LOCAL, "node_tags_local_attic", T::tag_local, 64, 0},
      {attic.NODE_TAGS_GLOBAL, "node_tags_global_attic", T::tag_global, 256, 0},
      {attic.NODES_META, "nodes_meta_attic", T::uint31, 64, 0},
      {attic.NODE_CHANGELOG, "node_changelog", T::timestamp, 64, 0},
      {attic.WAYS, "ways_attic", T::uint31, 64, 32},
      {attic.WAYS_UNDELETED, "ways_attic_undeleted", T::uint31, 64, 8},
      {attic.WAY_IDX_LIST, "way_attic_indexes", T::uint32, 64, 0},
      {attic.WAY_TAGS_LOCAL, "way_tags_local_attic", T::tag_local, 64, 0},
      {attic.WAY_TAGS_GLOBAL, "way_tags_global_attic", T::tag_global, 256, 0},
      {attic.WAYS_META, "ways_meta_attic", T::uint31, 64, 0},
      {attic.WAY_CHANGELOG, "way_changelog", T::timestamp, 64, 0},
      {attic.RELATIONS, "relations_attic", T::uint31, 128, 32},
      {attic.RELATIONS_UNDELETED, "relations_attic_undeleted", T::uint31, 64, 8},
      {attic.RELATION_IDX_LIST, "relation_attic_indexes", T::uint32, 64, 0},
      {attic.RELATION_TAGS_LOCAL, "relation_tags_local_attic", T::tag_local, 64, 0},
      {attic.RELATION_TAGS_GLOBAL, "relation_tags_global_attic", T::tag_global, 256, 0},
      {attic.RELATIONS_META, "relations_meta_attic", T::uint31, 64, 0},
      {attic.RELATION_CHANGELOG, "relation_changelog", T::timestamp, 64, 0},
  };
}

// Which index class the kind builds for its data file.
Index_Type built_index_type(const File_Properties& kind, const std::string& db_dir) {
  // Both flags are false and the last argument is empty. Only the dynamic type of the result is
  // inspected, and the directory is a fresh Temp_Dir.
  std::unique_ptr<File_Blocks_Index_Base> index = kind.new_data_index(false, false, db_dir, "");
  File_Blocks_Index_Base* raw = index.get();
  // The casts are tried in turn and the first match wins. An index of none of these six classes
  // records a failure and returns uint32, so the row still mismatches unless it expected uint32.
  if (dynamic_cast<File_Blocks_Index<Uint32_Index>*>(raw)) return Index_Type::uint32;
  if (dynamic_cast<File_Blocks_Index<Uint31_Index>*>(raw)) return Index_Type::uint31;
  if (dynamic_cast<File_Blocks_Index<Uint64>*>(raw)) return Index_Type::uint64;
  if (dynamic_cast<File_Blocks_Index<Tag_Index_Local>*>(raw)) return Index_Type::tag_local;
  if (dynamic_cast<File_Blocks_Index<Tag_Index_Global>*>(raw)) return Index_Type::tag_global;
  if (dynamic_cast<File_Blocks_Index<Timestamp>*>(raw)) return Index_Type::timestamp;
  ADD_FAILURE() << "unknown index class";
  return Index_Type::uint32;
}

// All kinds share compression factor 8 for data and map, data method 1, map method 0 and the four
// suffixes. Only the trunk, the two block sizes and the index type vary by row.
TEST(File_Kinds, each_kind_has_its_names_sizes_and_index_type) {
  Temp_Dir dir;
  const std::vector<Kind> kinds = all_kinds();
  // ASSERT stops the test here if a kind is added or dropped, before any row is compared.
  ASSERT_EQ(kinds.size(), 43u);
  for (const Kind& k : kinds) {
    // Every failure reported inside the loop carries the row's trunk, so a mismatch names its
    // kind.
    SCOPED_TRACE(k.trunk);
    ASSERT_NE(k.kind, nullptr);
    EXPECT_EQ(k.kind->get_file_name_trunk(), k.trunk);
    EXPECT_EQ(k.kind->get_block_size(), k.page_kib * 1024);
    EXPECT_EQ(k.kind->get_compression_factor(), 8u);
    EXPECT_EQ(k.kind->get_compression_method(), 1);
    // A row with map_page_kib 0 expects a map block size of 0; area_blocks with 8 expects 8192.
    EXPECT_EQ(k.kind->get_map_block_size(), k.map_page_kib * 1024);
    EXPECT_EQ(k.kind->get_map_compression_factor(), 8u);
    EXPECT_EQ(k.kind->get_map_compression_method(), 0);
    EXPECT_EQ(k.kind->get_data_suffix(), ".bin");
    EXPECT_EQ(k.kind->get_index_suffix(), ".idx");
    EXPECT_EQ(k.kind->get_id_suffix(), ".map");
    EXPECT_EQ(k.kind->get_shadow_suffix(), ".shadow");
    EXPECT_EQ(built_index_type(*k.kind, dir.dir()), k.index_type);
  }
}

// Fixed-width index types report a maximum id size: 4 bytes for the 32- and 31-bit indexes and 8
// for Uint64. Variable-size keys instead throw Unsupported_Error, whose method text names the
// static max_size_of that refused.
TEST(File_Kinds, id_sizes_by_index_type) {
  for (const Kind& k : all_kinds()) {
    SCOPED_TRACE(k.trunk);
    switch (k.index_type) {
      case Index_Type::uint32:
      case Index_Type::uint31:
        EXPECT_EQ(k.kind->id_max_size_of(), 4u);
        break;
      case Index_Type::uint64:
        EXPECT_EQ(k.kind->id_max_size_of(), 8u);
        break;
      case Index_Type::tag_local:
      case Index_Type::tag_global:
      case Index_Type::timestamp: {
        // The text must match exactly, including the return type spelled uint32.
        const std::string expected =
            k.index_type == Index_Type::tag_local   ? "static uint32 Tag_Index_Local::max_size_of()"
            : k.index_type == Index_Type::tag_global ? "static uint32 Tag_Index_Global::max_size_of()"
                                                     : "static uint32 Timestamp::max_size_of()";
        // If the call returns normally, ADD_FAILURE records it. An exception of another type
        // escapes the catch and fails the test as uncaught.
        try {
          k.kind->id_max_size_of();
          ADD_FAILURE() << "no Unsupported_Error";
        } catch (const Unsupported_Error& e) {
          EXPECT_EQ(e.method, expected);
        }
        break;
      }
    }
  }
}

// Two all_kinds calls must give identical pointers row by row, and no two rows may share a kind
// object. The inner loop checks each pair once: 43 rows give 903 comparisons.
TEST(File_Kinds, kinds_are_unique_objects_that_stay_put) {
  const std::vector<Kind> first = all_kinds();
  const std::vector<Kind> second = all_kinds();
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].kind, second[i].kind);
    for (std::size_t j = i + 1; j < first.size(); ++j)
      EXPECT_NE(first[i].kind, first[j].kind) << first[i].trunk << " " << first[j].trunk;
  }
  // The settings accessors return a reference to the same object on every call.
  EXPECT_EQ(&osm_base_settings(), &osm_base_settings());
  EXPECT_EQ(&basic_settings(), &basic_settings());
}

// Maps kind pointers to their trunks, so group lists compare and print as readable strings.
std::vector<std::string> trunks(const std::vector<File_Properties*>& kinds) {
  std::vector<std::string> result;
  for (const File_Properties* kind : kinds)
    result.push_back(kind->get_file_name_trunk());
  return result;
}

// idxs() must list the meta and attic kinds in the same order the table gives them within each
// group.
TEST(Settings, group_lists_follow_table_order) {
  EXPECT_EQ(trunks(meta_settings().idxs()),
            (std::vector<std::string>{"user_data", "user_indices", "nodes_meta", "ways_meta",
                                      "relations_meta"}));
  EXPECT_EQ(trunks(attic_settings().idxs()),
            (std::vector<std::string>{
                "nodes_attic", "nodes_attic_undeleted", "node_attic_indexes",
                "node_tags_local_attic", "node_tags_global_attic", "nodes_meta_attic",
                "node_changelog", "ways_attic", "ways_attic_undeleted", "way_attic_indexes",
                "way_tags_local_attic", "way_tags_global_attic", "ways_meta_attic",
                "way_changelog", "relations_attic", "relations_attic_undeleted",
                "relation_attic_indexes", "relation_tags_local_attic",
                "relation_tags_global_attic", "relations_meta_attic", "relation_changelog"}));
}

// Pins the shared constants. The revision is only checked to be 40 lowercase hex characters, so
// any value of that shape passes.
TEST(Settings, shared_values) {
  const Basic_Settings& basic = basic_settings();
  EXPECT_EQ(basic.logfile_name, "transactions.log");
  EXPECT_EQ(basic.shared_name_base, "/tessel_v0.7.55");
  EXPECT_EQ(basic.version, "0.7.56.9");
  ASSERT_EQ(basic.source_revision.size(), 40u);
  EXPECT_EQ(basic.source_revision.find_first_not_of("0123456789abcdef"), std::string::npos);

  EXPECT_EQ(osm_base_settings().shared_name, "/tessel_v0.7.55_osm_base");
  EXPECT_EQ(osm_base_settings().max_num_processes, 20u);
  EXPECT_EQ(osm_base_settings().purge_timeout, 900u);
  // 12884901888 is 12 * 1024^3; the area limit 4294967296 below is 1024^4 / 256, that is 2^32.
  EXPECT_EQ(osm_base_settings().total_available_space, 12884901888ull);
  EXPECT_EQ(osm_base_settings().total_available_time_units, 262144ull);
  EXPECT_EQ(area_settings().shared_name, "/tessel_v0.7.55_areas");
  EXPECT_EQ(area_settings().max_num_processes, 5u);
  EXPECT_EQ(area_settings().purge_timeout, 900u);
  EXPECT_EQ(area_settings().total_available_space, 4294967296ull);
  EXPECT_EQ(area_settings().total_available_time_units, 262144ull);
}

}  // namespace
