#ifndef TESSEL_STORAGE_FILE_BLOCKS_H
#define TESSEL_STORAGE_FILE_BLOCKS_H

// The block data file of one file kind: reads and writes whole blocks,
// allocates their pages and walks the data index's entries flat, by a
// sorted list of requested indexes, or by a set of index ranges.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <list>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/block_cache.h"
#include "storage/compression_methods.h"
#include "storage/file_blocks_index.h"
#include "storage/kill_points.h"
#include "storage/little_endian.h"
#include "storage/lz4_wrapper.h"
#include "storage/types.h"
#include "storage/zlib_wrapper.h"

template <typename Index>
using Default_Range_Iterator = typename std::set<std::pair<Index, Index>>::const_iterator;

template <typename Index>
struct File_Blocks_Basic_Iterator {
  using Entry = File_Block_Index_Entry<Index>;
  using Position = typename std::list<Entry>::iterator;

  enum { EMPTY = 1, GROUP = 2, SEGMENT = 3, LAST_SEGMENT = 4 };

  File_Blocks_Basic_Iterator(Position first, Position current, Position end)
      : first_block(first), current_block(current), list_end(end) {}

  int block_type() const {
    if (current_block == list_end || empty_position)
      return EMPTY;
    Position next = std::next(current_block);
    if (next != list_end && next->index == current_block->index)
      return SEGMENT;
    if (current_block != first_block && std::prev(current_block)->index == current_block->index)
      return LAST_SEGMENT;
    return GROUP;
  }

  const Entry& entry() const { return *current_block; }
  const Entry* operator->() const { return &*current_block; }

  File_Blocks_Basic_Iterator& operator++() {
    ++current_block;
    return *this;
  }
  bool operator==(const File_Blocks_Basic_Iterator& rhs) const {
    return current_block == rhs.current_block && empty_position == rhs.empty_position;
  }
  bool operator!=(const File_Blocks_Basic_Iterator& rhs) const { return !(*this == rhs); }

  Position first_block;
  Position current_block;
  Position list_end;
  bool empty_position = false;
};

// Stands at the blocks that may hold a run of requested indexes
// [index_lower, index_upper), or at an empty position for requested indexes
// that no block can hold; current_block then names the entry before which
// blocks for them belong.
template <typename Index, typename Iterator>
struct File_Blocks_Discrete_Iterator : File_Blocks_Basic_Iterator<Index> {
  using Base = File_Blocks_Basic_Iterator<Index>;
  using typename Base::Position;
  using Base::block_type;
  using Base::current_block;
  using Base::empty_position;
  using Base::first_block;
  using Base::list_end;

  File_Blocks_Discrete_Iterator(Position first, Position end, Iterator index_begin,
                                Iterator index_end_)
      : Base(first, first, end),
        index_lower(index_begin),
        index_upper(index_begin),
        index_end(index_end_) {
    find_next_block();
  }
  // The end position.
  File_Blocks_Discrete_Iterator(Position end, Iterator none)
      : Base(end, end, end), index_lower(none), index_upper(none), index_end(none) {}

  File_Blocks_Discrete_Iterator& operator++() {
    if (just_inserted) {
      just_inserted = false;
      ++current_block;
    } else if (block_type() == Base::EMPTY) {
      empty_position = false;
      find_next_block();
    } else {
      const bool segment = block_type() == Base::SEGMENT;
      ++current_block;
      // The blocks of a segment run all take the same requested index.
      if (!segment)
        find_next_block();
    }
    return *this;
  }

  void find_next_block() {
    index_lower = index_upper;
    if (index_lower == index_end) {
      current_block = list_end;
      return;
    }
    if (current_block == list_end) {
      empty_position = true;
      index_upper = index_end;
      return;
    }
    if (!empty_position && block_type() == Base::SEGMENT && *index_lower < current_block->index) {
      empty_position = true;
      advance_below(current_block->index);
      return;
    }
    Position next = std::next(current_block);
    while (next != list_end) {
      if (*index_lower < next->index) {
        const Index bound = next->index;
        if (block_type() == Base::LAST_SEGMENT) {
          empty_position = true;
          current_block = next;
        }
        advance_below(bound);
        return;
      }
      if (current_block->index == *index_lower) {
        ++index_upper;
        return;
      }
      current_block = next;
      ++next;
    }
    if (block_type() == Base::LAST_SEGMENT) {
      empty_position = true;
      current_block = list_end;
    }
    index_upper = index_end;
  }

