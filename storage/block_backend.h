#ifndef TESSEL_STORAGE_BLOCK_BACKEND_H
#define TESSEL_STORAGE_BLOCK_BACKEND_H

// Typed access to the records of one block data file: readers in index
// order, by a list of indexes and by index ranges, and the grouped update
// that writes batches of deletions and insertions.
//
// Index is the file kind's key type and Object its record type. Iterator is
// the const iterator of the caller's request container (an ordered set or a
// sorted vector of Index) for discrete reading; the update needs it to be
// the one of std::set<Index>.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "storage/block_backend_index.h"
#include "storage/block_backend_iterators.h"
#include "storage/block_split.h"
#include "storage/file_blocks.h"
#include "storage/file_blocks_index.h"

// The update reports nothing to it.
template <typename Index, typename Object>
struct Empty_Update_Logger {};

template <typename Index, typename Object,
          typename Iterator = typename std::set<Index>::const_iterator>
class Block_Backend {
 public:
  using File_Blocks_Type = File_Blocks<Index, Iterator, Default_Range_Iterator<Index>>;
  using Flat_Iterator = Block_Backend_Flat_Iterator<Index, Object, Iterator>;
  using Discrete_Iterator = Block_Backend_Discrete_Iterator<Index, Object, Iterator>;
  using Range_Iterator = Block_Backend_Range_Iterator<Index, Object, Iterator>;
  using Batch = std::map<Index, std::set<Object>>;

  // The index must be a data index of Index (File_Blocks checks this), or
  // for a backend of Uint32_Index a read-only one of Uint31_Index.
  explicit Block_Backend(File_Blocks_Index_Base* index)
      : own_index(block_backend_index::reading_view<Index>(index)),
        file_blocks(own_index ? own_index.get() : index),
        block_size(static_cast<uint32_t>(file_blocks.block_bytes())),
        data_file_name(file_blocks.get_data_file_name()),
        flat_end(file_blocks, block_size, true),
        discrete_end(file_blocks, block_size),
        range_end(file_blocks, block_size) {}
  Block_Backend(const Block_Backend&) = delete;
  Block_Backend& operator=(const Block_Backend&) = delete;

  Flat_Iterator begin_flat() { return Flat_Iterator(file_blocks, block_size, false); }
  const Flat_Iterator& end_flat() const { return flat_end; }

  // A template so that backends over ranges, which never read discretely,
  // need not compile it.
  template <typename Request = Iterator>
  Discrete_Iterator begin_discrete(Request first, Request last) {
    return Discrete_Iterator(file_blocks, first, last, block_size);
  }
  const Discrete_Iterator& end_discrete() const { return discrete_end; }

  Range_Iterator begin_range(Default_Range_Iterator<Index> first,
                             Default_Range_Iterator<Index> last) {
    return Range_Iterator(file_blocks, first, last, block_size);
  }
  Range_Iterator begin_range(Default_Range_Iterator<Index> first,
                             Default_Range_Iterator<Index> last, const Index& resume_index) {
    return Range_Iterator(file_blocks, first, last, block_size, resume_index);
  }
  const Range_Iterator& end_range() const { return range_end; }

  // Applies both batches in one walk over the file. Whatever was written
  // before an error stays written in the data index held in memory; the
  // caller's transaction decides whether that index is kept.
  template <typename Update_Logger>
  void update(const Batch& to_delete, const Batch& to_insert, Update_Logger& update_logger);

  template <typename Index_Iterator = Iterator>
  void calc_split_idxs(std::vector<Index>& split, const std::vector<uint32_t>& sizes,
                       Index_Iterator first, const Index_Iterator& last) const {
    ::calc_split_idxs(split, sizes, first, last, block_size);
  }

  uint32_t get_block_size() const { return block_size; }

 private:
  // The writers take the walk of the file's discrete block walk over
  // update_indexes; as templates they exist only where update is used.
  template <typename Walk>
  void create_from_scratch(Walk& file_it, const Batch& to_insert);
  template <typename Walk, typename Update_Logger>
  void update_group(Walk& file_it, const Batch& to_delete, const Batch& to_insert,
                    Update_Logger& update_logger);
  template <typename Walk, typename Update_Logger>
  void update_segments(Walk& file_it, const Batch& to_delete, const Batch& to_insert,
                       Update_Logger& update_logger);

  // Writers' steps over the walk position (see block_backend_update.h).
  template <typename Walk>
  void write_block(Walk& file_it, unsigned char* buffer, uint32_t max_group_size);
  template <typename Walk>
  void replace_block(Walk& file_it, unsigned char* buffer, uint32_t max_group_size);
  template <typename Walk>
  void remove_block(Walk& file_it);
  void check_index_room(uint32_t pos, uint32_t index_size) const;
  template <typename Walk>
  void make_room(Walk& file_it, unsigned char* buffer, uint32_t& pos, uint32_t index_size,
                 uint32_t object_size);
  template <typename Walk>
  void write_group_records(Walk& file_it, unsigned char* buffer, uint32_t pos, uint32_t& q,
                           uint32_t group_size, uint32_t index_size,
                           const std::set<Object>* records, uint32_t& max_group_size);

  std::unique_ptr<File_Blocks_Index_Base> own_index;
  File_Blocks_Type file_blocks;
  uint32_t block_size;
  std::set<Index> update_indexes;
  std::string data_file_name;
  Flat_Iterator flat_end;
  Discrete_Iterator discrete_end;
  Range_Iterator range_end;
};

#include "storage/block_backend_update.h"

#endif
