/*
 * Builds every database file kind from one table and hands the kinds out through process-wide
 * settings objects. Each settings constructor picks the table rows of its group, wraps each row in
 * a File_Properties object templated on the row's index type, and stores the pointers into its
 * named fields in table order, so table order and field lists must agree. Page sizes come from
 * dividing a row's uncompressed block sizes by one shared compression factor. The same table also
 * decides which bare file names a commit may put in place, and whether the area files still show
 * no commit at all.
 */
#include "storage/settings.h"

#include <cerrno>
#include <cstddef>
#include <stdexcept>

#include <unistd.h>

#include "storage/file_blocks_index.h"
#include "storage/footprints.h"
#include "storage/index_types.h"
#include "storage/tag_records.h"
#include "storage/timestamp.h"

namespace {

constexpr uint32_t KiB = 1024;

// The group decides which settings constructor takes a row; only area rows are marked as written
// by rules runs, which drives data_may_precede_index and the areas-only set of committed names.
enum class Group { osm_base, area, meta, attic };
// Selects the template argument in make_kind; a value with no case there makes make_kind throw
// logic_error.
enum class Index_Type { uint32, uint31, uint64, tag_local, tag_global, timestamp };

struct Kind_Row {
  Group group;
  const char* trunk;
  Index_Type index_type;
  uint32_t raw_block_size;      // largest uncompressed data block
  uint32_t raw_map_block_size;  // largest uncompressed map block; 0: no map file
};

// Every file kind of a database, in the order of its settings object.
constexpr Kind_Row kind_table[] = {
    {Group::osm_base, "nodes", Index_Type::uint32, 512 * KiB, 256 * KiB},
    {Group::osm_base, "node_tags_local", Index_Type::tag_local, 512 * KiB, 0},
    {Group::osm_base, "node_tags_global", Index_Type::tag_global, 512 * KiB, 0},
    {Group::osm_base, "node_keys", Index_Type::uint32, 512 * KiB, 0},
    {Group::osm_base, "ways", Index_Type::uint31, 512 * KiB, 256 * KiB},
    {Group::osm_base, "way_tags_local", Index_Type::tag_local, 512 * KiB, 0},
    {Group::osm_base, "way_tags_global", Index_Type::tag_global, 512 * KiB, 0},
    {Group::osm_base, "way_keys", Index_Type::uint32, 512 * KiB, 0},
    {Group::osm_base, "relations", Index_Type::uint31, 1024 * KiB, 256 * KiB},
    {Group::osm_base, "relation_roles", Index_Type::uint32, 512 * KiB, 0},
    {Group::osm_base, "relation_tags_local", Index_Type::tag_local, 512 * KiB, 0},
    {Group::osm_base, "relation_tags_global", Index_Type::tag_global, 512 * KiB, 0},
    {Group::osm_base, "relation_keys", Index_Type::uint32, 512 * KiB, 0},

    {Group::area, "area_blocks", Index_Type::uint31, 512 * KiB, 64 * KiB},
    {Group::area, "areas", Index_Type::uint31, 2048 * KiB, 256 * KiB},
    {Group::area, "area_tags_local", Index_Type::tag_local, 256 * KiB, 0},
    {Group::area, "area_tags_global", Index_Type::tag_global, 512 * KiB, 0},

    {Group::meta, "user_data", Index_Type::uint32, 512 * KiB, 0},
    {Group::meta, "user_indices", Index_Type::uint32, 512 * KiB, 0},
    {Group::meta, "nodes_meta", Index_Type::uint31, 512 * KiB, 0},
    {Group::meta, "ways_meta", Index_Type::uint31, 512 * KiB, 0},
    {Group::meta, "relations_meta", Index_Type::uint31, 512 * KiB, 0},

    {Group::attic, "nodes_attic", Index_Type::uint31, 512 * KiB, 256 * KiB},
    {Group::attic, "nodes_attic_undeleted", Index_Type::uint31, 512 * KiB, 64 * KiB},
    {Group::attic, "node_attic_indexes", Index_Type::uint64, 512 * KiB, 0},
    {Group::attic, "node_tags_local_attic", Index_Type::tag_local, 512 * KiB, 0},
    {Group::attic, "node_tags_global_attic", Index_Type::tag_global, 2048 * KiB, 0},
    {Group::attic, "nodes_meta_attic", Index_Type::uint31, 512 * KiB, 0},
    {Group::attic, "node_changelog", Index_Type::timestamp, 512 * KiB, 0},
    {Group::attic, "ways_attic", Index_Type::uint31, 512 * KiB, 256 * KiB},
    {Group::attic, "ways_attic_undeleted", Index_Type::uint31, 512 * KiB, 64 * KiB},
    {Group::attic, "way_attic_indexes", Index_Type::uint32, 512 * KiB, 0},
    {Group::attic, "way_tags_local_attic", Index_Type::tag_local, 512 * KiB, 0},
    {Group::attic, "way_tags_global_attic", Index_Type::tag_global, 2048 * KiB, 0},
    {Group::attic, "ways_meta_attic", Index_Type::uint31, 512 * KiB, 0},
    {Group::attic, "way_changelog", Index_Type::timestamp, 512 * KiB, 0},
    {Group::attic, "relations_attic", Index_Type::uint31, 1024 * KiB, 256 * KiB},
    {Group::attic, "relations_attic_undeleted", Index_Type::uint31, 512 * KiB, 64 * KiB},
    {Group::attic, "relation_attic_indexes", Index_Type::uint32, 512 * KiB, 0},
    {Group::attic, "relation_tags_local_attic", Index_Type::tag_local, 512 * KiB, 0},
    {Group::attic, "relation_tags_global_attic", Index_Type::tag_global, 2048 * KiB, 0},
    {Group::attic, "relations_meta_attic", Index_Type::uint31, 512 * KiB, 0},
    {Group::attic, "relation_changelog", Index_Type::timestamp, 512 * KiB, 0},
};

// True only when access fails with ENOENT; any other failure, such as a denied search permission,
// counts as present, so callers then answer that a commit may have happened.
bool file_absent(const std::string& name) {
  return access(name.c_str(), F_OK) != 0 && errno == ENOENT;
}

// No commit of a rules run has left a sign in the folder: the area
// version, the void-block file that a commit writes beside an area index,
// or an area index under its live name or the shadow one that a writer
// through the dispatcher commits and the dispatcher makes the live one. A
// writer counts both names, direct or through the dispatcher; a reader of
// the live names only those, since a dispatcher drops the shadow index of
// a writer that it rolls back, and its readers are then still before the
// first commit.
bool no_area_file_committed(const std::string& db_dir, bool shadow_counts) {
  // Any sign of a commit ends the search at once with false; the version file is checked first.
  if (!file_absent(db_dir + area_version_file_name))
    return false;
  const Basic_Settings& names = basic_settings();
  for (const Kind_Row& row : kind_table) {
    if (row.group != Group::area)
      continue;
    // For the trunk "areas" this checks areas.bin.idx and areas.bin.shadow, and
    // areas.bin.idx.shadow only when shadow names count; the .map names of area kinds are not
    // looked at here.
    const std::string data = db_dir + row.trunk + names.data_suffix;
    if (!file_absent(data + names.index_suffix) || !file_absent(data + names.shadow_suffix) ||
        (shadow_counts && !file_absent(data + names.index_suffix + names.shadow_suffix)))
      return false;
  }
  return true;
}

}  // namespace

