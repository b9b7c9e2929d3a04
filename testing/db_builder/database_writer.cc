/*
 * Creates a database directory and fills it from prepared content through the storage layer's
 * write paths. It refuses a directory whose index files already exist. Next it creates an empty
 * data file for every kind, plus an id file for kinds that use a map. It then writes nodes, ways,
 * relations, roles and users in one transaction and commits it. The version file is written last.
 * write_blocks and write_map consume the batches and maps they are given, so the content is left
 * empty after writing.
 */
#include "testing/db_builder/database_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "storage/block_backend.h"
#include "storage/random_file.h"
#include "storage/settings.h"
#include "storage/transaction.h"

namespace tessel::db_builder {

namespace {

// Objects per update call: bounds the memory of one update's blocks.
constexpr size_t kObjectsPerUpdate = 1 << 20;

// EEXIST is accepted, so an existing directory passes here. check_no_database then decides whether
// it may be used.
void make_directory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
}

// Opens without O_TRUNC, so an existing file keeps its contents; the descriptor is closed at once.
void touch(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0666);
  if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  close(fd);
}

// Any stat failure counts as absent, not only a missing file. A directory of that name counts as
// present.
bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Records added to an existing database would stand beside the old ones.
void check_no_database(const std::string& prefix, const std::vector<const File_Properties*>& kinds) {
  // Looks for both index files of each kind: the data index (data suffix plus index suffix) and
  // the id index (id suffix plus index suffix). Any one of them refuses the directory.
  for (const File_Properties* kind : kinds) {
    const std::string trunk = prefix + kind->get_file_name_trunk();
    for (const std::string& name :
         {trunk + kind->get_data_suffix() + kind->get_index_suffix(),
          trunk + kind->get_id_suffix() + kind->get_index_suffix()})
      if (exists(name)) throw std::runtime_error(prefix + " already holds a database (" + name + ")");
  }
}

// The id file exists only for kinds with a map block size above zero, which are the kinds
// write_map writes to.
void touch_kind(const std::string& prefix, const File_Properties* kind) {
  touch(prefix + kind->get_file_name_trunk() + kind->get_data_suffix());
  if (kind->get_map_block_size() > 0)
    touch(prefix + kind->get_file_name_trunk() + kind->get_id_suffix());
}

// The area kinds are listed here but write_database never fills them, so they stay empty files.
// The metadata and history kinds come from their settings lists, in list order.
std::vector<const File_Properties*> all_kinds() {
  const Osm_Base_Settings& base = osm_base_settings();
  const Area_Settings& area = area_settings();
  std::vector<const File_Properties*> kinds = {
      base.NODES,          base.NODE_TAGS_LOCAL,     base.NODE_TAGS_GLOBAL,
      base.NODE_KEYS,      base.WAYS,                base.WAY_TAGS_LOCAL,
      base.WAY_TAGS_GLOBAL, base.WAY_KEYS,           base.RELATIONS,
      base.RELATION_ROLES, base.RELATION_TAGS_LOCAL, base.RELATION_TAGS_GLOBAL,
      base.RELATION_KEYS,  area.AREA_BLOCKS,         area.AREAS,
      area.AREA_TAGS_LOCAL, area.AREA_TAGS_GLOBAL};
  for (const File_Properties* kind : meta_settings().idxs()) kinds.push_back(kind);
  for (const File_Properties* kind : attic_settings().idxs()) kinds.push_back(kind);
  return kinds;
}

// Hands the batch to the block update in pieces of ascending indexes, so
// that each piece lands behind the previous one. Empties the batch.
template <typename Index, typename Object>
void write_blocks(Transaction& transaction, const File_Properties* kind,
                  Batch<Index, Object>& batch) {
  // No backend is opened for an empty batch, so that kind keeps only the empty file made by
  // touch_kind.
  if (batch.empty()) return;
  Block_Backend<Index, Object> backend(transaction.data_index(kind));
  // Passed as the set to delete, so each update only adds records.
  const Batch<Index, Object> nothing;
  Empty_Update_Logger<Index, Object> logger;
  while (!batch.empty()) {
    Batch<Index, Object> piece;
    size_t objects = 0;
    // A piece closes once its object count reaches kObjectsPerUpdate, but a group is never split.
    // With groups of 600000 objects, the first piece takes two groups, 1200000 objects, before the
    // check stops it.
    while (!batch.empty() && objects < kObjectsPerUpdate) {
      // Moving the node out avoids copying its objects, and taking begin() each time keeps pieces
      // in the batch's order.
      auto node = batch.extract(batch.begin());
      objects += node.mapped().size();
      piece.insert(std::move(node));
    }
    backend.update(nothing, piece, logger);
  }
}

