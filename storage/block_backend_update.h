/*
 * Applies a batch of record deletions and insertions to a block data file, one walk position at a
 * time. update gathers every touched index, walks the file's blocks over them and hands each
 * position to create_from_scratch (no block yet), update_group (a block of whole groups) or
 * update_segments (a segment run of one index). The first two measure each group they will write,
 * let calc_split_positions choose where new blocks begin, and fill a block_size buffer. All three
 * write through write_block, replace_block or remove_block, which also advance the shared walk. A
 * stored record counts as deleted when its bytes, decoded into an Object, are found in the batch's
 * set.
 */
#ifndef TESSEL_STORAGE_BLOCK_BACKEND_UPDATE_H
#define TESSEL_STORAGE_BLOCK_BACKEND_UPDATE_H

// The grouped update of Block_Backend; included by block_backend.h only.
//
// Group sizes: 4 (group end) + the index's size + its records' sizes, 0 for
// an index left without records (no group is written for it). A group below
// block_size - 4 bytes is written whole; a larger one is spread over a
// segment run, blocks that each hold one part of it under the same index.

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "storage/block_layout.h"

// What update_group knows of one index of the block being rewritten.
template <typename Index, typename Object>
struct Index_Collection {
  using Batch = std::map<Index, std::set<Object>>;

  // Group header in the source buffer, and the end of its kept records;
  // null when the block holds no group of the index.
  unsigned char* stored_begin = nullptr;
  // After update_group's size pass this points just past the kept records, which by then have been
  // moved up against the index.
  unsigned char* stored_end = nullptr;
  // Iterators into to_delete and to_insert; end() of their own batch when that batch has no entry
  // for the index.
  typename Batch::const_iterator delete_it;
  typename Batch::const_iterator insert_it;
};

namespace block_update_detail {

// Group sizes are summed in 64 bits; this narrows them to the 32-bit sizes that
// calc_split_positions takes.
inline uint32_t saturated(uint64_t size) { return tessel::le::saturated_size(size); }

template <typename Object>
uint64_t objects_size(const std::set<Object>& objects) {
  uint64_t size = 0;
  for (const Object& object : objects)
    size += object.size_of();
  return size;
}

// The writers trust the split rule for the room of whole groups; this keeps
// a mistake there from writing past the buffer.
inline void check_room(uint64_t end, uint32_t block_size) {
  // Filling exactly to block_size is allowed; one byte more throws.
  if (end > block_size)
    throw std::logic_error("Block_Backend: block overfilled");
}

}  // namespace block_update_detail

template <typename Index, typename Object, typename Iterator>
template <typename Update_Logger>
void Block_Backend<Index, Object, Iterator>::update(const Batch& to_delete,
                                                    const Batch& to_insert,
                                                    Update_Logger& update_logger) {
  // update_indexes is a member, rebuilt on each call, and an index found in both batches appears
  // once. The walk and update_group's in_position test read it, so it must not change until the
  // walk ends.
  update_indexes.clear();
  for (const auto& entry : to_delete)
    update_indexes.insert(entry.first);
  for (const auto& entry : to_insert)
    update_indexes.insert(entry.first);

  using Walk = typename File_Blocks_Type::Discrete_Iterator;
  // Each handler moves file_it past the position it handled, so the loop has no step of its own.
  Walk file_it = file_blocks.discrete_walk_begin(update_indexes.begin(), update_indexes.end());
  while (!(file_it == file_blocks.discrete_walk_end())) {
    switch (file_it.block_type()) {
      // No block exists yet for these indexes, so only insertions matter.
      case Walk::EMPTY:
        create_from_scratch(file_it, to_insert);
        break;
      case Walk::GROUP:
        update_group(file_it, to_delete, to_insert, update_logger);
        break;
      // Every other block type is handled as a segment run.
      default:
        update_segments(file_it, to_delete, to_insert, update_logger);
        break;
    }
  }
}

template <typename Index, typename Object, typename Iterator>
template <typename Walk>
void Block_Backend<Index, Object, Iterator>::write_block(Walk& file_it, unsigned char* buffer,
                                                         uint32_t max_group_size) {
  // file_it takes the walk that insert_block returns and is then stepped once; callers rely on
  // this to go on with the next block.
  file_it = file_blocks.insert_block(file_it, buffer, max_group_size);
  ++file_it;
}

