/*
 * Copies the block files and id-map files of a database into a folder that holds none of them yet.
 * clone_steps lists each file kind, its index type and its map kind, in copy order. clone_database
 * walks that list and dispatches through clone_bin_by_kind and clone_map_by_kind to the templated
 * copiers, which read through the transaction's indexes and write new files with indexes of their
 * own. clone_source_is_sound and existing_clone_target check source and target before anything is
 * written. Clone_Target_Cleanup deletes whatever the copy created unless keep() is called.
 */
#include "query/clone_database.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <vector>

#include "storage/dispatcher_client.h"
#include "storage/file_blocks.h"
#include "storage/file_blocks_index.h"
#include "storage/index_types.h"
#include "storage/little_endian.h"
#include "storage/random_file.h"
#include "storage/random_file_index.h"
#include "storage/settings.h"
#include "storage/tag_records.h"
#include "storage/timestamp.h"
#include "storage/transaction.h"
#include "storage/types.h"

#include <sys/stat.h>

namespace {

// One line per error: origin, errno number, its message, file name.
void report(const File_Error& e) {
  std::cerr << e.origin << " " << e.error_number << " " << std::strerror(e.error_number) << " "
            << e.filename << '\n';
}

// Writes a target index back; a failure is reported and makes the copy fail.
template <typename Index_File>
bool write_back_reported(Index_File* index) {
  // A null index has nothing to write back and counts as written.
  if (!index)
    return true;
  try {
    index->write_back();
    return true;
  } catch (const File_Error& e) {
    report(e);
    return false;
  }
}

// The file kinds of a copy in their order; `map` marks the kinds whose
// id-to-index map file is copied right after the block file.
enum class Index_Kind { uint32, uint31, tag_local, tag_global, uint64, timestamp };
enum class Map_Kind { none, node_current, element, node_attic };

// One copy step: the file kind, the key type of its block file, and which key/value pair its map
// file uses, if it has one.
struct Clone_Step {
  const File_Properties* kind;
  Index_Kind index;
  Map_Kind map;
};

// Order matters: clone_database copies in this order and stops at the first failure, and
// copied_files and written_files derive their names from the same list. Of the 39 steps, six carry
// a map file: current and history nodes, ways and relations.
std::vector<Clone_Step> clone_steps() {
  const Osm_Base_Settings& base = osm_base_settings();
  const Meta_Settings& meta = meta_settings();
  const Attic_Settings& attic = attic_settings();
  using I = Index_Kind;
  using M = Map_Kind;
  return {
      {base.NODES, I::uint32, M::node_current},
      {base.NODE_TAGS_LOCAL, I::tag_local, M::none},
      {base.NODE_TAGS_GLOBAL, I::tag_global, M::none},
      {base.NODE_KEYS, I::uint32, M::none},
      {base.WAYS, I::uint31, M::element},
      {base.WAY_TAGS_LOCAL, I::tag_local, M::none},
      {base.WAY_TAGS_GLOBAL, I::tag_global, M::none},
      {base.WAY_KEYS, I::uint32, M::none},
      {base.RELATIONS, I::uint31, M::element},
      {base.RELATION_ROLES, I::uint32, M::none},
      {base.RELATION_TAGS_LOCAL, I::tag_local, M::none},
      {base.RELATION_TAGS_GLOBAL, I::tag_global, M::none},
      {base.RELATION_KEYS, I::uint32, M::none},
      {meta.NODES_META, I::uint31, M::none},
      {meta.WAYS_META, I::uint31, M::none},
      {meta.RELATIONS_META, I::uint31, M::none},
      {meta.USER_DATA, I::uint32, M::none},
      {meta.USER_INDICES, I::uint32, M::none},
      {attic.NODES, I::uint31, M::node_attic},
      {attic.NODES_UNDELETED, I::uint31, M::none},
      {attic.NODE_IDX_LIST, I::uint64, M::none},
      {attic.NODE_TAGS_LOCAL, I::tag_local, M::none},
      {attic.NODE_TAGS_GLOBAL, I::tag_global, M::none},
      {attic.NODES_META, I::uint31, M::none},
      {attic.NODE_CHANGELOG, I::timestamp, M::none},
      {attic.WAYS, I::uint31, M::element},
      {attic.WAYS_UNDELETED, I::uint31, M::none},
      {attic.WAY_IDX_LIST, I::uint32, M::none},
      {attic.WAY_TAGS_LOCAL, I::tag_local, M::none},
      {attic.WAY_TAGS_GLOBAL, I::tag_global, M::none},
      {attic.WAYS_META, I::uint31, M::none},
      {attic.WAY_CHANGELOG, I::timestamp, M::none},
      {attic.RELATIONS, I::uint31, M::element},
      {attic.RELATIONS_UNDELETED, I::uint31, M::none},
      {attic.RELATION_IDX_LIST, I::uint32, M::none},
      {attic.RELATION_TAGS_LOCAL, I::tag_local, M::none},
      {attic.RELATION_TAGS_GLOBAL, I::tag_global, M::none},
      {attic.RELATIONS_META, I::uint31, M::none},
      {attic.RELATION_CHANGELOG, I::timestamp, M::none},
  };
}

// Source and destination are the same kind here, so the block-size check in clone_bin_file always
// passes on this path.
bool clone_bin_by_kind(const Clone_Step& step, Transaction& transaction,
                       const std::string& dest_db_dir, const Clone_Settings& settings) {
  const File_Properties& kind = *step.kind;
  switch (step.index) {
    case Index_Kind::uint32:
      return clone_bin_file<Uint32_Index>(kind, kind, transaction, dest_db_dir, settings);
    case Index_Kind::uint31:
      return clone_bin_file<Uint31_Index>(kind, kind, transaction, dest_db_dir, settings);
    case Index_Kind::tag_local:
      return clone_bin_file<Tag_Index_Local>(kind, kind, transaction, dest_db_dir, settings);
    case Index_Kind::tag_global:
      return clone_bin_file<Tag_Index_Global>(kind, kind, transaction, dest_db_dir, settings);
    case Index_Kind::uint64:
      return clone_bin_file<Uint64>(kind, kind, transaction, dest_db_dir, settings);
    case Index_Kind::timestamp:
      return clone_bin_file<Timestamp>(kind, kind, transaction, dest_db_dir, settings);
  }
  // Reached only when step.index holds a value outside the enum.
  return true;
}

bool clone_map_by_kind(const Clone_Step& step, Transaction& transaction,
                       const std::string& dest_db_dir, const Clone_Settings& settings) {
  // Current nodes map a Uint64 id to a Uint32_Index, history nodes a Uint64 to a Uint31_Index, and
  // ways and relations a Uint32_Index to a Uint31_Index.
  switch (step.map) {
    case Map_Kind::none:
      return true;
    case Map_Kind::node_current:
      return clone_map_file<Uint64, Uint32_Index>(*step.kind, transaction, dest_db_dir, settings);
    case Map_Kind::element:
      return clone_map_file<Uint32_Index, Uint31_Index>(*step.kind, transaction, dest_db_dir,
                                                        settings);
    case Map_Kind::node_attic:
      return clone_map_file<Uint64, Uint31_Index>(*step.kind, transaction, dest_db_dir, settings);
  }
  return true;
}

// The files of one step in `dir`: the data file and its index, then the map
// file and its index for the kinds that have one.
std::vector<std::string> step_files(const Clone_Step& step, const std::string& dir) {
  const File_Properties& kind = *step.kind;
  // The names are trunk plus data suffix and that name plus index suffix; map kinds add trunk plus
  // id suffix and its index name.
  const std::string trunk = dir + kind.get_file_name_trunk();
  std::vector<std::string> names = {trunk + kind.get_data_suffix(),
                                    trunk + kind.get_data_suffix() + kind.get_index_suffix()};
  if (step.map != Map_Kind::none) {
    names.push_back(trunk + kind.get_id_suffix());
    names.push_back(trunk + kind.get_id_suffix() + kind.get_index_suffix());
  }
  return names;
}

// The files that a copy reads in its source and writes in its target.
std::vector<std::string> copied_files(const std::string& dir) {
  // replicate_id is checked along with the files of every step.
  std::vector<std::string> names = {dir + "replicate_id"};
  for (const Clone_Step& step : clone_steps()) {
    for (std::string& name : step_files(step, dir))
      names.push_back(std::move(name));
  }
  return names;
}

// Every file that a copy may leave in its target: the copied files, the
// void-block files beside its data and map files, and the staging names
// beside each file that is written as a whole and renamed into place.
std::vector<std::string> written_files(const std::string& dir) {
  std::vector<std::string> names = {dir + "replicate_id"};
  for (const Clone_Step& step : clone_steps()) {
    const File_Properties& kind = *step.kind;
    std::vector<std::string> written = step_files(step, dir);
    const std::size_t copied = written.size();
    // Steps of two, so only the data and map files (positions 0 and 2) get a shadow name, not
    // their indexes. Worked example: a step without a map has 2 names, gains 1 shadow, and yields
    // 3 × 3 = 9 entries with .tmp and .old. A step with a map yields 6 × 3 = 18.
    for (std::size_t i = 0; i < copied; i += 2)
      written.push_back(written[i] + kind.get_shadow_suffix());
    for (const std::string& name : written) {
      names.push_back(name);
      names.push_back(name + ".tmp");
      names.push_back(name + ".old");
    }
  }
  return names;
}

// A copy reads each of its source files to its end: a folder in place of
// one would fail only half-way through the copy, a pipe would wait for a
// writer for ever. Either is refused before anything is read or written; a
// missing file is an empty kind.
bool regular_or_absent(const std::string& name) {
  try {
    // Anything that makes regular_file_present throw is refused; an absent file passes.
    regular_file_present(name);
    return true;
  } catch (const File_Error& e) {
    report(e);
    return false;
  }
}

// Whether anything has the name, a link that leads nowhere included: the
// copy must not write through it, nor take it away after a failure.
bool name_taken(const std::string& name) {
  struct stat status;
  // lstat looks at the link itself, not its target. Any error other than ENOENT, such as a denied
  // permission, also counts as taken, so an unknown name is neither written over nor removed.
  return lstat(name.c_str(), &status) == 0 || errno != ENOENT;
}

}  // namespace