// Matches exact bare names only, so a name carrying a file name extension never matches. Example:
// with which == areas, "nodes.bin.idx" is skipped with its row and yields false, while
// "areas.map.idx.shadow" yields true.
bool is_committed_file_name(const std::string& name, Committed_Files which) {
  if (name == area_version_file_name)
    return true;
  // Every database of this system opens its kinds without a file name
  // extension.
  const Basic_Settings& names = basic_settings();
  for (const Kind_Row& row : kind_table) {
    if (which == Committed_Files::areas && row.group != Group::area)
      continue;
    std::vector<std::string> files{row.trunk + names.data_suffix};
    // Map file names count only for kinds with a map file, so "nodes.map.idx" matches but
    // "node_keys.map.idx" does not.
    if (row.raw_map_block_size != 0)
      files.push_back(row.trunk + names.id_suffix);
    for (const std::string& file : files) {
      if (name == file + names.index_suffix ||
          name == file + names.index_suffix + names.shadow_suffix ||
          name == file + names.shadow_suffix)
        return true;
    }
  }
  return false;
}

namespace {

// Data and map blocks are both eight pages.
constexpr uint32_t compression_factor = 8;

// Index supplies the fixed key size, the data footprint and the data index type; every other value
// comes from the table row or from basic_settings().
template <typename Index>
class OSM_File_Properties final : public File_Properties {
 public:
  OSM_File_Properties(const char* trunk, uint32_t raw_block_size, uint32_t raw_map_block_size,
                      bool written_by_rules_runs)
      : file_name_trunk(trunk),
        raw_block_size(raw_block_size),
        raw_map_block_size(raw_map_block_size),
        written_by_rules_runs(written_by_rules_runs) {}

