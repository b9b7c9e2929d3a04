#ifndef TESSEL_STORAGE_FILE_BLOCKS_INDEX_H
#define TESSEL_STORAGE_FILE_BLOCKS_INDEX_H

// The data index of one block data file: the list of its blocks in index
// order and the free page runs from which a writer allocates.
//
// A writeable index is written back only through write_back(); destroying it
// without that discards every change, which is a full rollback because
// blocks are never rewritten in place: the pages that the index file names
// are not written to before its write-back. Pages that the writer filled and
// replaced since are free again at once, and at the write-back every page
// that no entry names is free for the next writer.

#include <algorithm>
#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "storage/block_cache.h"
#include "storage/block_index_file.h"
#include "storage/file_set_replacement.h"
#include "storage/settings.h"
#include "storage/types.h"

class File_Blocks_Index_Base {
 public:
  virtual bool empty() const = 0;
  virtual ~File_Blocks_Index_Base() = default;
  // Makes the changes of a writeable index durable; does nothing for a
  // read-only one. Failures raise File_Error and leave the old files.
  void write_back() {
    File_Set_Replacement replacement;
    stage_write_back(replacement);
    replacement.install();
  }
  // Writes the new index beside the old one, to be moved into place with
  // other indexes by `replacement`.
  virtual void stage_write_back(File_Set_Replacement& replacement) = 0;
  // Reads and checks the entries now instead of at their first use, so
  // that a writer refuses a damaged index before it changes anything.
  virtual void read_entries() = 0;
  // Data without an index to find it by: a damaged database.
  virtual bool data_without_index() const = 0;
  // The files that a write-back replaces; none for a read-only index.
  virtual std::vector<std::string> replaced_files() const = 0;

  // The inflated blocks kept by the transaction that opened the index;
  // null when it keeps none.
  Block_Cache* block_cache() const { return cache; }
  void attach_block_cache(Block_Cache* block_cache) { cache = block_cache; }

 private:
  Block_Cache* cache = nullptr;
};

template <typename Index>
struct File_Block_Index_Entry {
  File_Block_Index_Entry(const Index& index, uint32_t pos, uint32_t size, uint32_t max_group_size)
      : index(index), pos(pos), size(size), max_group_size(max_group_size) {}

  Index index;
  uint32_t pos;
  uint32_t size;
  uint32_t max_group_size;
};

template <typename Index>
class File_Blocks_Index : public File_Blocks_Index_Base {
 public:
  using Entry = File_Block_Index_Entry<Index>;

  File_Blocks_Index(const File_Properties& file_prop, bool writeable, bool use_shadow,
                    const std::string& db_dir, const std::string& file_name_extension,
                    int compression_method);

  bool empty() const override { return data_file_size == 0; }
  void stage_write_back(File_Set_Replacement& replacement) override;
  void read_entries() override { init_blocks(); }

  std::list<Entry>& get_blocks() {
    init_blocks();
    return blocks;
  }
  std::vector<std::pair<uint32_t, uint32_t>>& get_void_blocks() {
    if (!void_blocks_loaded)
      init_void_blocks();
    return void_blocks;
  }

  const std::string& get_index_file_name() const { return index_file_name; }
  const std::string& get_void_block_file_name() const { return void_block_file_name; }
  const std::string& get_data_file_name() const { return data_file_name; }
  const std::string& get_file_name_extension() const { return file_name_extension; }
  uint64_t get_page_size() const { return page_size; }
  uint32_t get_compression_factor() const { return compression_factor; }
  int get_compression_method() const { return compression_method; }
  uint32_t get_page_count() const { return page_count; }
  void set_page_count(uint32_t count) { page_count = count; }
  // The pages of a block that was replaced or removed. Pages that the index
  // file names stay as they are until the write-back, so that the old state
  // stays whole; pages that this writer filled itself no reader can reach,
  // and later writes take them again.
  void release_pages(uint32_t pos, uint32_t size);
  bool writeable() const { return !void_block_file_name.empty(); }
  bool data_without_index() const override { return index_file_missing && data_file_size > 0; }
  std::vector<std::string> replaced_files() const override {
    if (!writeable())
      return {};
    return {index_file_name, void_block_file_name};
  }

 private:
  void init_blocks();
  void init_void_blocks();
  // Which of the first `pages` pages the entries take.
  std::vector<bool> pages_of_entries(uint64_t pages);

