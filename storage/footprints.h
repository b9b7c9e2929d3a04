/*
 * Opens a read-only index of the kind and turns its page count and free runs into a bitmap of used
 * pages. For a data file the runs come from its entries, since a read-only index reads no
 * void-block file.
 */
#ifndef TESSEL_STORAGE_FOOTPRINTS_H
#define TESSEL_STORAGE_FOOTPRINTS_H

// Which pages of a kind's data file or map file hold blocks: one bit per
// page, false for the pages of a free run.

#include <string>
#include <utility>
#include <vector>

#include "storage/file_blocks_index.h"
#include "storage/random_file_index.h"
#include "storage/settings.h"

inline std::vector<bool> footprint_of(uint32_t page_count,
                                      const std::vector<std::pair<uint32_t, uint32_t>>& runs) {
  std::vector<bool> used(page_count, true);
  for (const auto& run : runs) {
    // A run is (length, first page): (3, 5) clears pages 5 to 7. Counting in 64 bits keeps the end
    // from overflowing, and pages at or past page_count are skipped.
    for (uint64_t page = run.second; page < uint64_t(run.second) + run.first && page < page_count;
         ++page)
      used[page] = false;
  }
  return used;
}

template <typename Index>
std::vector<bool> get_data_index_footprint(const File_Properties& properties,
                                           const std::string& db_dir) {
  // Read-only, without shadow or extension; -1 keeps the kind's compression method.
  File_Blocks_Index<Index> index(properties, false, false, db_dir, "", -1);
  return footprint_of(index.get_page_count(), index.get_void_blocks());
}

inline std::vector<bool> get_map_index_footprint(const File_Properties& properties,
                                                 const std::string& db_dir, bool use_shadow) {
  Random_File_Index index(properties, false, use_shadow, db_dir, "", -1);
  return footprint_of(index.page_count, index.get_void_blocks());
}

#endif
