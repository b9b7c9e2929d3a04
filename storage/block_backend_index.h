#ifndef TESSEL_STORAGE_BLOCK_BACKEND_INDEX_H
#define TESSEL_STORAGE_BLOCK_BACKEND_INDEX_H

// The data index a backend reads through. Four node kinds file their
// records under Uint31_Index while their readers use Uint32_Index: both
// store the same 4 bytes, and node tile indexes never set the top bit that
// makes the two orders differ. For those the backend opens its own
// read-only index of Uint32_Index over the same files.

#include <memory>
#include <string>
#include <type_traits>

#include "storage/file_blocks_index.h"
#include "storage/index_types.h"
#include "storage/settings.h"

namespace block_backend_index {

// Names exactly the files of an open data index, with its page geometry.
class Same_Files : public File_Properties {
 public:
  template <typename Other>
  explicit Same_Files(const File_Blocks_Index<Other>& index)
      : trunk(index.get_data_file_name()),
        index_suffix(index.get_index_file_name().substr(index.get_data_file_name().size())),
        page_size(static_cast<uint32_t>(index.get_page_size())),
        factor(index.get_compression_factor()),
        method(index.get_compression_method()),
        data_before_index(index.data_without_index()) {}

  const std::string& get_file_name_trunk() const override { return trunk; }
  const std::string& get_index_suffix() const override { return index_suffix; }
  const std::string& get_data_suffix() const override { return none; }
  const std::string& get_id_suffix() const override { return none; }
  const std::string& get_shadow_suffix() const override { return none; }
  uint32_t get_block_size() const override { return page_size; }
  uint32_t get_compression_factor() const override { return factor; }
  int get_compression_method() const override { return method; }
  uint32_t get_map_block_size() const override { return 0; }
  uint32_t get_map_compression_factor() const override { return 0; }
  int get_map_compression_method() const override { return 0; }
  std::vector<bool> get_data_footprint(const std::string&) const override { return {}; }
  std::vector<bool> get_map_footprint(const std::string&) const override { return {}; }
  uint32_t id_max_size_of() const override { return 0; }
  // The view reads the files as the index it shows read them.
  bool data_may_precede_index(const std::string&, bool, bool) const override {
    return data_before_index;
  }
  std::unique_ptr<File_Blocks_Index_Base> new_data_index(bool, bool, const std::string&,
                                                         const std::string&) const override {
    return nullptr;
  }

 private:
  std::string trunk;
  std::string index_suffix;
  std::string none;
  uint32_t page_size;
  uint32_t factor;
  int method;
  bool data_before_index;
};

// A read-only Uint32_Index view of `index` when it is a data index of
// Uint31_Index and the backend reads Uint32_Index; null otherwise (the
// backend then uses `index` itself).
template <typename Index>
std::unique_ptr<File_Blocks_Index_Base> reading_view(File_Blocks_Index_Base* index) {
  if constexpr (std::is_same<Index, Uint32_Index>::value) {
    if (dynamic_cast<File_Blocks_Index<Uint32_Index>*>(index))
      return nullptr;
    auto* other = dynamic_cast<File_Blocks_Index<Uint31_Index>*>(index);
    if (!other || other->writeable())
      return nullptr;
    const Same_Files files(*other);
    auto view = std::make_unique<File_Blocks_Index<Uint32_Index>>(
        files, false, false, "", "", files.get_compression_method());
    // The same files, so the same kept blocks.
    view->attach_block_cache(other->block_cache());
    return view;
  } else {
    (void)index;
    return nullptr;
  }
}

}  // namespace block_backend_index

#endif