template <typename Index, typename Object, typename Iterator>
template <typename Walk>
void Block_Backend<Index, Object, Iterator>::replace_block(Walk& file_it, unsigned char* buffer,
                                                           uint32_t max_group_size) {
  file_it = file_blocks.replace_block(file_it, buffer, max_group_size);
  ++file_it;
}

template <typename Index, typename Object, typename Iterator>
template <typename Walk>
void Block_Backend<Index, Object, Iterator>::remove_block(Walk& file_it) {
  // Already stands on the next position.
  file_it = file_blocks.replace_block(file_it, nullptr, 0);
}

// Closes the segment block being filled, if it holds records, and starts the
// next one for a record of `object_size` bytes.
template <typename Index, typename Object, typename Iterator>
template <typename Walk>
void Block_Backend<Index, Object, Iterator>::make_room(Walk& file_it, unsigned char* buffer,
                                                       uint32_t& pos, uint32_t index_size,
                                                       uint32_t object_size) {
  // Only a block holding a record behind its header at 8 + index_size is flushed. A segment block
  // holds one group, so used bytes and group end are the same offset, and the group size passed on
  // is pos - 4.
  if (pos > 8 + index_size) {
    tessel::le::store32(buffer, pos);
    tessel::le::store32(buffer + 4, pos);
    write_block(file_it, buffer, pos - 4);
  }
  // After the flush the record must fit behind the header of an empty block; with block_size 512
  // and an index of 4 bytes, a record may be at most 500 bytes.
  if (8 + uint64_t(index_size) + object_size > block_size)
    throw File_Error(0, data_file_name, origin::backend_item_too_large);
  // The index bytes at offset 8 stay in the buffer and serve the next block of the run.
  pos = 8 + index_size;
}

// Writes `records` (none when null) from q on into the group that starts at
// pos, and leaves q at the group's end. A group of `group_size` bytes below
// block_size - 4 is closed in place; a larger one becomes a segment run.
template <typename Index, typename Object, typename Iterator>
template <typename Walk>
void Block_Backend<Index, Object, Iterator>::write_group_records(
    Walk& file_it, unsigned char* buffer, uint32_t pos, uint32_t& q, uint32_t group_size,
    uint32_t index_size, const std::set<Object>* records, uint32_t& max_group_size) {
  // Example: block_size 512 takes a group of up to 507 bytes whole; a 600-byte group goes to the
  // segment path.
  if (group_size < block_size - 4) {
    block_update_detail::check_room(uint64_t(pos) + group_size, block_size);
    if (records) {
      for (const Object& object : *records) {
        object.to_data(buffer + q);
        q += object.size_of();
      }
    }
    // A group's first 4 bytes hold its end offset within the block.
    tessel::le::store32(buffer + pos, q);
    return;
  }
  // Later blocks of the run reuse the index bytes at offset 8.
  if (pos != 4)
    throw std::logic_error("Block_Backend: segment run not at a block start");
  if (records) {
    for (const Object& object : *records) {
      const uint32_t object_size = object.size_of();
      // A record that would run past block_size closes the current block through make_room, which
      // leaves q at 8 + index_size.
      if (uint64_t(q) + object_size > block_size)
        make_room(file_it, buffer, q, index_size, object_size);
      object.to_data(buffer + q);
      q += object_size;
    }
  }
  // The last block of the run is written by the caller; max_group_size now describes that block
  // alone and replaces the larger whole-group size set before the call.
  max_group_size = q - 4;
  tessel::le::store32(buffer + 4, q);
}

// An index too long for a block, with room for one record behind it, can
// only come with a group that takes the segment path, and cannot be stored.
template <typename Index, typename Object, typename Iterator>
void Block_Backend<Index, Object, Iterator>::check_index_room(uint32_t pos,
                                                              uint32_t index_size) const {
  // Example: block_size 512, pos 4 and an index of 504 bytes give 516, which throws.
  if (uint64_t(pos) + 8 + index_size > block_size)
    throw File_Error(0, data_file_name, origin::backend_item_too_large);
}

