#ifndef TESSEL_TESTS_STORAGE_BLOCK_DATABASE_H
#define TESSEL_TESTS_STORAGE_BLOCK_DATABASE_H

// Generators of small block files: block contents built group by group, and
// an uncompressed data file with its data index, so that readers can be fed
// exact layouts, damaged ones included.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "storage/little_endian.h"
#include "tests/storage/block_files.h"
#include "tests/storage/temp_dir.h"

namespace block_database {

using Bytes = std::vector<unsigned char>;

inline Bytes u32(uint32_t value) {
  Bytes bytes(4);
  tessel::le::store32(bytes.data(), value);
  return bytes;
}

// One block's content: groups of (index bytes, records) after used_bytes.
class Block_Builder {
 public:
  Block_Builder() : bytes_(4, 0) {}

  Block_Builder& group(const Bytes& index, const std::vector<Bytes>& objects) {
    const size_t start = bytes_.size();
    bytes_.resize(start + 4);
    bytes_.insert(bytes_.end(), index.begin(), index.end());
    for (const Bytes& object : objects)
      bytes_.insert(bytes_.end(), object.begin(), object.end());
    tessel::le::store32(bytes_.data() + start, static_cast<uint32_t>(bytes_.size()));
    return *this;
  }
  // Bytes that belong to no well-formed group.
  Block_Builder& raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // Overwrites the u32 at `offset` once the block is complete, to damage a
  // layout on purpose.
  Block_Builder& poke32(size_t offset, uint32_t value) {
    pokes_.emplace_back(offset, value);
    return *this;
  }
  Bytes bytes() const {
    Bytes result = bytes_;
    tessel::le::store32(result.data(), static_cast<uint32_t>(result.size()));
    for (const auto& poke : pokes_)
      tessel::le::store32(result.data() + poke.first, poke.second);
    return result;
  }

 private:
  Bytes bytes_;
  std::vector<std::pair<size_t, uint32_t>> pokes_;
};

// A block and the index bytes of its data index entry (by default those at
// offset 8 of the block).
struct Stored_Block {
  Bytes content;
  Bytes entry_index = {};
};

// Writes <trunk>.bin and <trunk>.bin.idx in `dir` without compression, with
// pages of 2^page_log bytes and 2^factor_log pages per block.
inline void write_block_file(const std::string& dir, const std::string& trunk,
                             unsigned char page_log, unsigned char factor_log,
                             const std::vector<Stored_Block>& blocks) {
  const uint32_t page_size = 1u << page_log;
  Bytes data;
  Bytes index = index_header(7512, page_log, factor_log, 0);
  for (const Stored_Block& block : blocks) {
    const uint32_t pages =
        static_cast<uint32_t>((block.content.size() + page_size - 1) / page_size);
    append_u32(index, static_cast<uint32_t>(data.size() / page_size));
    append_u32(index, pages);
    append_u32(index, 0);
    const Bytes entry_index = block.entry_index.empty()
                                  ? Bytes(block.content.begin() + 8, block.content.begin() + 12)
                                  : block.entry_index;
    index.insert(index.end(), entry_index.begin(), entry_index.end());
    Bytes padded = block.content;
    padded.resize(size_t(pages) * page_size, 0);
    data.insert(data.end(), padded.begin(), padded.end());
  }
  write_file(dir + trunk + ".bin", data);
  write_file(dir + trunk + ".bin.idx", index);
}

// An empty block file whose blocks will have the given geometry and method:
// a data index holding only its header.
inline void write_empty_block_file(const std::string& dir, const std::string& trunk,
                                   unsigned char page_log, unsigned char factor_log,
                                   uint16_t method) {
  write_file(dir + trunk + ".bin", {});
  write_file(dir + trunk + ".bin.idx", index_header(7512, page_log, factor_log, method));
}

}  // namespace block_database

#endif
