#include "storage/random_file_index.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "storage/block_index_file.h"
#include "storage/file_set_replacement.h"
#include "storage/little_endian.h"

namespace {

constexpr uint64_t max_block_bytes = uint64_t(1) << 28;

uint64_t map_file_length(const std::string& name) {
  try {
    Raw_File file(name, O_RDONLY | O_NONBLOCK, 0666, origin::map_index_open_2);
    return file.size(origin::map_index_seek_1);
  } catch (const File_Error& e) {
    if (e.error_number == ENOENT)
      return 0;
    throw;
  }
}

// The bytes of the index file; `present` tells a missing file from an
// empty one. A missing one is not created: only a commit puts an index in
// place, so an empty index file beside map pages is always damage.
std::vector<unsigned char> read_index(const std::string& name, bool& present) {
  std::vector<unsigned char> bytes;
  present = false;
  try {
    Raw_File file(name, O_RDONLY | O_NONBLOCK, 0666, origin::map_index_open_1);
    present = true;
    const uint64_t size = file.size(origin::map_index_seek_2);
    if (size >= (uint64_t(1) << 31))
      throw File_Error(0, name, origin::map_index_read);
    bytes.resize(size);
    if (size > 0 && read(file.fd(), bytes.data(), size) != static_cast<ssize_t>(size))
      throw File_Error(errno, name, origin::map_index_read);
  } catch (const File_Error& e) {
    if (e.error_number != ENOENT)
      throw;
  }
  return bytes;
}

}  // namespace

Random_File_Index::Random_File_Index(const File_Properties& file_prop, bool writeable,
                                     bool use_shadow, const std::string& db_dir,
                                     const std::string& file_name_extension,
                                     int compression_method)
    : page_size(file_prop.get_map_block_size()),
      compression_factor(file_prop.get_map_compression_factor()),
      compression_method(compression_method == -1 ? file_prop.get_map_compression_method()
                                                  : compression_method),
      map_file_name(db_dir + file_prop.get_file_name_trunk() + file_prop.get_id_suffix()),
      file_name_extension(file_name_extension) {
  index_file_name = map_file_name + file_prop.get_index_suffix() +
                    (use_shadow ? file_prop.get_shadow_suffix() : std::string());
  if (writeable)
    void_block_file_name = map_file_name + file_prop.get_shadow_suffix();
  // Something else than a file under a name of the kind is damage, also
  // where this opener would not read it; a link that leads nowhere is no
  // missing map file, and a writer would create one where it points.
  regular_file_present(map_file_name + file_prop.get_shadow_suffix());
  regular_file_present(map_file_name);

  // The index before the map file, which a writer syncs before it puts a
  // new index in place.
  bool index_present = false;
  const std::vector<unsigned char> bytes = read_index(index_file_name, index_present);
  const uint64_t map_file_size = map_file_length(map_file_name);
  // A writer never leaves an empty index file; beside blocks it is a
  // damaged one, not an empty map.
  if (index_present && bytes.empty() && map_file_size > 0)
    throw File_Error(0, index_file_name, origin::map_index_truncated);
  // Nor does it leave whole map pages without an index, unless the kind
  // says they may be a first writer's uncommitted space.
  if (!index_present && page_size > 0 && map_file_size >= page_size &&
      !file_prop.data_may_precede_index(db_dir, use_shadow, writeable))
    throw File_Error(0, index_file_name, origin::map_index_missing);
  if (!bytes.empty()) {
    parse(bytes, map_file_size);
  } else if (writeable && map_file_size > 0 && page_size > 0) {
    // Which pages of a map file without index hold blocks is unknown: count
    // them all as used, so that new blocks go behind them.
    page_count = block_index_file::pages_in(map_file_size, page_size);
    pages_without_index = true;
  }
  if (writeable)
    init_void_blocks();
}

void Random_File_Index::parse(const std::vector<unsigned char>& bytes, uint64_t map_file_size) {
  if (!parse_headed(bytes, map_file_size))
    parse_headerless(bytes, map_file_size);
}

