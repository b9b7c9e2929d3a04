#ifndef TESSEL_STORAGE_RANDOM_FILE_INDEX_H
#define TESSEL_STORAGE_RANDOM_FILE_INDEX_H

// The map index of one file kind: where each block of the id-to-index map
// file lies, and the free page runs of that file.
//
// Like the data index, a writeable map index reaches the disk only through
// write_back(); destroying it without that discards its changes.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage/settings.h"
#include "storage/types.h"

struct Random_File_Index_Entry {
  uint32_t pos;
  uint32_t size;
};

class Block_Cache;
class File_Set_Replacement;

class Random_File_Index {
 public:
  static constexpr uint32_t npos = 0xFFFFFFFF;
  static constexpr uint32_t format_version = 1007053000;

  Random_File_Index(const File_Properties& file_prop, bool writeable, bool use_shadow,
                    const std::string& db_dir, const std::string& file_name_extension,
                    int compression_method);

  void init_void_blocks();
  std::vector<std::pair<uint32_t, uint32_t>>& get_void_blocks() {
    if (!void_blocks_loaded)
      init_void_blocks();
    return void_blocks;
  }

  // Makes the changes durable; does nothing for a read-only index. Raises
  // the first block write that a map reader could not report itself.
  void write_back();
  // Writes the new index beside the old one, to be moved into place with
  // other indexes by `replacement`.
  void stage_write_back(File_Set_Replacement& replacement);
  // A map reader's destructor cannot throw: it leaves a failed block write
  // here, to be raised by write_back().
  void note_failure(const File_Error& error);

  bool writeable() const { return !void_block_file_name.empty(); }
  const std::string& get_index_file_name() const { return index_file_name; }
  const std::string& get_void_block_file_name() const { return void_block_file_name; }
  const std::string& get_map_file_name() const { return map_file_name; }
  const std::string& get_file_name_extension() const { return file_name_extension; }

  std::vector<Random_File_Index_Entry> blocks;
  uint64_t page_size;
  uint32_t compression_factor;
  int compression_method;
  uint32_t page_count = 0;
  // The inflated blocks kept by the transaction that opened the index;
  // null when it keeps none.
  Block_Cache* block_cache = nullptr;

 private:
  void parse(const std::vector<unsigned char>& bytes, uint64_t map_file_size);
  bool parse_headed(const std::vector<unsigned char>& bytes, uint64_t map_file_size);
  void parse_headerless(const std::vector<unsigned char>& bytes, uint64_t map_file_size);

  std::string index_file_name;
  std::string void_block_file_name;
  std::string map_file_name;
  std::string file_name_extension;
  std::vector<std::pair<uint32_t, uint32_t>> void_blocks;
  bool void_blocks_loaded = false;
  // The index file was missing or empty while the map file held pages.
  bool pages_without_index = false;
  std::unique_ptr<File_Error> failure;
};

#endif