  Iterator index_lower;
  Iterator index_upper;
  Iterator index_end;
  bool just_inserted = false;

 private:
  void advance_below(const Index& bound) {
    while (index_upper != index_end && *index_upper < bound)
      ++index_upper;
  }
};

// Stands at the blocks that may hold records of a sorted set of half-open
// index ranges [first, second).
template <typename Index, typename Range_Iterator>
struct File_Blocks_Range_Iterator : File_Blocks_Basic_Iterator<Index> {
  using Base = File_Blocks_Basic_Iterator<Index>;
  using typename Base::Position;
  using Base::block_type;
  using Base::current_block;
  using Base::list_end;

  File_Blocks_Range_Iterator(Position first, Position end, Range_Iterator begin,
                             Range_Iterator end_)
      : Base(first, first, end), current_range(begin), ranges_end(end_) {
    find_next_block();
  }
  // The end position.
  File_Blocks_Range_Iterator(Position end, Range_Iterator none)
      : Base(end, end, end), current_range(none), ranges_end(none) {}

  File_Blocks_Range_Iterator& operator++() {
    ++current_block;
    find_next_block();
    return *this;
  }

  void find_next_block() {
    if (current_block == list_end)
      return;
    while (current_range != ranges_end) {
      while (current_range != ranges_end && !(current_block->index < current_range->second))
        ++current_range;
      if (current_range == ranges_end)
        break;
      Position next = std::next(current_block);
      while (next != list_end && !(current_range->first < next->index)) {
        if (!(current_block->index < current_range->first))
          return;
        current_block = next;
        ++next;
      }
      if (block_type() != Base::LAST_SEGMENT)
        return;
      if (!(current_block->index < current_range->first))
        return;
      ++current_block;
      if (current_block == list_end)
        return;
    }
    current_block = list_end;
  }

  Range_Iterator current_range;
  Range_Iterator ranges_end;
};

template <typename Index, typename Iterator,
          typename Range_Iterator = Default_Range_Iterator<Index>>
class File_Blocks {
 public:
  using Data_Index = File_Blocks_Index<Index>;
  using Entry = File_Block_Index_Entry<Index>;
  using Flat_Iterator = File_Blocks_Basic_Iterator<Index>;
  using Discrete_Iterator = File_Blocks_Discrete_Iterator<Index, Iterator>;
  using Range_Walk_Iterator = File_Blocks_Range_Iterator<Index, Range_Iterator>;

  explicit File_Blocks(File_Blocks_Index_Base* index_base);
  File_Blocks(const File_Blocks&) = delete;
  File_Blocks& operator=(const File_Blocks&) = delete;

  // Reads and decompresses the block at `it` into `buffer`, which holds at
  // least page_size x compression_factor bytes, and checks its index.
  void* read_block(const Flat_Iterator& it, void* buffer) const;
  // Reads the block at `it` into the work buffer, without the index check.
  void* read_block(const Flat_Iterator& it) const;
  // The block at `it`, checked as read_block(it, buffer) checks it: the one
  // the transaction keeps, or else read now and kept. A `previous` block that
  // nobody else holds is read into again instead of allocating a new one.
  std::shared_ptr<const Cached_Block> read_shared_block(
      const Flat_Iterator& it, std::shared_ptr<const Cached_Block> previous) const;

  Discrete_Iterator insert_block(const Discrete_Iterator& it, void* buffer,
                                 uint32_t max_group_size);
  Discrete_Iterator replace_block(Discrete_Iterator it, void* buffer, uint32_t max_group_size);
  uint32_t allocate_block(uint32_t n);

  Flat_Iterator flat_walk_begin() {
    return Flat_Iterator(blocks().begin(), blocks().begin(), blocks().end());
  }
  const Flat_Iterator& flat_walk_end() const { return flat_end_it; }

  Discrete_Iterator discrete_walk_begin(Iterator first, Iterator last) {
    return Discrete_Iterator(blocks().begin(), blocks().end(), first, last);
  }
  const Discrete_Iterator& discrete_walk_end() const { return discrete_end_it; }

