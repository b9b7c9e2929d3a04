#ifndef TESSEL_STORAGE_SETTINGS_H
#define TESSEL_STORAGE_SETTINGS_H

// The database file kinds and the process-wide settings of the query engine.
// Every file kind is one object, created once and never freed, so that users
// can name a kind by its address.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class File_Blocks_Index_Base;

class Unsupported_Error {
 public:
  explicit Unsupported_Error(std::string method) : method(std::move(method)) {}
  std::string method;
};

// One kind of database file: names, page sizes, compression.
class File_Properties {
 public:
  virtual const std::string& get_file_name_trunk() const = 0;
  virtual const std::string& get_index_suffix() const = 0;
  virtual const std::string& get_data_suffix() const = 0;
  virtual const std::string& get_id_suffix() const = 0;
  virtual const std::string& get_shadow_suffix() const = 0;
  // Page size of the data file.
  virtual uint32_t get_block_size() const = 0;
  virtual uint32_t get_compression_factor() const = 0;
  virtual int get_compression_method() const = 0;
  // Page size of the map file; 0 for a kind without map file.
  virtual uint32_t get_map_block_size() const = 0;
  virtual uint32_t get_map_compression_factor() const = 0;
  virtual int get_map_compression_method() const = 0;
  // One bit per page of the data or map file: true when a block uses it.
  virtual std::vector<bool> get_data_footprint(const std::string& db_dir) const = 0;
  virtual std::vector<bool> get_map_footprint(const std::string& db_dir) const = 0;
  virtual uint32_t id_max_size_of() const = 0;
  // A data index of the kind's own index type; compression method -1, that
  // is the kind's own.
  virtual std::unique_ptr<File_Blocks_Index_Base> new_data_index(
      bool writeable, bool use_shadow, const std::string& db_dir,
      const std::string& file_name_extension) const = 0;
  // Whether a data or map file of this kind in `db_dir` that holds pages
  // without its index file may be the uncommitted space of a first writer
  // that failed or was killed before its commit, and so reads as empty to
  // an opener of the index (the shadow one with `use_shadow`) that reads
  // or, `writeable`, writes it. Everywhere else such a file is damage.
  virtual bool data_may_precede_index(const std::string& db_dir, bool use_shadow,
                                      bool writeable) const {
    (void)db_dir;
    (void)use_shadow;
    (void)writeable;
    return false;
  }

 protected:
  // Kinds are never deleted through this interface.
  ~File_Properties() = default;
};

// The file that names the date of the areas; a rules run puts it in place
// with its first commit.
inline constexpr const char* area_version_file_name = "area_version";

// Which files the commits of a writer put in place: those of every kind
// (a database writer), or only the area files and the area version (a
// rules run, which never replaces a file of the map data).
enum class Committed_Files { every_kind, areas };

// Whether `name`, a bare name in a database folder, is one that a commit
// puts in place: the data or map index of a kind, also the shadow one that
// a writer through the dispatcher commits, the void-block file beside its
// data or map file, or the area version. A commit record names nothing
// else, so its recovery renames and removes nothing else.
bool is_committed_file_name(const std::string& name,
                            Committed_Files which = Committed_Files::every_kind);

struct Basic_Settings {
  Basic_Settings();

  std::string data_suffix;
  std::string index_suffix;
  std::string id_suffix;
  std::string shadow_suffix;
  std::string logfile_name;
  std::string shared_name_base;
  std::string version;
  std::string source_revision;
  int compression_method;
  int map_compression_method;
};

struct Osm_Base_Settings {
  Osm_Base_Settings();

  File_Properties* NODES;
  File_Properties* NODE_TAGS_LOCAL;
  File_Properties* NODE_TAGS_GLOBAL;
  File_Properties* NODE_KEYS;
  File_Properties* WAYS;
  File_Properties* WAY_TAGS_LOCAL;
  File_Properties* WAY_TAGS_GLOBAL;
  File_Properties* WAY_KEYS;
  File_Properties* RELATIONS;
  File_Properties* RELATION_ROLES;
  File_Properties* RELATION_TAGS_LOCAL;
  File_Properties* RELATION_TAGS_GLOBAL;
  File_Properties* RELATION_KEYS;

  std::string shared_name;
  uint32_t max_num_processes;
  uint32_t purge_timeout;
  uint64_t total_available_space;
  uint64_t total_available_time_units;
};

struct Area_Settings {
  Area_Settings();

  File_Properties* AREA_BLOCKS;
  File_Properties* AREAS;
  File_Properties* AREA_TAGS_LOCAL;
  File_Properties* AREA_TAGS_GLOBAL;

  std::string shared_name;
  uint32_t max_num_processes;
  uint32_t purge_timeout;
  uint64_t total_available_space;
  uint64_t total_available_time_units;
};

struct Meta_Settings {
  Meta_Settings();
  const std::vector<File_Properties*>& idxs() const { return idxs_; }

  File_Properties* USER_DATA;
  File_Properties* USER_INDICES;
  File_Properties* NODES_META;
  File_Properties* WAYS_META;
  File_Properties* RELATIONS_META;

 private:
  std::vector<File_Properties*> idxs_;
};

struct Attic_Settings {
  Attic_Settings();
  const std::vector<File_Properties*>& idxs() const { return idxs_; }

  File_Properties* NODES;
  File_Properties* NODES_UNDELETED;
  File_Properties* NODE_IDX_LIST;
  File_Properties* NODE_TAGS_LOCAL;
  File_Properties* NODE_TAGS_GLOBAL;
  File_Properties* NODES_META;
  File_Properties* NODE_CHANGELOG;
  File_Properties* WAYS;
  File_Properties* WAYS_UNDELETED;
  File_Properties* WAY_IDX_LIST;
  File_Properties* WAY_TAGS_LOCAL;
  File_Properties* WAY_TAGS_GLOBAL;
  File_Properties* WAYS_META;
  File_Properties* WAY_CHANGELOG;
  File_Properties* RELATIONS;
  File_Properties* RELATIONS_UNDELETED;
  File_Properties* RELATION_IDX_LIST;
  File_Properties* RELATION_TAGS_LOCAL;
  File_Properties* RELATION_TAGS_GLOBAL;
  File_Properties* RELATIONS_META;
  File_Properties* RELATION_CHANGELOG;

 private:
  std::vector<File_Properties*> idxs_;
};

const Basic_Settings& basic_settings();
const Osm_Base_Settings& osm_base_settings();
const Area_Settings& area_settings();
const Meta_Settings& meta_settings();
const Attic_Settings& attic_settings();

#endif