void zero_out_tails(void* block, uint32_t block_size) {
  auto* bytes = static_cast<unsigned char*>(block);
  // The first four bytes, read little-endian, give the used count. Worked example: used 100 in a
  // 4096-byte block clears bytes 100 to 4095. A count at or above block_size clears nothing.
  const uint32_t used = tessel::le::load32(bytes);
  if (used < block_size)
    std::memset(bytes + used, 0, block_size - used);
}

template <typename Index>
bool clone_bin_file(const File_Properties& src_file_prop, const File_Properties& dest_file_prop,
                    Transaction& transaction, const std::string& dest_db_dir,
                    const Clone_Settings& clone_settings) {
  // Compares uncompressed block bytes, block size times compression factor, because that is the
  // size of the buffer each block is read into and written from.
  const uint64_t block_bytes =
      uint64_t(src_file_prop.get_block_size()) * src_file_prop.get_compression_factor();
  if (block_bytes !=
      uint64_t(dest_file_prop.get_block_size()) * dest_file_prop.get_compression_factor()) {
    std::cerr << "Block sizes of source and destination format are incompatible.\n";
    return false;
  }

  using Blocks = File_Blocks<Index, typename std::set<Index>::const_iterator>;
  bool copied = true;
  std::unique_ptr<File_Blocks_Index<Index>> dest_index;
  try {
    File_Blocks_Index_Base* src_index = transaction.data_index(&src_file_prop);
    Blocks src_file(src_index);
    dest_index = std::make_unique<File_Blocks_Index<Index>>(
        dest_file_prop, true, false, dest_db_dir, "", clone_settings.compression_method);
    Blocks dest_file(dest_index.get());

    // The whole block is zeroed behind its used bytes, not only its first
    // page: compressed blocks span several pages.
    std::vector<unsigned char> buffer(block_bytes);
    // An empty key set gives a walk over no indexes. Setting current_block to list_end points each
    // insertion at the end of the block list, so blocks keep the source's flat-walk order.
    const std::set<Index> none;
    for (auto it = src_file.flat_walk_begin(); it != src_file.flat_walk_end(); ++it) {
      src_file.read_block(it, buffer.data());
      zero_out_tails(buffer.data(), static_cast<uint32_t>(block_bytes));
      typename Blocks::Discrete_Iterator end = dest_file.discrete_walk_begin(none.begin(), none.end());
      end.current_block = end.list_end;
      // Each block keeps the source's max_group_size.
      dest_file.insert_block(end, buffer.data(), it->max_group_size);
    }
  } catch (const File_Error& e) {
    report(e);
    copied = false;
  }
  // A failed file is not written back: the whole copy is taken away.
  return copied && write_back_reported(dest_index.get());
}

