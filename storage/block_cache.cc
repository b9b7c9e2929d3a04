/*
 * Keeps inflated blocks and decoded parts in one least-recently-used list, newest at the front,
 * with a hash map from a 64-bit key to each list node. Keys put the file id above bit 33 and use
 * bit 32 to tell parts from blocks, so both kinds share one byte bound. Inserts and drops all pass
 * through insert_kept and erase, which keep held_ equal to the sum of the kept entries' bytes and
 * keep the map in step with the list; eviction always takes from the list's back.
 */
#include "storage/block_cache.h"

#include <cstring>
#include <utility>

#include "storage/block_layout.h"

Cached_Block::Cached_Block(uint64_t capacity)
    : bytes(footprint(capacity)), capacity(capacity) {
  // The slack after the content is zeroed, so a read that runs past the content sees zeros.
  std::memset(bytes.ptr + capacity, 0, block_layout::read_slack);
}

uint64_t Cached_Block::footprint(uint64_t capacity) {
  return capacity + block_layout::read_slack;
}

uint32_t Block_Cache::file_id(const std::string& file_name) {
  const auto found = file_ids.find(file_name);
  if (found != file_ids.end())
    return found->second;
  // Ids follow first-request order from 0 and stay fixed, since neither clear nor forget_file
  // touches file_ids.
  const uint32_t id = static_cast<uint32_t>(file_ids.size());
  file_ids.emplace(file_name, id);
  return id;
}

const Block_Cache::Kept* Block_Cache::find_kept(uint64_t key) {
  const auto found = by_key.find(key);
  if (found == by_key.end())
    return nullptr;
  // splice moves the node to the front without invalidating the iterator held in by_key.
  kept.splice(kept.begin(), kept, found->second);
  return &*found->second;
}

std::shared_ptr<const Cached_Block> Block_Cache::find(uint32_t file, uint32_t page) {
  const Kept* found = find_kept(key_of(file, page));
  return found ? found->block : nullptr;
}

std::shared_ptr<const Decoded_Part> Block_Cache::find_part(uint32_t file, uint32_t number) {
  const Kept* found = find_kept(part_key_of(file, number));
  return found ? found->part : nullptr;
}

void Block_Cache::insert(uint32_t file, uint32_t page, std::shared_ptr<const Cached_Block> block) {
  const uint64_t bytes = Cached_Block::footprint(block->capacity);
  insert_kept(Kept{key_of(file, page), std::move(block), nullptr, bytes});
}

void Block_Cache::insert_part(uint32_t file, uint32_t number,
                              std::shared_ptr<const Decoded_Part> part) {
  const uint64_t bytes = part->footprint();
  insert_kept(Kept{part_key_of(file, number), nullptr, std::move(part), bytes});
}

void Block_Cache::insert_kept(Kept entry) {
  // A replaced key is erased first, so held_ never counts it twice and by_key keeps one iterator
  // per key; an entry too large for room_ still removes the old one.
  const auto found = by_key.find(entry.key);
  if (found != by_key.end())
    erase(found->second);
  if (entry.bytes > room_)
    return;
  // Room 100, held 90, entry 30: entries are dropped from the back until held is at most 70.
  drop_oldest_until(room_ - entry.bytes);
  held_ += entry.bytes;
  kept.push_front(std::move(entry));
  by_key.emplace(kept.front().key, kept.begin());
}

void Block_Cache::forget_file(uint32_t file) {
  for (auto it = kept.begin(); it != kept.end();) {
    // next is taken before erase invalidates it.
    const auto next = std::next(it);
    // key >> 33 yields the file for blocks and parts alike, since bit 32 only marks parts.
    if (it->key >> 33 == file)
      erase(it);
    it = next;
  }
}

void Block_Cache::clear() {
  kept.clear();
  by_key.clear();
  held_ = 0;
}

void Block_Cache::set_room(uint64_t room) {
  room_ = room;
  drop_oldest_until(room);
}

void Block_Cache::drop_oldest_until(uint64_t bytes) {
  while (held_ > bytes)
    erase(std::prev(kept.end()));
}

void Block_Cache::erase(std::list<Kept>::iterator position) {
  held_ -= position->bytes;
  by_key.erase(position->key);
  kept.erase(position);
}