template <typename Index, typename Object, typename Iterator>
template <typename Walk>
void Block_Backend<Index, Object, Iterator>::create_from_scratch(Walk& file_it,
                                                                 const Batch& to_insert) {
  Void_Pointer<unsigned char> buffer = block_layout::make_buffer(block_size);
  unsigned char* const dest = buffer.ptr;

  std::vector<uint32_t> sizes;
  std::vector<const std::set<Object>*> objects;
  // index_lower up to index_upper are the requested indexes of this empty position. An index with
  // nothing to insert keeps a zero entry, so that sizes, objects and the split positions count
  // groups alike.
  for (auto it = file_it.index_lower; it != file_it.index_upper; ++it) {
    auto found = to_insert.find(*it);
    if (found == to_insert.end() || found->second.empty()) {
      sizes.push_back(0);
      objects.push_back(nullptr);
      continue;
    }
    sizes.push_back(block_update_detail::saturated(
        4 + uint64_t(it->size_of()) + block_update_detail::objects_size(found->second)));
    objects.push_back(&found->second);
  }
  // split lists the group numbers at which a new block starts; the loop below takes them in turn.
  const std::vector<size_t> split = calc_split_positions(sizes, block_size);

  uint32_t pos = 4;
  uint32_t max = 0;
  auto next_split = split.begin();
  size_t group = 0;
  for (auto it = file_it.index_lower; it != file_it.index_upper; ++it, ++group) {
    // At a split, the block filled so far is written if it holds any group, together with the
    // largest group size it received.
    if (next_split != split.end() && *next_split == group) {
      if (pos > 4) {
        tessel::le::store32(dest, pos);
        write_block(file_it, dest, max);
      }
      max = 0;
      pos = 4;
      ++next_split;
    }
    max = std::max(max, sizes[group]);
    if (sizes[group] == 0)
      continue;
    const uint32_t index_size = it->size_of();
    check_index_room(pos, index_size);
    it->to_data(dest + pos + 4);
    uint32_t q = pos + 4 + index_size;
    // write_group_records may itself write full segment blocks; it leaves q at the end of what
    // stays in dest.
    write_group_records(file_it, dest, pos, q, sizes[group], index_size, objects[group], max);
    pos = q;
  }
  if (pos > 4) {
    tessel::le::store32(dest, pos);
    write_block(file_it, dest, max);
  }
  // This last step moves the walk on to the next position for update's loop, and it also runs when
  // no block was written.
  ++file_it;
}

