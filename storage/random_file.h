#ifndef TESSEL_STORAGE_RANDOM_FILE_H
#define TESSEL_STORAGE_RANDOM_FILE_H

// Reads and writes the id-to-index map file of one file kind through a
// window of one block. A reader of a read-only map shares its blocks with
// the transaction's block cache; a writer keeps its window to itself.

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "storage/block_cache.h"
#include "storage/block_index_file.h"
#include "storage/compression_methods.h"
#include "storage/lz4_wrapper.h"
#include "storage/random_file_index.h"
#include "storage/types.h"
#include "storage/zlib_wrapper.h"

template <typename Key, typename Value>
class Random_File {
 public:
  // Block numbers from here on lie beyond every map file.
  static constexpr uint64_t max_blocks = uint64_t(1) << 26;

  explicit Random_File(Random_File_Index* index);
  // Writes a changed block back; a failure is left with the index, whose
  // write_back() raises it. Call flush() to see it at once.
  ~Random_File();
  Random_File(const Random_File&) = delete;
  Random_File& operator=(const Random_File&) = delete;

  // The value stored for `id`; 0 for an id never stored, also for ids
  // beyond the largest map file.
  Value get(const Key& id);
  void put(const Key& id, const Value& value);
  void move_cache_window(uint32_t block);
  // Writes a changed cached block back.
  void flush() { move_cache_window(Random_File_Index::npos); }
  uint32_t allocate_block(uint32_t n);

 private:
  uint64_t ids_per_block() const { return uint64_t(page_size) * compression_factor / value_size; }
  uint64_t block_bytes() const { return uint64_t(page_size) * compression_factor; }
  void write_cache();
  void load(uint32_t block);
  // Reads the pages of `entry` into the work buffer, or when the map is
  // stored uncompressed into `destination`; returns the bytes read.
  uint64_t read_entry(const Random_File_Index_Entry& entry, unsigned char* destination);
  // Inflates `length` bytes of the work buffer into `destination`.
  void inflate(uint64_t length, unsigned char* destination);
  bool compressed() const {
    return index->compression_method == ZLIB_COMPRESSION ||
           index->compression_method == LZ4_COMPRESSION;
  }
  // Points the window at the block kept in the cache, reading it first when
  // it is not kept yet.
  void load_shared(const Random_File_Index_Entry& entry);

  bool changed = false;
  uint32_t value_size = 4;
  uint32_t compression_factor;
  Random_File_Index* index;
  uint32_t page_size;
  Raw_File map_file;
  // Null for a writer, which never shares its window: the transaction reads
  // a writeable map only through the writer's index, so no kept block of it
  // can go stale.
  Block_Cache* shared;
  uint32_t shared_file = 0;
  // The window's bytes: `cache`, or the kept block `shared_window`.
  const unsigned char* window = nullptr;
  std::shared_ptr<const Cached_Block> shared_window;
  std::vector<unsigned char> cache;
  uint32_t cache_pos = Random_File_Index::npos;
  std::vector<unsigned char> work_buffer;
};

template <typename Key, typename Value>
Random_File<Key, Value>::Random_File(Random_File_Index* index)
    : compression_factor(index->compression_factor),
      index(index),
      page_size(static_cast<uint32_t>(index->page_size)),
      map_file(index->get_map_file_name(), index->writeable() ? O_RDWR | O_CREAT : O_RDONLY, 0666,
               origin::map_open),
      shared(index->writeable() ? nullptr : index->block_cache) {
  if (ids_per_block() == 0)
    throw std::logic_error("Random_File: file kind without map file");
  if (shared) {
    shared_file = shared->file_id(index->get_map_file_name());
    return;
  }
  cache.resize(block_bytes());
  work_buffer.resize(2 * block_bytes());
  window = cache.data();
}