template <typename Key, typename Value>
bool clone_map_file(const File_Properties& file_prop, Transaction& transaction,
                    const std::string& dest_db_dir, Clone_Settings clone_settings) {
  bool copied = true;
  std::unique_ptr<Random_File_Index> dest_index;
  try {
    Random_File_Index* src_index = transaction.random_index(&file_prop);
    Random_File<Key, Value> src_file(src_index);
    dest_index = std::make_unique<Random_File_Index>(file_prop, true, false, dest_db_dir, "",
                                                     clone_settings.map_compression_method);
    {
      Random_File<Key, Value> dest_file(dest_index.get());
      // Worked example: a page size of 4096 with compression factor 1 gives 1024 ids per block, so
      // block 2 covers ids 2048 to 3071. A zero result stops the loop before its first block.
      const uint64_t ids_per_block =
          uint64_t(src_index->page_size) * src_index->compression_factor / 4;
      for (uint64_t block = 0; ids_per_block > 0 && block < src_index->blocks.size(); ++block) {
        // Source blocks that were never allocated hold no ids and are skipped.
        if (src_index->blocks[block].pos == Random_File_Index::npos)
          continue;
        for (uint64_t id = block * ids_per_block; id < (block + 1) * ids_per_block; ++id) {
          const Value value = src_file.get(Key(id));
          // A zero value is not written, so the target holds only the ids that have an entry.
          if (value.value != 0)
            dest_file.put(Key(id), value);
        }
      }
      // The inner scope destroys dest_file before its index is written back below.
      dest_file.flush();
    }
  } catch (const File_Error& e) {
    report(e);
    copied = false;
  }
  return copied && write_back_reported(dest_index.get());
}

