#include "storage/block_cache.h"

#include <cstring>
#include <utility>

#include "storage/block_layout.h"

Cached_Block::Cached_Block(uint64_t capacity)
    : bytes(footprint(capacity)), capacity(capacity) {
  std::memset(bytes.ptr + capacity, 0, block_layout::read_slack);
}

uint64_t Cached_Block::footprint(uint64_t capacity) {
  return capacity + block_layout::read_slack;
}

uint32_t Block_Cache::file_id(const std::string& file_name) {
  const auto found = file_ids.find(file_name);
  if (found != file_ids.end())
    return found->second;
  const uint32_t id = static_cast<uint32_t>(file_ids.size());
  file_ids.emplace(file_name, id);
  return id;
}

std::shared_ptr<const Cached_Block> Block_Cache::find(uint32_t file, uint32_t page) {
  const auto found = by_key.find(key_of(file, page));
  if (found == by_key.end())
    return nullptr;
  kept.splice(kept.begin(), kept, found->second);
  return found->second->block;
}

void Block_Cache::insert(uint32_t file, uint32_t page, std::shared_ptr<const Cached_Block> block) {
  const uint64_t key = key_of(file, page);
  const auto found = by_key.find(key);
  if (found != by_key.end())
    erase(found->second);
  const uint64_t bytes = Cached_Block::footprint(block->capacity);
  if (bytes > room_)
    return;
  drop_oldest_until(room_ - bytes);
  kept.push_front(Kept{key, std::move(block), bytes});
  by_key.emplace(key, kept.begin());
  held_ += bytes;
}

void Block_Cache::forget_file(uint32_t file) {
  for (auto it = kept.begin(); it != kept.end();) {
    const auto next = std::next(it);
    if (it->key >> 32 == file)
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