template <typename Key, typename Value>
Random_File<Key, Value>::~Random_File() {
  try {
    flush();
  } catch (const File_Error& e) {
    index->note_failure(e);
  } catch (const std::exception&) {
    index->note_failure(File_Error(0, index->get_map_file_name(), origin::map_window_write));
  }
}

template <typename Key, typename Value>
Value Random_File<Key, Value>::get(const Key& id) {
  const uint64_t block = uint64_t(id.value) / ids_per_block();
  // A request may name any id; one beyond every map is simply absent.
  if (block >= max_blocks)
    return Value();
  move_cache_window(static_cast<uint32_t>(block));
  return Value(window + (uint64_t(id.value) % ids_per_block()) * value_size);
}

template <typename Key, typename Value>
void Random_File<Key, Value>::put(const Key& id, const Value& value) {
  if (!index->writeable())
    throw File_Error(0, index->get_map_file_name(), origin::map_put_read_only);
  const uint64_t block = uint64_t(id.value) / ids_per_block();
  if (block >= max_blocks)
    throw File_Error(0, index->get_map_file_name(), origin::map_id_too_large);
  move_cache_window(static_cast<uint32_t>(block));
  value.to_data(cache.data() + (uint64_t(id.value) % ids_per_block()) * value_size);
  changed = true;
}

template <typename Key, typename Value>
void Random_File<Key, Value>::move_cache_window(uint32_t block) {
  if (block == cache_pos && block != Random_File_Index::npos)
    return;
  if (block != Random_File_Index::npos && block >= max_blocks)
    throw File_Error(0, index->get_map_file_name(), origin::map_id_too_large);
  if (changed)
    write_cache();
  changed = false;
  if (block == Random_File_Index::npos)
    return;
  try {
    load(block);
  } catch (...) {
    // The cache may hold part of the new block: it stands for none.
    cache_pos = Random_File_Index::npos;
    throw;
  }
  cache_pos = block;
}

template <typename Key, typename Value>
void Random_File<Key, Value>::write_cache() {
  const unsigned char* data = cache.data();
  uint32_t pages = compression_factor;
  // Deflate gets the whole work buffer, so even incompressible blocks fit.
  const int room = static_cast<int>(work_buffer.size());
  int compressed = -1;
  if (index->compression_method == ZLIB_COMPRESSION)
    compressed = Zlib_Deflate(1).compress(cache.data(), int(cache.size()), work_buffer.data(), room);
  else if (index->compression_method == LZ4_COMPRESSION)
    compressed = LZ4_Deflate().compress(cache.data(), int(cache.size()), work_buffer.data(), room);
  if (compressed >= 0) {
    pages = static_cast<uint32_t>((uint64_t(compressed) + page_size - 1) / page_size);
    std::memset(work_buffer.data() + compressed, 0, uint64_t(pages) * page_size - compressed);
    data = work_buffer.data();
  }

  const uint32_t pos = allocate_block(pages);
  const off_t offset = static_cast<off_t>(uint64_t(pos) * page_size);
  if (lseek(map_file.fd(), offset, SEEK_SET) != offset)
    throw File_Error(errno, index->get_map_file_name(), origin::map_window_seek_write);
  const uint64_t length = uint64_t(pages) * page_size;
  if (const int error = write_all(map_file.fd(), data, length))
    throw File_Error(error, index->get_map_file_name(), origin::map_window_write);

  // Only a written block may be named by the index.
  if (index->blocks.size() <= cache_pos)
    index->blocks.resize(uint64_t(cache_pos) + 1, {Random_File_Index::npos, 1});
  index->blocks[cache_pos] = {pos, pages};
}

template <typename Key, typename Value>
void Random_File<Key, Value>::load(uint32_t block) {
  if (block >= index->blocks.size() || index->blocks[block].pos == Random_File_Index::npos) {
    // A block never written holds zeros.
    shared_window.reset();
    cache.assign(block_bytes(), 0);
    window = cache.data();
    return;
  }
  const Random_File_Index_Entry& entry = index->blocks[block];
  if (shared) {
    load_shared(entry);
    return;
  }
  const uint64_t length = read_entry(entry, cache.data());
  if (!compressed())
    std::fill(cache.begin() + length, cache.end(), 0);
  else
    inflate(length, cache.data());
}