bool clone_source_is_sound(Transaction& transaction) {
  bool sound = true;
  // &= does not short-circuit, so every bad file is reported, not just the first.
  for (const std::string& name : copied_files(transaction.get_db_dir()))
    sound &= regular_or_absent(name);
  // Reading the indexes would open the files refused above.
  if (!sound)
    return false;
  for (const Clone_Step& step : clone_steps()) {
    const File_Properties& kind = *step.kind;
    try {
      // Reading the entries here surfaces an unreadable index before the copy begins, instead of
      // part-way through it.
      File_Blocks_Index_Base* index = transaction.data_index(&kind);
      index->read_entries();
      // Without its index the data cannot be walked; a copy without it would
      // silently lack this kind's elements.
      if (index->data_without_index()) {
        std::cerr << "The data file " << transaction.get_db_dir() << kind.get_file_name_trunk()
                  << kind.get_data_suffix()
                  << " is not empty, but its index file is missing or empty.\n";
        sound = false;
      }
      // Opening the map index checks it too; any File_Error it raises is caught below.
      if (step.map != Map_Kind::none)
        transaction.random_index(&kind);
    } catch (const File_Error& e) {
      report(e);
      sound = false;
    }
  }
  return sound;
}

bool clone_database(Transaction& transaction, const std::string& dest_db_dir,
                    const Clone_Settings& clone_settings) {
  // The first failure ends the copy: what it wrote is taken away anyway
  // (Clone_Target_Cleanup), and one error line says what went wrong.
  for (const Clone_Step& step : clone_steps()) {
    // The block file is copied before the map file, and || skips the map once the block copy has
    // failed.
    if (!clone_bin_by_kind(step, transaction, dest_db_dir, clone_settings) ||
        !clone_map_by_kind(step, transaction, dest_db_dir, clone_settings))
      return false;
  }
  return true;
}