  Range_Walk_Iterator range_walk_begin(Range_Iterator first, Range_Iterator last) {
    return Range_Walk_Iterator(blocks().begin(), blocks().end(), first, last);
  }
  const Range_Walk_Iterator& range_walk_end() const { return range_end_it; }

  uint64_t block_bytes() const { return page_size * compression_factor; }
  const std::string& get_data_file_name() const { return data_index->get_data_file_name(); }

 private:
  std::list<Entry>& blocks() { return data_index->get_blocks(); }
  static Data_Index* as_data_index(File_Blocks_Index_Base* index_base);

  uint32_t max_pages_per_block() const;
  // Pages that hold `bytes` written from the start of a block.
  uint64_t pages_for(uint64_t bytes) const { return (bytes + page_size - 1) / page_size; }
  // The work buffer with room for at least `bytes`, grown on demand: a
  // reader mostly needs only the few pages of its compressed blocks.
  unsigned char* work(uint64_t bytes) const {
    if (work_bytes < bytes) {
      work_buffer = Void_Pointer<unsigned char>(bytes);
      work_bytes = bytes;
    }
    return work_buffer.ptr;
  }
  // Room for the pages of `entry`, at least one page and at most what a
  // block may take: read_pages rejects a larger entry.
  unsigned char* work_for(const Entry& entry) const {
    return work(uint64_t(std::clamp(entry.size, uint32_t(1), max_pages_per_block())) * page_size);
  }
  void check_method() const;
  // Reads the pages of the block at `it` into `destination`.
  void read_pages(const Entry& entry, void* destination, const char* seek_origin,
                  const char* read_origin) const;
  // Length of the uncompressed content produced from `source` into `destination`.
  uint64_t unpack(const Entry& entry, void* source, void* destination) const;
  void check_contents(const Entry& entry, const void* block, uint64_t produced,
                      bool with_index) const;
  void check_index(const Entry& entry, const void* block) const;
  // Reads, inflates and checks the block of `entry` into `buffer`; returns
  // the bytes it produced.
  uint64_t read_checked(const Entry& entry, void* buffer) const;
  // Returns the bytes to write and their page count.
  std::pair<const void*, uint32_t> prepare_block(const void* buffer, bool zero_tail);
  void write_pages(uint32_t pos, const void* bytes, uint32_t pages, const char* seek_origin,
                   const char* write_origin);

  Data_Index* data_index;
  uint64_t page_size;
  uint32_t compression_factor;
  int compression_method;
  bool writeable;
  Raw_File data_file;
  Block_Cache* cache;
  uint32_t cache_file;
  // Empty until first used; readers decompress into their own buffers.
  mutable Void_Pointer<unsigned char> work_buffer;
  mutable uint64_t work_bytes = 0;
  Flat_Iterator flat_end_it;
  Discrete_Iterator discrete_end_it;
  Range_Walk_Iterator range_end_it;
};

template <typename Index, typename Iterator, typename Range_Iterator>
File_Blocks_Index<Index>* File_Blocks<Index, Iterator, Range_Iterator>::as_data_index(
    File_Blocks_Index_Base* index_base) {
  auto* index = dynamic_cast<Data_Index*>(index_base);
  if (!index)
    throw std::logic_error("File_Blocks: data index of another index type");
  return index;
}

template <typename Index, typename Iterator, typename Range_Iterator>
File_Blocks<Index, Iterator, Range_Iterator>::File_Blocks(File_Blocks_Index_Base* index_base)
    : data_index(as_data_index(index_base)),
      page_size(data_index->get_page_size()),
      compression_factor(data_index->get_compression_factor()),
      compression_method(data_index->get_compression_method()),
      writeable(data_index->writeable()),
      data_file(data_index->get_data_file_name(), writeable ? O_RDWR | O_CREAT : O_RDONLY, 0666,
                origin::blocks_open),
      cache(data_index->block_cache()),
      cache_file(cache ? cache->file_id(data_index->get_data_file_name()) : 0),
      flat_end_it(blocks().end(), blocks().end(), blocks().end()),
      discrete_end_it(blocks().end(), Iterator()),
      range_end_it(blocks().end(), Range_Iterator()) {}