  std::string index_file_name;
  std::string void_block_file_name;
  std::string data_file_name;
  std::string file_name_extension;
  std::vector<unsigned char> index_bytes;
  bool index_bytes_held = false;
  // The index file was missing, or empty beside an empty data file, when
  // the index was opened.
  bool index_file_missing = false;
  uint64_t data_file_size = 0;
  std::list<Entry> blocks;
  std::vector<std::pair<uint32_t, uint32_t>> void_blocks;
  bool void_blocks_loaded = false;
  // Of a writeable index: the pages that the index file names (all pages
  // of a data file without index), which no write may touch before the
  // write-back.
  std::vector<bool> pages_named_on_disk;
  uint64_t page_size;
  uint32_t compression_factor;
  int compression_method;
  uint32_t page_count = 0;
};

template <typename Index>
File_Blocks_Index<Index>::File_Blocks_Index(const File_Properties& file_prop, bool writeable,
                                            bool use_shadow, const std::string& db_dir,
                                            const std::string& file_name_extension,
                                            int compression_method)
    : data_file_name(db_dir + file_prop.get_file_name_trunk() + file_name_extension +
                     file_prop.get_data_suffix()),
      file_name_extension(file_name_extension),
      page_size(file_prop.get_block_size()),
      compression_factor(file_prop.get_compression_factor()),
      compression_method(compression_method == -1 ? file_prop.get_compression_method()
                                                   : compression_method) {
  index_file_name = data_file_name + file_prop.get_index_suffix() +
                    (use_shadow ? file_prop.get_shadow_suffix() : std::string());
  const std::string void_file_name = data_file_name + file_prop.get_shadow_suffix();
  if (writeable)
    void_block_file_name = void_file_name;
  // Something else than a file under a name of the kind is damage, also
  // where this opener would not read it; a link that leads nowhere is no
  // missing data file, and a writer would create one where it points.
  regular_file_present(void_file_name);
  regular_file_present(data_file_name);

  // The index before the data file: a writer syncs the pages that a new
  // index names before it puts the index in place, so the data file
  // measured afterwards covers them.
  index_bytes_held = block_index_file::read_index_file(index_file_name, index_bytes);
  data_file_size = block_index_file::data_file_length(data_file_name);
  if (index_bytes_held && index_bytes.empty()) {
    // A writer never leaves an empty index file; beside blocks it is a
    // damaged one, not an empty database.
    if (data_file_size > 0)
      throw File_Error(0, index_file_name, origin::index_truncated);
    index_bytes_held = false;
  }
  index_file_missing = !index_bytes_held;
  // Every commit puts an index beside the data file it wrote: whole pages
  // without one are a lost or removed index, not an empty part, unless the
  // kind says they may be a first writer's uncommitted space. Readers and
  // writers refuse alike, so that no writer commits over blocks it cannot
  // see.
  if (index_file_missing && page_size > 0 && data_file_size >= page_size &&
      !file_prop.data_may_precede_index(db_dir, use_shadow, writeable))
    throw File_Error(0, index_file_name, origin::index_missing);

  block_index_file::Structure structure{page_size, compression_factor,
                                        this->compression_method, page_count};
  if (index_bytes_held) {
    structure = block_index_file::parse_header(index_bytes, index_file_name, data_file_size);
    // An index cut right behind its header names no block: beside whole
    // data pages it is refused, as an empty one is, unless the void-block
    // file that a commit of an index without entries writes says the pages
    // are free: the pages of blocks that commit removed, or of a later run
    // that failed before its commit, are then no damage.
    if (index_bytes.size() == block_index_file::header_size && structure.page_count > 0 &&
        !block_index_file::frees_pages_of_index_without_entries(void_file_name,
                                                                structure.page_count))
      throw File_Error(0, index_file_name, origin::index_truncated);
  } else if (writeable)
    // Without an index the data file's pages must still not be handed out
    // again: count them, and offer none of them as free.
    structure.page_count = block_index_file::pages_in(data_file_size, page_size);
  page_size = structure.page_size;
  compression_factor = structure.compression_factor;
  this->compression_method = structure.compression_method;
  page_count = structure.page_count;

  if (writeable)
    init_void_blocks();
}