// Sorts by id alone, puts each entry into the random-access file, and flushes. It then swaps in an
// empty map so the memory is released, not just the size cleared.
template <typename Id, typename Index>
void write_map(Transaction& transaction, const File_Properties* kind, Id_Map<Id, Index>& map) {
  if (map.empty()) return;
  std::sort(map.begin(), map.end(),
            [](const auto& lhs, const auto& rhs) { return lhs.first < rhs.first; });
  Random_File<Id, Index> file(transaction.random_index(kind));
  for (const auto& entry : map) file.put(entry.first, entry.second);
  file.flush();
  Id_Map<Id, Index>().swap(map);
}

// Files must provide the members used below. The attic kind at attic_offset receives both blocks
// and a map, like the current kind; the other six history kinds receive blocks only.
template <typename Files>
void write_element_files(Transaction& transaction, Files& files, const File_Properties* current,
                         const File_Properties* tags_local, const File_Properties* tags_global,
                         const File_Properties* keys, const File_Properties* meta,
                         size_t attic_offset) {
  const std::vector<File_Properties*>& attic = attic_settings().idxs();
  write_blocks(transaction, current, files.current);
  write_map(transaction, current, files.current_map);
  write_blocks(transaction, tags_local, files.tags_local);
  write_blocks(transaction, tags_global, files.tags_global);
  write_blocks(transaction, keys, files.keys);
  write_blocks(transaction, meta, files.meta);
  // Each element kind has seven history kinds, in this order.
  write_blocks(transaction, attic[attic_offset], files.attic);
  write_map(transaction, attic[attic_offset], files.attic_map);
  write_blocks(transaction, attic[attic_offset + 1], files.undeleted);
  write_blocks(transaction, attic[attic_offset + 2], files.attic_indexes);
  write_blocks(transaction, attic[attic_offset + 3], files.tags_local_attic);
  write_blocks(transaction, attic[attic_offset + 4], files.tags_global_attic);
  write_blocks(transaction, attic[attic_offset + 5], files.meta_attic);
  write_blocks(transaction, attic[attic_offset + 6], files.changelog);
}

// Truncates any earlier file and writes the timestamp text and a newline. The flush result shows
// whether the write succeeded.
void write_version_file(const std::string& prefix, uint64_t data_timestamp) {
  std::ofstream out(prefix + "osm_base_version", std::ios::trunc);
  out << Timestamp(data_timestamp).str() << '\n';
  if (!out.flush()) throw std::runtime_error("cannot write " + prefix + "osm_base_version");
}

}  // namespace

// Strips trailing slashes and appends exactly one. "/data//" becomes "/data/", and "///" becomes
// "/" because the loop stops at one character.
std::string directory_prefix(const std::string& db_dir) {
  std::string prefix = db_dir;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  return prefix + "/";
}

// The order matters: the directory must exist before the check, the check must run before files
// are created, files are created before the transaction opens, and the version file comes after
// the commit.
void write_database(Database_Content& content, const std::string& db_dir) {
  const std::string prefix = directory_prefix(db_dir);
  make_directory(prefix);
  const std::vector<const File_Properties*> kinds = all_kinds();
  // Runs after make_directory, so a freshly created directory always passes.
  check_no_database(prefix, kinds);
  for (const File_Properties* kind : kinds) touch_kind(prefix, kind);

  Nonsynced_Transaction transaction(true, false, prefix, "");
  const Osm_Base_Settings& base = osm_base_settings();
  const Meta_Settings& meta = meta_settings();
  write_element_files(transaction, content.nodes, base.NODES, base.NODE_TAGS_LOCAL,
                      base.NODE_TAGS_GLOBAL, base.NODE_KEYS, meta.NODES_META, 0);
  write_element_files(transaction, content.ways, base.WAYS, base.WAY_TAGS_LOCAL,
                      base.WAY_TAGS_GLOBAL, base.WAY_KEYS, meta.WAYS_META, 7);
  write_element_files(transaction, content.relations, base.RELATIONS, base.RELATION_TAGS_LOCAL,
                      base.RELATION_TAGS_GLOBAL, base.RELATION_KEYS, meta.RELATIONS_META, 14);
  write_blocks(transaction, base.RELATION_ROLES, content.relation_roles);
  write_blocks(transaction, meta.USER_DATA, content.users);
  write_blocks(transaction, meta.USER_INDICES, content.user_indices);
  // Committing first means the version file appears only after the data is committed; an exception
  // before this point leaves no version file.
  transaction.commit();
  write_version_file(prefix, content.data_timestamp);
}

}  // namespace tessel::db_builder
