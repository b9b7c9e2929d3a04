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
// Beside blocks it keeps parts that readers decoded from a file's blocks
// (such as the tags of one area of a tag file), named by the file and a
// number of the reader's choosing, under the same bound and dropped with the
// file's blocks.
//
// The cache holds at most `room` bytes and drops the least recently used
// entries first. A reader keeps the block it stands in alive on its own, so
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

// Something a reader built from the blocks of one file.
struct Decoded_Part {
  virtual ~Decoded_Part() = default;
  // The bytes the part takes in memory.
  virtual uint64_t footprint() const = 0;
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

  // The part kept as `number` of the file, or null; a found part becomes
  // the most recently used.
  std::shared_ptr<const Decoded_Part> find_part(uint32_t file, uint32_t number);
  // As insert, for a decoded part.
  void insert_part(uint32_t file, uint32_t number, std::shared_ptr<const Decoded_Part> part);

  // Drops every block and part of the file: a writer has changed it.
  void forget_file(uint32_t file);
  // Drops every block and part.
  void clear();

  // Sets the bytes the cache may hold and drops blocks until they fit.
  void set_room(uint64_t room);
  uint64_t room() const { return room_; }
  // The bytes the kept blocks and parts take.
  uint64_t held_bytes() const { return held_; }
  // The blocks and parts kept.
  std::size_t block_count() const { return kept.size(); }

 private:
  // One of `block` and `part` is set.
  struct Kept {
    uint64_t key;
    std::shared_ptr<const Cached_Block> block;
    std::shared_ptr<const Decoded_Part> part;
    uint64_t bytes;
  };
  // The file above the bit that tells parts from blocks.
  static uint64_t key_of(uint32_t file, uint32_t page) { return uint64_t(file) << 33 | page; }
  static uint64_t part_key_of(uint32_t file, uint32_t number) {
    return uint64_t(file) << 33 | uint64_t(1) << 32 | number;
  }
  const Kept* find_kept(uint64_t key);
  void insert_kept(Kept entry);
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