template <typename Index, typename Iterator, typename Range_Iterator>
uint32_t File_Blocks<Index, Iterator, Range_Iterator>::max_pages_per_block() const {
  // Uncompressed blocks never exceed one block; compressed ones may take up
  // to twice that, which is all the work buffer holds.
  return compression_method == NO_COMPRESSION ? compression_factor : 2 * compression_factor;
}

template <typename Index, typename Iterator, typename Range_Iterator>
void File_Blocks<Index, Iterator, Range_Iterator>::check_method() const {
  if (compression_method != NO_COMPRESSION && compression_method != ZLIB_COMPRESSION &&
      compression_method != LZ4_COMPRESSION)
    throw File_Error(0, data_index->get_data_file_name(), origin::blocks_bad_method);
}

template <typename Index, typename Iterator, typename Range_Iterator>
void File_Blocks<Index, Iterator, Range_Iterator>::read_pages(const Entry& entry,
                                                              void* destination,
                                                              const char* seek_origin,
                                                              const char* read_origin) const {
  check_method();
  if (entry.size > max_pages_per_block())
    throw File_Error(entry.pos, data_index->get_data_file_name(), origin::blocks_bad_entry_size);
  const off_t offset = static_cast<off_t>(uint64_t(entry.pos) * page_size);
  if (lseek(data_file.fd(), offset, SEEK_SET) != offset)
    throw File_Error(errno, data_index->get_data_file_name(), seek_origin);
  const uint64_t bytes = uint64_t(entry.size) * page_size;
  if (read(data_file.fd(), destination, bytes) != static_cast<ssize_t>(bytes))
    throw File_Error(errno, data_index->get_data_file_name(), read_origin);
}

template <typename Index, typename Iterator, typename Range_Iterator>
uint64_t File_Blocks<Index, Iterator, Range_Iterator>::unpack(const Entry& entry, void* source,
                                                              void* destination) const {
  const int in_size = static_cast<int>(uint64_t(entry.size) * page_size);
  const int room = static_cast<int>(block_bytes());
  if (compression_method == LZ4_COMPRESSION)
    return LZ4_Inflate().decompress(source, in_size, destination, room);
  Zlib_Inflate inflater;
  uint64_t produced;
  try {
    produced = inflater.decompress(source, in_size, destination, room);
  } catch (const Zlib_Inflate::Error&) {
    // A stream that does not inflate into one block is a damaged file.
    throw File_Error(entry.pos, data_index->get_data_file_name(), origin::blocks_bad_compressed);
  }
  // A writer stores a stream in as few pages as hold it: an entry that names
  // more pages than the stream needs was changed after the write.
  if (pages_for(uint64_t(inflater.stream_length())) != entry.size)
    throw File_Error(entry.pos, data_index->get_data_file_name(),
                     origin::blocks_size_inconsistent);
  return produced;
}

template <typename Index, typename Iterator, typename Range_Iterator>
void File_Blocks<Index, Iterator, Range_Iterator>::check_contents(const Entry& entry,
                                                                  const void* block,
                                                                  uint64_t produced,
                                                                  bool with_index) const {
  // A damaged block must not send its readers past the bytes it holds.
  bool sound = produced >= 4 && tessel::le::load32(block) <= produced;
  if (sound && with_index) {
    const uint32_t used_bytes = tessel::le::load32(block);
    sound = used_bytes >= 12 &&
            8 + uint64_t(Index::size_of(tessel::le::at(block, 8))) <= used_bytes;
  }
  if (!sound)
    throw File_Error(entry.pos, data_index->get_data_file_name(), origin::blocks_bad_contents);
  // A writer compresses exactly the used bytes, and stores an uncompressed
  // block in as few pages as hold them.
  const uint32_t used_bytes = tessel::le::load32(block);
  const bool consistent = compression_method == NO_COMPRESSION
                              ? pages_for(used_bytes) == entry.size
                              : used_bytes == produced;
  if (!consistent)
    throw File_Error(entry.pos, data_index->get_data_file_name(),
                     origin::blocks_size_inconsistent);
}

template <typename Index, typename Iterator, typename Range_Iterator>
void File_Blocks<Index, Iterator, Range_Iterator>::check_index(const Entry& entry,
                                                               const void* block) const {
  if (!(Index(tessel::le::at(block, 8)) == entry.index))
    throw File_Error(entry.pos, data_index->get_data_file_name(),
                     origin::blocks_index_inconsistent);
}