template <typename Index, typename Object, typename Iterator>
template <typename Walk, typename Update_Logger>
void Block_Backend<Index, Object, Iterator>::update_group(Walk& file_it, const Batch& to_delete,
                                                          const Batch& to_insert,
                                                          Update_Logger&) {
  using block_update_detail::check_room;
  Void_Pointer<unsigned char> source_buffer = block_layout::make_buffer(block_size);
  Void_Pointer<unsigned char> dest_buffer = block_layout::make_buffer(block_size);
  unsigned char* const source = source_buffer.ptr;
  unsigned char* const dest = dest_buffer.ptr;
  // Writing into a second buffer lets groups grow with insertions without overwriting stored
  // groups that are not yet copied.
  file_blocks.read_block(file_it, source);
  const uint32_t page = file_it.current_block->pos;
  const uint32_t used = block_layout::used_bytes(source);
  if (used > block_size)
    block_layout::damaged(page, data_file_name);

  std::map<Index, Index_Collection<Index, Object>> collections;
  // Each stored group is checked and keyed by its decoded index. collections is a std::map, so
  // groups are written back in index order, whatever their order in the block.
  for (uint32_t pos = 4; pos < used;) {
    block_layout::first_object<Index>(source, pos, used, page, data_file_name);
    const uint32_t end = block_layout::group_end(source, pos);
    Index_Collection<Index, Object> collection;
    collection.stored_begin = source + pos;
    collection.stored_end = source + end;
    collection.delete_it = to_delete.end();
    collection.insert_it = to_insert.end();
    collections.emplace(Index(static_cast<const void*>(source + pos + 4)), collection);
    pos = end;
  }

  // An index belongs to this position when it lies below index_upper, the first requested index
  // past it, or when index_upper is the end of update_indexes.
  auto in_position = [&file_it, this](const Index& index) {
    return file_it.index_upper == update_indexes.end() || index < *file_it.index_upper;
  };
  // member points to delete_it or insert_it, so one loop fills either. Batch entries from
  // index_lower on that belong here get a collection, created without stored bytes when the block
  // has no group for them.
  auto attach = [&](const Batch& batch, auto member) {
    for (auto it = batch.lower_bound(*file_it.index_lower);
         it != batch.end() && in_position(it->first); ++it) {
      auto found = collections.find(it->first);
      if (found == collections.end()) {
        Index_Collection<Index, Object> collection;
        collection.delete_it = to_delete.end();
        collection.insert_it = to_insert.end();
        found = collections.emplace(it->first, collection).first;
      }
      found->second.*member = it;
    }
  };
  attach(to_delete, &Index_Collection<Index, Object>::delete_it);
  attach(to_insert, &Index_Collection<Index, Object>::insert_it);

  // Sizes; the kept records of each group are moved together in the source
  // so that the write below copies them in one piece.
  std::vector<uint32_t> sizes;
  sizes.reserve(collections.size());
  for (auto& entry : collections) {
    Index_Collection<Index, Object>& collection = entry.second;
    const uint32_t index_size = entry.first.size_of();
    uint64_t size = 0;
    if (collection.stored_begin) {
      const uint32_t group_start = static_cast<uint32_t>(collection.stored_begin - source);
      const uint32_t group_end = static_cast<uint32_t>(collection.stored_end - source);
      uint32_t pos = block_layout::first_object<Index>(source, group_start, used, page,
                                                       data_file_name);
      // Kept records are compacted toward the index within the group's own bytes in source, which
      // never reach a later group.
      unsigned char* kept_end = source + pos;
      const std::set<Object>* deleted =
          collection.delete_it == to_delete.end() ? nullptr : &collection.delete_it->second;
      while (pos < group_end) {
        const uint32_t next =
            block_layout::object_end<Object>(source, pos, group_end, page, data_file_name);
        // An empty delete set keeps every record.
        if (!deleted || deleted->empty() ||
            deleted->find(Object(static_cast<const void*>(source + pos))) == deleted->end()) {
          std::memmove(kept_end, source + pos, next - pos);
          kept_end += next - pos;
        }
        pos = next;
      }
      collection.stored_end = kept_end;
      // Example: an index of 4 bytes with stored records of 10, 12 and 8 bytes, the 12-byte one
      // deleted and one 6-byte record inserted, gives kept 18 and size 4 + 4 + 18 = 26, then 32.
      const uint64_t kept = kept_end - (source + group_start + 4 + index_size);
      if (kept > 0)
        size = 4 + index_size + kept;
    }
    if (collection.insert_it != to_insert.end() && !collection.insert_it->second.empty()) {
      // A group with no kept records but with insertions starts from its header and index; with
      // neither it keeps size 0 and is not written.
      if (size == 0)
        size = 4 + index_size;
      size += block_update_detail::objects_size(collection.insert_it->second);
    }
    sizes.push_back(block_update_detail::saturated(size));
  }
  const std::vector<size_t> split = calc_split_positions(sizes, block_size);

  uint32_t pos = 4;
  uint32_t max = 0;
  auto next_split = split.begin();
  size_t group = 0;
  for (auto& entry : collections) {
    const Index_Collection<Index, Object>& collection = entry.second;
    // Blocks filled before a split are inserted as new blocks; only the last one replaces the
    // block that was read.
    if (next_split != split.end() && *next_split == group) {
      if (pos > 4) {
        tessel::le::store32(dest, pos);
        write_block(file_it, dest, max);
      }
      max = 0;
      pos = 4;
      ++next_split;
    }
    const uint32_t size = sizes[group++];
    max = std::max(max, size);
    if (size == 0)
      continue;
    const uint32_t index_size = entry.first.size_of();
    check_index_room(pos, index_size);
    entry.first.to_data(dest + pos + 4);
    uint32_t q = pos + 4 + index_size;
    if (collection.stored_begin) {
      // After compaction the kept records sit right behind the index in source and are copied in
      // one piece.
      const unsigned char* kept_begin = collection.stored_begin + 4 + index_size;
      const uint32_t kept = static_cast<uint32_t>(collection.stored_end - kept_begin);
      check_room(uint64_t(q) + kept, block_size);
      std::memcpy(dest + q, kept_begin, kept);
      q += kept;
    }
    const std::set<Object>* inserted =
        collection.insert_it == to_insert.end() ? nullptr : &collection.insert_it->second;
    // Insertions follow the kept records, so a group's new records come after its old ones.
    write_group_records(file_it, dest, pos, q, size, index_size, inserted, max);
    pos = q;
  }
  // When every group emptied, the block is removed instead of replaced.
  if (pos > 4) {
    tessel::le::store32(dest, pos);
    replace_block(file_it, dest, max);
  } else {
    remove_block(file_it);
  }
}

