// Feeds arbitrary block contents to the typed readers and to the grouped
// update: every damaged layout must end in File_Error, never in a read
// outside the block or a walk that makes no progress.
//
// Input: one byte choosing the record type, then the content of the one
// block of the file (at most 256 bytes; its data index entry takes the
// index stored at offset 8).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "storage/area_records.h"
#include "storage/block_backend.h"
#include "storage/element_deltas.h"
#include "storage/element_records.h"
#include "storage/index_types.h"
#include "storage/settings.h"
#include "storage/tag_records.h"

namespace {

// Upper bound for a block's content; inputs longer than one type byte plus this are ignored.
constexpr std::size_t block_size = 256;

const std::string& work_dir() {
  // Created once per process by the static initializer; mkdtemp replaces the X characters in
  // place. The trailing slash lets file names be appended directly.
  static const std::string dir = [] {
    char pattern[] = "/tmp/tessel_backend_fuzz_XXXXXX";
    if (!mkdtemp(pattern))
      std::abort();
    return std::string(pattern) + "/";
  }();
  return dir;
}

void put(const std::string& name, const std::vector<unsigned char>& bytes) {
  FILE* file = std::fopen(name.c_str(), "wb");
  // Without writable files no case can run, so the process stops.
  if (!file)
    std::abort();
  // An empty vector still leaves a zero-length file, truncating any earlier one.
  if (!bytes.empty())
    std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

void append_u32(std::vector<unsigned char>& bytes, uint32_t value) {
  // Least significant byte first: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Writes the block as the only one of `trunk`, pages of 64 bytes, four to a
// block, uncompressed. False when the content holds no whole entry index.
template <typename Index>
bool write_file(const std::string& trunk, const std::vector<unsigned char>& content) {
  // The widening to uint64_t keeps 8 plus the index size from wrapping. Example: 20 bytes of
  // content whose index at offset 8 claims 16 bytes need 24, so the input is rejected.
  if (content.size() < 12 || 8 + uint64_t(Index::size_of(content.data() + 8)) > content.size())
    return false;
  std::vector<unsigned char> index = {0x58, 0x1D, 0, 0, 6, 2, 0, 0};
  append_u32(index, 0);
  // Number of 64-byte pages, rounded up: 100 bytes of content give 2.
  append_u32(index, static_cast<uint32_t>((content.size() + 63) / 64));
  append_u32(index, 0);
  // The index entry is a byte copy of the index stored in the block itself, so the index file and
  // the data file agree.
  index.insert(index.end(), content.begin() + 8,
               content.begin() + 8 + Index::size_of(content.data() + 8));
  std::vector<unsigned char> data = content;
  // Zero padding to whole pages: 100 bytes grow to 128.
  data.resize((content.size() + 63) / 64 * 64, 0);
  put(work_dir() + trunk + ".bin", data);
  put(work_dir() + trunk + ".bin.idx", index);
  return true;
}

template <typename Index, typename Object>
void read_all(const File_Properties& kind, const std::vector<unsigned char>& content,
              const Index& low, const Index& high) {
  if (!write_file<Index>(kind.get_file_name_trunk(), content))
    return;
  try {
    // Opened with the first flag false, while update passes true.
    File_Blocks_Index<Index> index(kind, false, false, work_dir(), "", -1);
    Block_Backend<Index, Object> backend(&index);
    // Each walk has its own catch, so a File_Error in one still lets the next walk run; the outer
    // catch takes errors from opening the index or the backend.
    try {
      // object() forces each record to be decoded, not just stepped over.
      for (auto it = backend.begin_flat(); it != backend.end_flat(); ++it)
        it.object();
    } catch (const File_Error&) {
    }
    try {
      // The lowest index, the one stored in the block and the highest; the set drops repeats when
      // the stored index equals a bound.
      const std::set<Index> request{low, Index(content.data() + 8), high};
      for (auto it = backend.begin_discrete(request.begin(), request.end());
           it != backend.end_discrete(); ++it)
        it.object();
    } catch (const File_Error&) {
    }
    try {
      // One range spanning from the lowest to the highest index, so every entry of the block is
      // requested.
      const std::set<std::pair<Index, Index>> ranges{{low, high}};
      for (auto it = backend.begin_range(ranges.begin(), ranges.end());
           it != backend.end_range(); ++it)
        it.object();
    } catch (const File_Error&) {
    }
  } catch (const File_Error&) {
  }
}

template <typename Index, typename Object>
void update(const File_Properties& kind, const std::vector<unsigned char>& content,
            const std::map<Index, std::set<Object>>& to_delete,
            const std::map<Index, std::set<Object>>& to_insert) {
  if (!write_file<Index>(kind.get_file_name_trunk(), content))
    return;
  try {
    File_Blocks_Index<Index> index(kind, true, false, work_dir(), "", -1);
    Block_Backend<Index, Object> backend(&index);
    Empty_Update_Logger<Index, Object> logger;
    // Deletes and inserts at the stored index, and the area variant also inserts at index 5, so
    // the update must both rewrite the block's entry and place a second one.
    backend.update(to_delete, to_insert, logger);
    // Reads back everything the update wrote, decoding each record.
    for (auto it = backend.begin_flat(); it != backend.end_flat(); ++it)
      it.object();
  } catch (const File_Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Rejects empty input and anything beyond the type byte plus one block.
  if (size < 1 || size > block_size + 1)
    return 0;
  const std::vector<unsigned char> content(data + 1, data + size);
  const Uint31_Index low(0u);
  const Uint31_Index high(0xFFFFFFFFu);
  // Only the remainder counts: byte 7 picks case 1, and remainder 5 falls to the default case.
  switch (data[0] % 6) {
    case 0:
      read_all<Uint31_Index, Way_Skeleton>(*osm_base_settings().WAYS, content, low, high);
      break;
    case 1:
      read_all<Uint31_Index, Relation_Skeleton>(*osm_base_settings().RELATIONS, content, low,
                                                high);
      break;
    case 2:
      read_all<Uint31_Index, Attic<Way_Delta>>(*attic_settings().WAYS, content, low, high);
      break;
    case 3:
      read_all<Tag_Index_Global, Uint32_Index>(*osm_base_settings().NODE_TAGS_GLOBAL, content,
                                               Tag_Index_Global("", ""),
                                               Tag_Index_Global("\xFF", ""));
      break;
    case 4: {
      // The stored index when the content can hold one; shorter content is rejected by write_file
      // anyway, so low only keeps the constructor call valid.
      const Uint31_Index at(content.size() >= 12 ? Uint31_Index(content.data() + 8) : low);
      update<Uint31_Index, Area_Skeleton>(
          *area_settings().AREAS, content, {{at, {Area_Skeleton(1, {})}}},
          {{at, {Area_Skeleton(2, std::vector<Uint31_Index>(30, low))}}, {Uint31_Index(5u), {Area_Skeleton(3, {})}}});
      break;
    }
    default: {
      const Uint31_Index at(content.size() >= 12 ? Uint31_Index(content.data() + 8) : low);
      update<Uint31_Index, Area_Block>(*area_settings().AREA_BLOCKS, content,
                                       {{at, {Area_Block(1, {})}}},
                                       {{at, {Area_Block(4, std::vector<uint64_t>(20, 9))}}});
      break;
    }
  }
  return 0;
}