template <typename Index>
void File_Blocks_Index<Index>::init_blocks() {
  if (!index_bytes_held)
    return;
  const std::size_t total = index_bytes.size();
  std::size_t offset = block_index_file::header_size;
  // Two entries on one page mean a damaged index: one of them names pages
  // that hold other blocks.
  std::vector<bool> used(page_count, false);
  while (offset < total) {
    const unsigned char* entry = index_bytes.data() + offset;
    // Every index type is at least 4 bytes long and reads at most its first
    // 4 bytes to learn its size.
    if (total - offset < block_index_file::entry_head_size + 4)
      throw File_Error(0, index_file_name, origin::index_truncated);
    const uint64_t length =
        block_index_file::entry_head_size +
        uint64_t(Index::size_of(entry + block_index_file::entry_head_size));
    if (length > total - offset)
      throw File_Error(0, index_file_name, origin::index_truncated);
    const block_index_file::Entry_Head head = block_index_file::read_entry_head(entry);
    block_index_file::check_entry(head, page_count, index_file_name);
    block_index_file::mark_pages(used, head.pos, head.size, index_file_name,
                                 origin::index_overlap);
    Index index(entry + block_index_file::entry_head_size);
    // The walks pass over blocks by their indexes alone: one index out of
    // order would hide the blocks behind it from every reader. Equal indexes
    // are the blocks of one group too large for a single block.
    if (!blocks.empty() && index < blocks.back().index)
      throw File_Error(0, index_file_name, origin::index_out_of_order);
    blocks.emplace_back(std::move(index), head.pos, head.size, head.max_group_size);
    offset += length;
  }
  index_bytes.clear();
  index_bytes.shrink_to_fit();
  index_bytes_held = false;
}

template <typename Index>
std::vector<bool> File_Blocks_Index<Index>::pages_of_entries(uint64_t pages) {
  std::vector<bool> used(pages, false);
  for (const Entry& entry : get_blocks()) {
    // An entry without pages still claims its first page, as readers count it.
    const uint64_t end =
        std::min<uint64_t>(uint64_t(entry.pos) + std::max<uint32_t>(entry.size, 1), pages);
    for (uint64_t page = entry.pos; page < end; ++page)
      used[page] = true;
  }
  return used;
}

template <typename Index>
void File_Blocks_Index<Index>::init_void_blocks() {
  init_blocks();
  std::vector<bool> used = pages_of_entries(page_count);
  void_blocks.clear();
  if (index_file_missing) {
    // Which pages of a data file without index hold data is unknown, so
    // none of them is free; a void-block file left beside it is stale.
    used.assign(used.size(), true);
  }
  bool loaded = false;
  if (!void_block_file_name.empty() && !index_file_missing)
    loaded = block_index_file::read_void_blocks(
        void_block_file_name, used, void_blocks,
        {origin::index_bad_void_run, origin::index_void_run_past_end,
         origin::index_empty_void_run});
  if (!loaded)
    void_blocks = block_index_file::free_runs(used);
  block_index_file::sort_runs(void_blocks);
  void_blocks_loaded = true;
  if (writeable())
    pages_named_on_disk = std::move(used);
}

template <typename Index>
void File_Blocks_Index<Index>::release_pages(uint32_t pos, uint32_t size) {
  if (!writeable() || size == 0)
    return;
  for (uint64_t page = pos; page < uint64_t(pos) + size && page < pages_named_on_disk.size();
       ++page) {
    if (pages_named_on_disk[page])
      return;
  }
  get_void_blocks();
  block_index_file::give_back(void_blocks, pos, size);
}

template <typename Index>
void File_Blocks_Index<Index>::stage_write_back(File_Set_Replacement& replacement) {
  if (void_block_file_name.empty())
    return;
  std::vector<unsigned char> content =
      block_index_file::compose_header(block_index_file::format_version, page_size,
                                       compression_factor, compression_method);
  for (const Entry& entry : get_blocks()) {
    const std::size_t offset = content.size();
    content.resize(offset + block_index_file::entry_head_size + entry.index.size_of());
    block_index_file::write_entry_head(content.data() + offset,
                                       {entry.pos, entry.size, entry.max_group_size});
    entry.index.to_data(content.data() + offset + block_index_file::entry_head_size);
  }
  // The pages of the blocks replaced since the index file was read are free
  // once the new one is in place: the void-block file lists every page that
  // no entry names, so that it never keeps a page from the next writer. Only
  // whole pages count: the next writer counts no other, and refuses a run
  // beyond them (a part of a page that a killed writer left at the end of a
  // data file without index).
  const uint64_t whole_pages =
      block_index_file::data_file_length(data_file_name) / std::max<uint64_t>(page_size, 1);
  block_index_file::Runs free =
      block_index_file::free_runs(pages_of_entries(std::min<uint64_t>(page_count, whole_pages)));
  block_index_file::sort_runs(free);
  block_index_file::stage_write_back(
      replacement, data_file_name, index_file_name, content,
      {origin::index_write_open, origin::index_write_write, origin::index_write_sync,
       origin::index_write_rename},
      void_block_file_name, free,
      {origin::index_write_open_void, origin::index_write_write_void, origin::index_write_sync,
       origin::index_write_rename},
      get_blocks().empty());
}

#endif