template <typename Index, typename Object, typename Iterator>
template <typename Walk, typename Update_Logger>
void Block_Backend<Index, Object, Iterator>::update_segments(Walk& file_it,
                                                             const Batch& to_delete,
                                                             const Batch& to_insert,
                                                             Update_Logger&) {
  Void_Pointer<unsigned char> source_buffer = block_layout::make_buffer(block_size);
  Void_Pointer<unsigned char> dest_buffer = block_layout::make_buffer(block_size);
  unsigned char* const source = source_buffer.ptr;
  unsigned char* const dest = dest_buffer.ptr;

  // A segment run holds one index, the first of this walk position.
  const Index index = *file_it.index_lower;
  const uint32_t index_size = index.size_of();
  const uint32_t header = 8 + index_size;
  auto found_delete = to_delete.find(index);
  // deleted is null when there is nothing to delete, which lets copy_kept skip the lookup.
  const std::set<Object>* deleted =
      found_delete == to_delete.end() || found_delete->second.empty() ? nullptr
                                                                      : &found_delete->second;
  // The insert iterators are set only when the batch has the index; each use below checks
  // found_insert first.
  typename std::set<Object>::const_iterator insert_it;
  typename std::set<Object>::const_iterator insert_end;
  auto found_insert = to_insert.find(index);
  if (found_insert != to_insert.end()) {
    insert_it = found_insert->second.begin();
    insert_end = found_insert->second.end();
  }

  // Copies the block's header and its records not deleted into dest; the
  // block must hold a single group. Returns the end of the copied records.
  auto copy_kept = [&](const char* several_origin, bool& any_deleted) {
    // Reads the walk's current block into source. The header (used bytes, group end and index) is
    // copied as it is and corrected by close_block.
    file_blocks.read_block(file_it, source);
    const uint32_t page = file_it.current_block->pos;
    const uint32_t used = block_layout::used_bytes(source);
    // A segment block holds exactly one group, starting at offset 4, so used bytes must equal that
    // group's end. several_origin tells the two callers apart in the error.
    if (used != block_layout::group_end(source, 4))
      throw File_Error(0, data_file_name, several_origin);
    if (used > block_size || used < header)
      block_layout::damaged(page, data_file_name);
    std::memcpy(dest, source, header);
    uint32_t pos = header;
    any_deleted = false;
    for (uint32_t read = header; read < used;) {
      const uint32_t next = block_layout::object_end<Object>(source, read, used, page,
                                                             data_file_name);
      if (deleted && deleted->find(Object(static_cast<const void*>(source + read))) !=
                         deleted->end()) {
        any_deleted = true;
      } else {
        std::memmove(dest + pos, source + read, next - read);
        pos += next - read;
      }
      read = next;
    }
    return pos;
  };
  // A block whose records were all deleted and not refilled is removed; otherwise used bytes and
  // group end both become pos.
  auto close_block = [&](uint32_t pos) {
    if (pos > header) {
      tessel::le::store32(dest, pos);
      tessel::le::store32(dest + 4, pos);
      replace_block(file_it, dest, pos - 4);
    } else {
      remove_block(file_it);
    }
  };

  // Segment blocks without a deletion are left as stored, and the walk just steps past them.
  while (file_it.block_type() == Walk::SEGMENT) {
    bool any_deleted = false;
    uint32_t pos = copy_kept(origin::backend_several_1, any_deleted);
    if (!any_deleted) {
      ++file_it;
      continue;
    }
    // Room freed here is refilled from the records to insert.
    while (found_insert != to_insert.end() && insert_it != insert_end &&
           uint64_t(pos) + insert_it->size_of() < block_size) {
      // The refill stops at the first record that would bring pos to block_size or beyond; the
      // insertions left go to the run's last block.
      insert_it->to_data(dest + pos);
      pos += insert_it->size_of();
      ++insert_it;
    }
    close_block(pos);
  }

  bool any_deleted = false;
  // The first block that is not SEGMENT closes the run. It is rewritten even without deletions and
  // takes every insertion left.
  uint32_t pos = copy_kept(origin::backend_several_2, any_deleted);
  if (found_insert != to_insert.end()) {
    for (; insert_it != insert_end; ++insert_it) {
      const uint32_t object_size = insert_it->size_of();
      // This test also keeps index_size bytes free. With block_size 512, pos 490 and an index of 4
      // bytes, a 20-byte record gives 514, so make_room first inserts the current block and starts
      // a new one.
      if (uint64_t(pos) + object_size + index_size >= block_size)
        make_room(file_it, dest, pos, index_size, object_size);
      insert_it->to_data(dest + pos);
      pos += object_size;
    }
  }
  close_block(pos);
}

#endif
