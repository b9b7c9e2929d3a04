#ifndef TESSEL_STORAGE_BLOCK_CACHE_H
#define TESSEL_STORAGE_BLOCK_CACHE_H

// Blocks of data and map files, already read and inflated, kept for the next
// reader that asks for the same block within one transaction: a loop that
// looks up elements then pays for each block once instead of once per pass.
//
// A block is named by its file and its first page. Pages are never rewritten
// while an index names them, so a kept block stays valid until a writer of
// the same transaction writes to its file (it calls forget_file) or the
// transaction releases its indexes (it calls clear).
//
// The cache holds at most `room` bytes and drops the least recently used
// blocks first. A reader keeps the block it stands in alive on its own, so
// dropping a block never pulls bytes from under a reader.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "storage/types.h"

// One inflated block: `capacity` bytes for its content, followed by zeroed
// slack (see block_layout::read_slack), and how many bytes it produced.
struct Cached_Block {
  explicit Cached_Block(uint64_t capacity);
  Cached_Block(const Cached_Block&) = delete;
  Cached_Block& operator=(const Cached_Block&) = delete;

  // The bytes a block of this size takes in memory, slack included.
  static uint64_t footprint(uint64_t capacity);

  Void_Pointer<unsigned char> bytes;
  uint64_t capacity;
  uint64_t produced = 0;
};

class Block_Cache {
 public:
  // What a request keeps unless its memory limit leaves less.
  static constexpr uint64_t default_room = 16ull * 1024 * 1024;

  explicit Block_Cache(uint64_t room = default_room) : room_(room) {}
  Block_Cache(const Block_Cache&) = delete;
  Block_Cache& operator=(const Block_Cache&) = delete;

  // A small number naming the file `file_name` in this cache.
  uint32_t file_id(const std::string& file_name);

  // The block kept for the block at `page` of the file, or null; a found
  // block becomes the most recently used.
  std::shared_ptr<const Cached_Block> find(uint32_t file, uint32_t page);
  // Keeps `block` as the most recently used, dropping older blocks until it
  // fits; a block larger than the room is not kept.
  void insert(uint32_t file, uint32_t page, std::shared_ptr<const Cached_Block> block);

  // Drops every block of the file: a writer has changed it.
  void forget_file(uint32_t file);
  // Drops every block.
  void clear();

  // Sets the bytes the cache may hold and drops blocks until they fit.
  void set_room(uint64_t room);
  uint64_t room() const { return room_; }
  // The bytes the kept blocks take.
  uint64_t held_bytes() const { return held_; }
  std::size_t block_count() const { return kept.size(); }

 private:
  struct Kept {
    uint64_t key;
    std::shared_ptr<const Cached_Block> block;
    uint64_t bytes;
  };
  static uint64_t key_of(uint32_t file, uint32_t page) { return uint64_t(file) << 32 | page; }
  void drop_oldest_until(uint64_t bytes);
  void erase(std::list<Kept>::iterator position);

  uint64_t room_;
  uint64_t held_ = 0;
  // Most recently used first.
  std::list<Kept> kept;
  std::unordered_map<uint64_t, std::list<Kept>::iterator> by_key;
  std::map<std::string, uint32_t> file_ids;
};

#endif