bool Random_File_Index::parse_headed(const std::vector<unsigned char>& bytes,
                                     uint64_t map_file_size) {
  if (bytes.size() < block_index_file::header_size || (bytes.size() - 8) % 8 != 0)
    return false;
  const uint32_t version = tessel::le::load32(bytes.data());
  const unsigned page_log = bytes[4];
  const unsigned factor_log = bytes[5];
  const uint16_t method = tessel::le::load16(bytes.data() + 6);
  if ((version != format_version && version != block_index_file::format_version) ||
      page_log > 31 || factor_log > 31 || method > 2)
    return false;
  // Blocks this large cannot be real, nor blocks too small for one value;
  // reading the file as headerless then refuses it or yields a sane layout.
  const uint64_t block_bytes = (uint64_t(1) << page_log) * (uint64_t(1) << factor_log);
  if (block_bytes > max_block_bytes || block_bytes < 4)
    return false;

  const uint64_t pages = map_file_size >> page_log;
  const uint32_t count = pages > UINT32_MAX ? UINT32_MAX : uint32_t(pages);
  // An index cut right behind its header names no block: beside whole map
  // pages it is refused, as an empty one is.
  if (bytes.size() == block_index_file::header_size && count > 0)
    throw File_Error(0, index_file_name, origin::map_index_truncated);
  std::vector<Random_File_Index_Entry> entries;
  for (std::size_t offset = 8; offset < bytes.size(); offset += 8) {
    Random_File_Index_Entry entry{tessel::le::load32(bytes.data() + offset),
                                  tessel::le::load32(bytes.data() + offset + 4)};
    if (entry.size > 2 * (uint64_t(1) << factor_log) || (entry.pos != npos && entry.pos >= count))
      return false;
    entries.push_back(entry);
  }
  // An entry running past the map file would let new blocks overwrite it;
  // two entries on one page mean that one of them is damaged.
  std::vector<bool> used(count, false);
  for (const Random_File_Index_Entry& entry : entries) {
    if (entry.pos == npos)
      continue;
    if (uint64_t(entry.pos) + entry.size > count)
      throw File_Error(0, index_file_name, origin::map_index_bad_size);
    block_index_file::mark_pages(used, entry.pos, entry.size, index_file_name,
                                 origin::map_index_overlap);
  }
  blocks = std::move(entries);
  page_count = count;
  page_size = uint64_t(1) << page_log;
  compression_factor = uint32_t(1) << factor_log;
  compression_method = method;
  return true;
}

void Random_File_Index::parse_headerless(const std::vector<unsigned char>& bytes,
                                         uint64_t map_file_size) {
  if (bytes.size() % 4 != 0)
    throw File_Error(0, index_file_name, origin::map_index_truncated);
  const uint64_t pages = page_size == 0 ? 0 : map_file_size / page_size;
  page_count = pages > UINT32_MAX ? UINT32_MAX : uint32_t(pages);
  blocks.clear();
  std::vector<bool> used(page_count, false);
  for (std::size_t offset = 0; offset < bytes.size(); offset += 4) {
    const uint32_t value = tessel::le::load32(bytes.data() + offset);
    if (value == npos) {
      blocks.push_back({npos, compression_factor});
      continue;
    }
    const uint64_t pos = uint64_t(value) * compression_factor;
    if (pos >= page_count)
      throw File_Error(0, index_file_name, origin::map_index_bad_pos);
    if (pos + compression_factor > page_count)
      throw File_Error(0, index_file_name, origin::map_index_bad_size);
    block_index_file::mark_pages(used, uint32_t(pos), compression_factor, index_file_name,
                                 origin::map_index_overlap);
    blocks.push_back({uint32_t(pos), compression_factor});
  }
}

void Random_File_Index::init_void_blocks() {
  std::vector<bool> used(page_count, pages_without_index);
  for (const Random_File_Index_Entry& entry : blocks) {
    if (entry.pos == npos)
      continue;
    for (uint64_t page = entry.pos; page < uint64_t(entry.pos) + entry.size && page < page_count;
         ++page)
      used[page] = true;
  }
  void_blocks.clear();
  bool loaded = false;
  if (!void_block_file_name.empty() && !pages_without_index)
    loaded = block_index_file::read_void_blocks(
        void_block_file_name, used, void_blocks,
        {origin::map_index_bad_void_run, origin::map_index_void_run_past_end,
         origin::map_index_empty_void_run});
  if (!loaded)
    void_blocks = block_index_file::free_runs(used);
  block_index_file::sort_runs(void_blocks);
  void_blocks_loaded = true;
}

void Random_File_Index::note_failure(const File_Error& error) {
  if (!failure)
    failure = std::make_unique<File_Error>(error);
}

void Random_File_Index::write_back() {
  File_Set_Replacement replacement;
  stage_write_back(replacement);
  replacement.install();
}

void Random_File_Index::stage_write_back(File_Set_Replacement& replacement) {
  if (void_block_file_name.empty())
    return;
  if (failure)
    throw *failure;
  std::vector<unsigned char> content = block_index_file::compose_header(
      format_version, page_size, compression_factor, compression_method);
  content.resize(8 + 8 * blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    tessel::le::store32(content.data() + 8 + 8 * i, blocks[i].pos);
    tessel::le::store32(content.data() + 12 + 8 * i, blocks[i].size);
  }
  block_index_file::stage_write_back(
      replacement, map_file_name, index_file_name, content,
      {origin::map_index_write_open, origin::map_index_write_write, origin::map_index_write_sync,
       origin::map_index_write_rename},
      void_block_file_name, get_void_blocks(),
      {origin::map_index_write_open_void, origin::map_index_write_write_void,
       origin::map_index_write_sync, origin::map_index_write_rename});
}