template <typename Index, typename Iterator, typename Range_Iterator>
uint64_t File_Blocks<Index, Iterator, Range_Iterator>::read_checked(const Entry& entry,
                                                                    void* buffer) const {
  uint64_t produced;
  if (compression_method == NO_COMPRESSION) {
    read_pages(entry, buffer, origin::blocks_read_seek, origin::blocks_read_read);
    produced = uint64_t(entry.size) * page_size;
  } else {
    unsigned char* const compressed = work_for(entry);
    read_pages(entry, compressed, origin::blocks_read_seek, origin::blocks_read_read);
    produced = unpack(entry, compressed, buffer);
  }
  check_contents(entry, buffer, produced, true);
  check_index(entry, buffer);
  ++global_read_counter();
  return produced;
}

template <typename Index, typename Iterator, typename Range_Iterator>
void* File_Blocks<Index, Iterator, Range_Iterator>::read_block(const Flat_Iterator& it,
                                                               void* buffer) const {
  read_checked(*it.current_block, buffer);
  return buffer;
}

template <typename Index, typename Iterator, typename Range_Iterator>
std::shared_ptr<const Cached_Block> File_Blocks<Index, Iterator, Range_Iterator>::read_shared_block(
    const Flat_Iterator& it, std::shared_ptr<const Cached_Block> previous) const {
  const Entry& entry = *it.current_block;
  if (cache) {
    if (std::shared_ptr<const Cached_Block> kept = cache->find(cache_file, entry.pos)) {
      // Two entries may name the same pages only in a damaged index.
      check_index(entry, kept->bytes.ptr);
      return kept;
    }
  }
  std::shared_ptr<Cached_Block> block;
  if (previous && previous.use_count() == 1 && previous->capacity == block_bytes())
    block = std::const_pointer_cast<Cached_Block>(std::move(previous));
  else
    block = std::make_shared<Cached_Block>(block_bytes());
  previous.reset();
  block->produced = read_checked(entry, block->bytes.ptr);
  if (cache)
    cache->insert(cache_file, entry.pos, block);
  return block;
}

template <typename Index, typename Iterator, typename Range_Iterator>
void* File_Blocks<Index, Iterator, Range_Iterator>::read_block(const Flat_Iterator& it) const {
  const Entry& entry = *it.current_block;
  unsigned char* const block = work(block_bytes());
  uint64_t produced;
  if (compression_method == NO_COMPRESSION) {
    read_pages(entry, block, origin::blocks_read_work_seek, origin::blocks_read_work_read);
    produced = uint64_t(entry.size) * page_size;
  } else {
    std::vector<unsigned char> compressed(uint64_t(entry.size) * page_size);
    read_pages(entry, compressed.data(), origin::blocks_read_work_seek,
               origin::blocks_read_work_read);
    produced = unpack(entry, compressed.data(), block);
  }
  check_contents(entry, block, produced, false);
  ++global_read_counter();
  return block;
}

template <typename Index, typename Iterator, typename Range_Iterator>
std::pair<const void*, uint32_t> File_Blocks<Index, Iterator, Range_Iterator>::prepare_block(
    const void* buffer, bool zero_tail) {
  check_method();
  const uint32_t used_bytes = tessel::le::load32(buffer);
  // The entry's index is read from the block, so it must lie in the used bytes.
  if (used_bytes > block_bytes() || used_bytes < 12 ||
      8 + uint64_t(Index::size_of(tessel::le::at(buffer, 8))) > used_bytes)
    throw File_Error(0, data_index->get_data_file_name(), origin::blocks_bad_write_contents);

  if (compression_method == NO_COMPRESSION)
    return {buffer, static_cast<uint32_t>((used_bytes - 1) / page_size + 1)};

  // Deflate gets the whole work buffer: incompressible data grows a little,
  // and readers accept blocks of up to twice the factor in pages.
  const int room = static_cast<int>(2 * block_bytes());
  unsigned char* const target = work(2 * block_bytes());
  int compressed;
  if (compression_method == ZLIB_COMPRESSION)
    compressed = Zlib_Deflate(1).compress(buffer, static_cast<int>(used_bytes), target, room);
  else
    compressed = LZ4_Deflate().compress(buffer, static_cast<int>(used_bytes), target, room);
  const uint32_t pages = static_cast<uint32_t>((uint64_t(compressed) - 1) / page_size + 1);
  if (zero_tail)
    std::memset(target + compressed, 0, pages * page_size - compressed);
  return {target, pages};
}