std::string existing_clone_target(const std::string& dest_db_dir) {
  // The first hit in written_files order is returned, so the message names one file.
  for (const std::string& name : written_files(dest_db_dir)) {
    if (name_taken(name))
      return name;
  }
  // The empty text means the target holds none of the names.
  return "";
}

Clone_Target_Cleanup::Clone_Target_Cleanup(const std::string& dest_db_dir) {
  // A snapshot taken at construction: only names absent now are removed later. It must therefore
  // exist before the copy writes anything, or the copy's own files would count as already there.
  for (std::string& name : written_files(dest_db_dir)) {
    if (!name_taken(name))
      made_by_copy_.push_back(std::move(name));
  }
}

Clone_Target_Cleanup::~Clone_Target_Cleanup() {
  if (kept_)
    return;
  for (const std::string& name : made_by_copy_) {
    // ENOENT is ignored, since most listed names, such as staging names and unused shadows, are
    // never created.
    if (std::remove(name.c_str()) != 0 && errno != ENOENT)
      std::cerr << "The copy's file " << name << " could not be removed: " << std::strerror(errno)
                << '\n';
  }
}

// Explicit instantiations for the six index types and three map pairs that the dispatch functions
// use, because the templates are defined only in this file.
template bool clone_bin_file<Uint32_Index>(const File_Properties&, const File_Properties&,
                                           Transaction&, const std::string&,
                                           const Clone_Settings&);
template bool clone_bin_file<Uint31_Index>(const File_Properties&, const File_Properties&,
                                           Transaction&, const std::string&,
                                           const Clone_Settings&);
template bool clone_bin_file<Tag_Index_Local>(const File_Properties&, const File_Properties&,
                                              Transaction&, const std::string&,
                                              const Clone_Settings&);
template bool clone_bin_file<Tag_Index_Global>(const File_Properties&, const File_Properties&,
                                               Transaction&, const std::string&,
                                               const Clone_Settings&);
template bool clone_bin_file<Uint64>(const File_Properties&, const File_Properties&, Transaction&,
                                     const std::string&, const Clone_Settings&);
template bool clone_bin_file<Timestamp>(const File_Properties&, const File_Properties&,
                                        Transaction&, const std::string&, const Clone_Settings&);
template bool clone_map_file<Uint64, Uint32_Index>(const File_Properties&, Transaction&,
                                                   const std::string&, Clone_Settings);
template bool clone_map_file<Uint32_Index, Uint31_Index>(const File_Properties&, Transaction&,
                                                         const std::string&, Clone_Settings);
template bool clone_map_file<Uint64, Uint31_Index>(const File_Properties&, Transaction&,
                                                   const std::string&, Clone_Settings);
