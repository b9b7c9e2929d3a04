#ifndef TESSEL_TESTS_STORAGE_BLOCK_FILES_H
#define TESSEL_TESTS_STORAGE_BLOCK_FILES_H

// Generators for the bytes of data index files and void-block files, so that
// damaged and hand-shaped files come from code rather than edited binaries.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

struct Index_Entry_Bytes {
  uint32_t pos;
  uint32_t size;
  uint32_t max_group_size;
  uint32_t index;
};

inline void append_u32(std::vector<unsigned char>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

inline std::vector<unsigned char> index_header(uint32_t version, unsigned char page_log,
                                               unsigned char factor_log, uint16_t method) {
  std::vector<unsigned char> bytes;
  append_u32(bytes, version);
  bytes.push_back(page_log);
  bytes.push_back(factor_log);
  bytes.push_back(static_cast<unsigned char>(method));
  bytes.push_back(static_cast<unsigned char>(method >> 8));
  return bytes;
}

// An index file of 4-byte indexes with pages of 2^16 bytes, factor 8, zlib.
inline std::vector<unsigned char> index_file(const std::vector<Index_Entry_Bytes>& entries) {
  std::vector<unsigned char> bytes = index_header(7512, 16, 3, 1);
  for (const Index_Entry_Bytes& entry : entries) {
    append_u32(bytes, entry.pos);
    append_u32(bytes, entry.size);
    append_u32(bytes, entry.max_group_size);
    append_u32(bytes, entry.index);
  }
  return bytes;
}

inline std::vector<unsigned char> void_file(
    const std::vector<std::pair<uint32_t, uint32_t>>& runs) {
  std::vector<unsigned char> bytes;
  for (const auto& run : runs) {
    append_u32(bytes, run.first);
    append_u32(bytes, run.second);
  }
  return bytes;
}

// The void-block file that a commit writes beside an index without
// entries: its runs and the four bytes that mark it as such.
inline std::vector<unsigned char> void_file_without_entries(
    const std::vector<std::pair<uint32_t, uint32_t>>& runs) {
  std::vector<unsigned char> bytes = void_file(runs);
  append_u32(bytes, 0xFFFFFFFF);
  return bytes;
}

// A data file of the given length; its content does not matter.
inline void sized_file(const std::string& name, uint64_t length) {
  FILE* file = fopen(name.c_str(), "w");
  if (file) {
    int ignored = ftruncate(fileno(file), static_cast<off_t>(length));
    (void)ignored;
    fclose(file);
  }
}

#endif
