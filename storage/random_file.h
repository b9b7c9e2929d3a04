#ifndef TESSEL_STORAGE_RANDOM_FILE_H
#define TESSEL_STORAGE_RANDOM_FILE_H

// Reads and writes the id-to-index map file of one file kind through a
// window of one cached block.

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

  bool changed = false;
  uint32_t value_size = 4;
  uint32_t compression_factor;
  Random_File_Index* index;
  uint32_t page_size;
  Raw_File map_file;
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
      cache(block_bytes()),
      work_buffer(2 * block_bytes()) {
  if (ids_per_block() == 0)
    throw std::logic_error("Random_File: file kind without map file");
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
  return Value(cache.data() + (uint64_t(id.value) % ids_per_block()) * value_size);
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
    std::fill(cache.begin(), cache.end(), 0);
    return;
  }
  const Random_File_Index_Entry& entry = index->blocks[block];
  const bool compressed = index->compression_method == ZLIB_COMPRESSION ||
                          index->compression_method == LZ4_COMPRESSION;
  // Bounded by what the buffers hold, whatever a damaged index says.
  if (entry.size > (compressed ? 2 * compression_factor : compression_factor))
    throw File_Error(0, index->get_map_file_name(), origin::map_block_too_large);

  const off_t offset = static_cast<off_t>(uint64_t(entry.pos) * page_size);
  if (lseek(map_file.fd(), offset, SEEK_SET) != offset)
    throw File_Error(errno, index->get_map_file_name(), origin::map_window_seek_read);
  const uint64_t length = uint64_t(entry.size) * page_size;

  if (!compressed) {
    if (read(map_file.fd(), cache.data(), length) != static_cast<ssize_t>(length))
      throw File_Error(errno, index->get_map_file_name(), origin::map_window_read_1);
    std::fill(cache.begin() + length, cache.end(), 0);
    return;
  }
  const char* read_origin = index->compression_method == ZLIB_COMPRESSION
                                ? origin::map_window_read_2
                                : origin::map_window_read_3;
  if (read(map_file.fd(), work_buffer.data(), length) != static_cast<ssize_t>(length))
    throw File_Error(errno, index->get_map_file_name(), read_origin);
  if (index->compression_method == LZ4_COMPRESSION) {
    LZ4_Inflate().decompress(work_buffer.data(), int(length), cache.data(), int(cache.size()));
    return;
  }
  int inflated = -1;
  try {
    inflated =
        Zlib_Inflate().decompress(work_buffer.data(), int(length), cache.data(), int(cache.size()));
  } catch (const Zlib_Inflate::Error&) {
  }
  // A block always inflates to exactly one cache of values.
  if (inflated != int(cache.size()))
    throw File_Error(0, index->get_map_file_name(), origin::map_bad_compressed);
}

template <typename Key, typename Value>
uint32_t Random_File<Key, Value>::allocate_block(uint32_t n) {
  return block_index_file::allocate(index->get_void_blocks(), index->page_count, n);
}

#endif
