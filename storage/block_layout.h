#ifndef TESSEL_STORAGE_BLOCK_LAYOUT_H
#define TESSEL_STORAGE_BLOCK_LAYOUT_H

// The content of one uncompressed block: u32 used bytes (counting itself),
// then groups of u32 group end (an offset from the block start), the stored
// index and the records filed under it, back to back.
//
// Block content comes from disk, so every offset read from it is checked
// before it is followed: a damaged block raises File_Error instead of
// sending a reader outside its buffer or round in circles.

#include <cstdint>
#include <cstring>
#include <string>

#include "storage/little_endian.h"
#include "storage/types.h"

namespace origin {
inline constexpr const char* backend_bad_layout = "Block_Backend: damaged block layout.";
}  // namespace origin

namespace block_layout {

// Record size functions read a few header bytes at the record's start before
// the size can be checked against the group; these zero bytes behind every
// block buffer keep that read inside the allocation. The longest such header
// is 28 bytes.
inline constexpr uint32_t read_slack = 64;

// A buffer for one block and its slack, the slack zeroed.
inline Void_Pointer<unsigned char> make_buffer(uint32_t block_size) {
  if (block_size < 1)
    return Void_Pointer<unsigned char>();
  Void_Pointer<unsigned char> buffer(uint64_t(block_size) + read_slack);
  std::memset(buffer.ptr + block_size, 0, read_slack);
  return buffer;
}

inline uint32_t used_bytes(const unsigned char* block) { return tessel::le::load32(block); }
inline uint32_t group_end(const unsigned char* block, uint32_t group_start) {
  return tessel::le::load32(block + group_start);
}

[[noreturn]] inline void damaged(uint32_t page, const std::string& file_name) {
  throw File_Error(page, file_name, origin::backend_bad_layout);
}

// Offset of the first record of the group that starts at `group_start`,
// checking that its header lies inside the used bytes and that its group end
// leaves room for at least one record and stays inside the used bytes.
template <typename Index>
uint32_t first_object(const unsigned char* block, uint32_t group_start, uint32_t used,
                      uint32_t page, const std::string& file_name) {
  // The group end and the first 4 bytes of the index, which hold its length.
  if (uint64_t(group_start) + 8 > used)
    damaged(page, file_name);
  const uint64_t objects = uint64_t(group_start) + 4 + Index::size_of(block + group_start + 4);
  const uint32_t end = group_end(block, group_start);
  if (objects >= end || end > used)
    damaged(page, file_name);
  return static_cast<uint32_t>(objects);
}

// Offset just past the record at `pos`, which must end inside its group.
template <typename Object>
uint32_t object_end(const unsigned char* block, uint32_t pos, uint32_t end, uint32_t page,
                    const std::string& file_name) {
  const uint64_t next = uint64_t(pos) + Object::size_of(block + pos);
  if (next <= pos || next > end)
    damaged(page, file_name);
  return static_cast<uint32_t>(next);
}

}  // namespace block_layout

#endif