  const std::string& get_file_name_trunk() const override { return file_name_trunk; }
  // The suffix getters return references into the basic_settings() static, so they stay valid as
  // long as that object lives.
  const std::string& get_index_suffix() const override { return basic_settings().index_suffix; }
  const std::string& get_data_suffix() const override { return basic_settings().data_suffix; }
  const std::string& get_id_suffix() const override { return basic_settings().id_suffix; }
  const std::string& get_shadow_suffix() const override { return basic_settings().shadow_suffix; }
  // Example: a 512 KiB row gives 524288 / 8 = 65536-byte pages.
  uint32_t get_block_size() const override { return raw_block_size / compression_factor; }
  uint32_t get_compression_factor() const override { return compression_factor; }
  int get_compression_method() const override { return basic_settings().compression_method; }
  // A row without map file gives 0 / 8 = 0, the value that marks a kind without map file; a 64 KiB
  // row gives 8192.
  uint32_t get_map_block_size() const override { return raw_map_block_size / compression_factor; }
  uint32_t get_map_compression_factor() const override { return compression_factor; }
  int get_map_compression_method() const override {
    return basic_settings().map_compression_method;
  }
  std::vector<bool> get_data_footprint(const std::string& db_dir) const override {
    return get_data_index_footprint<Index>(*this, db_dir);
  }
  std::vector<bool> get_map_footprint(const std::string& db_dir) const override {
    return get_map_index_footprint(*this, db_dir, false);
  }
  // For the tag index types this throws Unsupported_Error, since their keys have no fixed size.
  uint32_t id_max_size_of() const override { return Index::max_size_of(); }
  // A first rules run writes area pages before any area index exists, and
  // its commit puts the area version in place with all four indexes: one
  // missing beside the others is damage.
  bool data_may_precede_index(const std::string& db_dir, bool use_shadow,
                              bool writeable) const override {
    // Only area kinds can answer true, and only while no_area_file_committed finds no sign; shadow
    // index names count when the opener is a writer or reads the shadow index.
    return written_by_rules_runs && no_area_file_committed(db_dir, use_shadow || writeable);
  }
  std::unique_ptr<File_Blocks_Index_Base> new_data_index(
      bool writeable, bool use_shadow, const std::string& db_dir,
      const std::string& file_name_extension) const override {
    return std::make_unique<File_Blocks_Index<Index>>(*this, writeable, use_shadow, db_dir,
                                                      file_name_extension, -1);
  }

 private:
  std::string file_name_trunk;
  uint32_t raw_block_size;
  uint32_t raw_map_block_size;
  bool written_by_rules_runs;
};

// Kind objects are deliberately never freed: pointers to them must stay
// valid until the process ends, also in destructors of other statics.
File_Properties* make_kind(const Kind_Row& row) {
  // Every kind of the area group is passed as written by rules runs; all others as not.
  const bool areas = row.group == Group::area;
  switch (row.index_type) {
    case Index_Type::uint32:
      return new OSM_File_Properties<Uint32_Index>(row.trunk, row.raw_block_size,
                                                   row.raw_map_block_size, areas);
    case Index_Type::uint31:
      return new OSM_File_Properties<Uint31_Index>(row.trunk, row.raw_block_size,
                                                   row.raw_map_block_size, areas);
    case Index_Type::uint64:
      return new OSM_File_Properties<Uint64>(row.trunk, row.raw_block_size,
                                             row.raw_map_block_size, areas);
    case Index_Type::tag_local:
      return new OSM_File_Properties<Tag_Index_Local>(row.trunk, row.raw_block_size,
                                                      row.raw_map_block_size, areas);
    case Index_Type::tag_global:
      return new OSM_File_Properties<Tag_Index_Global>(row.trunk, row.raw_block_size,
                                                       row.raw_map_block_size, areas);
    case Index_Type::timestamp:
      return new OSM_File_Properties<Timestamp>(row.trunk, row.raw_block_size,
                                                row.raw_map_block_size, areas);
  }
  // Reached only when row.index_type matches no case above.
  throw std::logic_error("unknown index type in the file kind table");
}

// Creates the kinds of one group in table order and stores them into the
// settings object's fields, given in the same order.
template <std::size_t N>
std::vector<File_Properties*> make_group(Group group, File_Properties** const (&fields)[N]) {
  // Every call creates new kind objects, so a settings constructor that ran twice would give the
  // same row two distinct addresses; each constructor is run once through its function-local
  // static.
  std::vector<File_Properties*> kinds;
  for (const Kind_Row& row : kind_table) {
    if (row.group == group)
      kinds.push_back(make_kind(row));
  }
  // Only the count is checked: two fields listed in a different order than their rows would
  // receive each other's kinds without any error.
  if (kinds.size() != N)
    throw std::logic_error("file kind table does not match its settings object");
  for (std::size_t i = 0; i < N; ++i)
    *fields[i] = kinds[i];
  // Meta and attic settings keep this vector as idxs_; the osm base and area constructors discard
  // it.
  return kinds;
}

// 64-bit because the space limits exceed 32 bits, for example 4 * GiB = 4294967296.
constexpr uint64_t GiB = 1024ull * 1024 * 1024;

}  // namespace