template <typename Index, typename Iterator, typename Range_Iterator>
void File_Blocks<Index, Iterator, Range_Iterator>::write_pages(uint32_t pos, const void* bytes,
                                                               uint32_t pages,
                                                               const char* seek_origin,
                                                               const char* write_origin) {
  // Pages freed earlier may be written anew: blocks kept of them are stale.
  if (cache)
    cache->forget_file(cache_file);
  const off_t offset = static_cast<off_t>(uint64_t(pos) * page_size);
  if (lseek(data_file.fd(), offset, SEEK_SET) != offset)
    throw File_Error(errno, data_index->get_data_file_name(), seek_origin);
  const uint64_t length = uint64_t(pages) * page_size;
  kill_points::reach();
  if (const int error = write_all(data_file.fd(), bytes, length)) {
    // A write cut short at the end of the file leaves a part of a page
    // behind, and a file that is no whole number of pages cannot be read
    // any more: cut that part off again.
    struct stat status;
    if (fstat(data_file.fd(), &status) == 0 && uint64_t(status.st_size) % page_size != 0)
      (void)!ftruncate(data_file.fd(), off_t(uint64_t(status.st_size) / page_size * page_size));
    throw File_Error(error, data_index->get_data_file_name(), write_origin);
  }
}

template <typename Index, typename Iterator, typename Range_Iterator>
typename File_Blocks<Index, Iterator, Range_Iterator>::Discrete_Iterator
File_Blocks<Index, Iterator, Range_Iterator>::insert_block(const Discrete_Iterator& it,
                                                           void* buffer,
                                                           uint32_t max_group_size) {
  if (!buffer)
    return it;
  const std::pair<const void*, uint32_t> prepared = prepare_block(buffer, true);
  const uint32_t pos = allocate_block(prepared.second);
  write_pages(pos, prepared.first, prepared.second, origin::blocks_insert_seek,
              origin::blocks_insert_write);

  Discrete_Iterator result = it;
  result.current_block = blocks().insert(
      it.current_block,
      Entry(Index(tessel::le::at(buffer, 8)), pos, prepared.second, max_group_size));
  if (it.current_block == it.first_block)
    result.first_block = result.current_block;
  result.just_inserted = true;
  return result;
}

template <typename Index, typename Iterator, typename Range_Iterator>
typename File_Blocks<Index, Iterator, Range_Iterator>::Discrete_Iterator
File_Blocks<Index, Iterator, Range_Iterator>::replace_block(Discrete_Iterator it, void* buffer,
                                                            uint32_t max_group_size) {
  if (!buffer) {
    // No page is written, but parts decoded from the file lose entries.
    if (cache)
      cache->forget_file(cache_file);
    Discrete_Iterator result = it;
    ++result;
    const bool was_first = it.current_block == it.first_block;
    data_index->release_pages(it.current_block->pos, it.current_block->size);
    blocks().erase(it.current_block);
    if (was_first)
      result.first_block = blocks().begin();
    return result;
  }
  const std::pair<const void*, uint32_t> prepared = prepare_block(buffer, false);
  const uint32_t pos = allocate_block(prepared.second);
  write_pages(pos, prepared.first, prepared.second, origin::blocks_replace_seek,
              origin::blocks_replace_write);
  // Given up only once the new block is written: a failed write leaves the
  // entry on pages that still hold it.
  data_index->release_pages(it.current_block->pos, it.current_block->size);
  *it.current_block = Entry(Index(tessel::le::at(buffer, 8)), pos, prepared.second,
                            max_group_size);
  return it;
}

template <typename Index, typename Iterator, typename Range_Iterator>
uint32_t File_Blocks<Index, Iterator, Range_Iterator>::allocate_block(uint32_t n) {
  uint32_t page_count = data_index->get_page_count();
  const uint32_t pos = block_index_file::allocate(data_index->get_void_blocks(), page_count, n);
  data_index->set_page_count(page_count);
  return pos;
}

#endif