template <typename Key, typename Value>
void Random_File<Key, Value>::load_shared(const Random_File_Index_Entry& entry) {
  shared_window.reset();
  window = nullptr;
  if (std::shared_ptr<const Cached_Block> kept = shared->find(shared_file, entry.pos)) {
    shared_window = std::move(kept);
    window = shared_window->bytes.ptr;
    return;
  }
  const uint64_t bytes = block_bytes();
  auto block = std::make_shared<Cached_Block>(bytes);
  if (compressed() && work_buffer.size() < 2 * bytes)
    work_buffer.resize(2 * bytes);
  const uint64_t length = read_entry(entry, block->bytes.ptr);
  if (!compressed())
    std::memset(block->bytes.ptr + length, 0, bytes - length);
  else
    inflate(length, block->bytes.ptr);
  block->produced = bytes;
  shared->insert(shared_file, entry.pos, block);
  shared_window = std::move(block);
  window = shared_window->bytes.ptr;
}

template <typename Key, typename Value>
uint64_t Random_File<Key, Value>::read_entry(const Random_File_Index_Entry& entry,
                                             unsigned char* destination) {
  // Bounded by what the buffers hold, whatever a damaged index says.
  if (entry.size > (compressed() ? 2 * compression_factor : compression_factor))
    throw File_Error(0, index->get_map_file_name(), origin::map_block_too_large);
  // An uncompressed block always takes all its pages; a shorter entry was
  // changed after the write and would read part of the block as zeros.
  if (entry.size == 0 || (!compressed() && entry.size != compression_factor))
    throw File_Error(0, index->get_map_file_name(), origin::map_size_inconsistent);

  const off_t offset = static_cast<off_t>(uint64_t(entry.pos) * page_size);
  if (lseek(map_file.fd(), offset, SEEK_SET) != offset)
    throw File_Error(errno, index->get_map_file_name(), origin::map_window_seek_read);
  const uint64_t length = uint64_t(entry.size) * page_size;

  if (!compressed()) {
    if (read(map_file.fd(), destination, length) != static_cast<ssize_t>(length))
      throw File_Error(errno, index->get_map_file_name(), origin::map_window_read_1);
    return length;
  }
  const char* read_origin = index->compression_method == ZLIB_COMPRESSION
                                ? origin::map_window_read_2
                                : origin::map_window_read_3;
  if (read(map_file.fd(), work_buffer.data(), length) != static_cast<ssize_t>(length))
    throw File_Error(errno, index->get_map_file_name(), read_origin);
  return length;
}

template <typename Key, typename Value>
void Random_File<Key, Value>::inflate(uint64_t length, unsigned char* destination) {
  const int room = static_cast<int>(block_bytes());
  if (index->compression_method == LZ4_COMPRESSION) {
    LZ4_Inflate().decompress(work_buffer.data(), int(length), destination, room);
    return;
  }
  Zlib_Inflate inflater;
  int inflated = -1;
  try {
    inflated = inflater.decompress(work_buffer.data(), int(length), destination, room);
  } catch (const Zlib_Inflate::Error&) {
  }
  // A block always inflates to exactly one cache of values.
  if (inflated != room)
    throw File_Error(0, index->get_map_file_name(), origin::map_bad_compressed);
  // The writer stores the stream in as few pages as hold it.
  if ((uint64_t(inflater.stream_length()) + page_size - 1) / page_size != length / page_size)
    throw File_Error(0, index->get_map_file_name(), origin::map_size_inconsistent);
}

template <typename Key, typename Value>
uint32_t Random_File<Key, Value>::allocate_block(uint32_t n) {
  return block_index_file::allocate(index->get_void_blocks(), index->page_count, n);
}

#endif