// Names compose as trunk, then data or id suffix, then index suffix, then shadow suffix, for
// example nodes.bin.idx.shadow.
Basic_Settings::Basic_Settings()
    : data_suffix(".bin"),
      index_suffix(".idx"),
      id_suffix(".map"),
      shadow_suffix(".shadow"),
      logfile_name("transactions.log"),
      shared_name_base("/tessel_v0.7.55"),
      version("0.7.56.9"),
      source_revision("5d0c3e8a41f97b2c6e1d08a3f5b7c9e2d4a6f8b1"),
      compression_method(1),
      map_compression_method(0) {}

// The shared name is the base plus "_osm_base"; the space limit is 12 * GiB = 12884901888 bytes.
Osm_Base_Settings::Osm_Base_Settings()
    : shared_name(basic_settings().shared_name_base + "_osm_base"),
      max_num_processes(20),
      purge_timeout(900),
      total_available_space(12 * GiB),
      total_available_time_units(256 * 1024) {
  // Must list the fields in the order of the osm base rows of the table, thirteen of them.
  File_Properties** const fields[] = {
      &NODES,     &NODE_TAGS_LOCAL,     &NODE_TAGS_GLOBAL,     &NODE_KEYS,    &WAYS,
      &WAY_TAGS_LOCAL, &WAY_TAGS_GLOBAL, &WAY_KEYS,            &RELATIONS,    &RELATION_ROLES,
      &RELATION_TAGS_LOCAL, &RELATION_TAGS_GLOBAL, &RELATION_KEYS};
  make_group(Group::osm_base, fields);
}

// Calls basic_settings() first, so the basic settings object is built before this one.
Area_Settings::Area_Settings()
    : shared_name(basic_settings().shared_name_base + "_areas"),
      max_num_processes(5),
      purge_timeout(900),
      total_available_space(4 * GiB),
      total_available_time_units(256 * 1024) {
  // Must follow the order of the four area rows of the table.
  File_Properties** const fields[] = {&AREA_BLOCKS, &AREAS, &AREA_TAGS_LOCAL, &AREA_TAGS_GLOBAL};
  make_group(Group::area, fields);
}

Meta_Settings::Meta_Settings() {
  File_Properties** const fields[] = {&USER_DATA, &USER_INDICES, &NODES_META, &WAYS_META,
                                      &RELATIONS_META};
  // idxs_ keeps the kinds in table order for callers that go over the whole group.
  idxs_ = make_group(Group::meta, fields);
}

Attic_Settings::Attic_Settings() {
  // Must follow the order of the twenty-one attic rows; these kinds are distinct objects from the
  // osm base and meta kinds of similar names.
  File_Properties** const fields[] = {
      &NODES,          &NODES_UNDELETED,     &NODE_IDX_LIST,        &NODE_TAGS_LOCAL,
      &NODE_TAGS_GLOBAL, &NODES_META,        &NODE_CHANGELOG,       &WAYS,
      &WAYS_UNDELETED, &WAY_IDX_LIST,        &WAY_TAGS_LOCAL,       &WAY_TAGS_GLOBAL,
      &WAYS_META,      &WAY_CHANGELOG,       &RELATIONS,            &RELATIONS_UNDELETED,
      &RELATION_IDX_LIST, &RELATION_TAGS_LOCAL, &RELATION_TAGS_GLOBAL, &RELATIONS_META,
      &RELATION_CHANGELOG};
  idxs_ = make_group(Group::attic, fields);
}

// Each accessor builds its object on first call, with thread-safe initialisation of function-local
// statics; the kind objects it creates stay alive even after the settings object is destroyed at
// exit.
const Basic_Settings& basic_settings() {
  static const Basic_Settings settings;
  return settings;
}

const Osm_Base_Settings& osm_base_settings() {
  static const Osm_Base_Settings settings;
  return settings;
}

const Area_Settings& area_settings() {
  static const Area_Settings settings;
  return settings;
}

const Meta_Settings& meta_settings() {
  static const Meta_Settings settings;
  return settings;
}

const Attic_Settings& attic_settings() {
  static const Attic_Settings settings;
  return settings;
}
