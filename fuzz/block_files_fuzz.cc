// Feeds arbitrary index, void-block and data files to the block index and
// the block reader, and the same bytes as map index, void-block and map file
// to the map reader: every damage must end in File_Error, never a crash.
//
// Input: u16 length of the index file, u16 length of the void-block file,
// then the index file, the void-block file and the data file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/file_blocks.h"
#include "storage/index_types.h"
#include "storage/random_file.h"
#include "storage/settings.h"
#include "storage/tag_records.h"

namespace {

const std::string& work_dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/tessel_block_fuzz_XXXXXX";
    if (!mkdtemp(pattern))
      std::abort();
    return std::string(pattern) + "/";
  }();
  return dir;
}

void put(const std::string& name, const uint8_t* data, std::size_t size) {
  FILE* file = std::fopen(name.c_str(), "wb");
  if (!file)
    std::abort();
  if (size > 0)
    std::fwrite(data, 1, size, file);
  std::fclose(file);
}

template <typename Index>
void exercise(const File_Properties& kind, bool writeable) {
  try {
    File_Blocks_Index<Index> index(kind, writeable, false, work_dir(), "", -1);
    File_Blocks<Index, typename std::set<Index>::const_iterator> blocks(&index);
    std::vector<unsigned char> buffer(blocks.block_bytes());
    int visited = 0;
    for (auto it = blocks.flat_walk_begin(); it != blocks.flat_walk_end() && visited < 64;
         ++it, ++visited) {
      try {
        blocks.read_block(it, buffer.data());
      } catch (const File_Error&) {
      }
      try {
        blocks.read_block(it);
      } catch (const File_Error&) {
      }
    }
  } catch (const File_Error&) {
  } catch (const std::runtime_error&) {
    // LZ4 named in the header.
  }
}

void exercise_map(bool writeable) {
  try {
    Random_File_Index index(*osm_base_settings().NODES, writeable, false, work_dir(), "", -1);
    Random_File<Uint64, Uint32_Index> map(&index);
    for (uint64_t id : {uint64_t(0), uint64_t(70000), uint64_t(1) << 20, uint64_t(1) << 42}) {
      try {
        map.get(Uint64(id));
      } catch (const File_Error&) {
      }
    }
  } catch (const File_Error&) {
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 4)
    return 0;
  const std::size_t index_size = data[0] | data[1] << 8;
  const std::size_t void_size = data[2] | data[3] << 8;
  data += 4;
  size -= 4;
  if (index_size + void_size > size)
    return 0;
  // Node and area-tag kinds cover fixed and variable index forms.
  for (const File_Properties* kind :
       {osm_base_settings().NODES, area_settings().AREA_TAGS_LOCAL}) {
    const std::string data_name =
        work_dir() + kind->get_file_name_trunk() + kind->get_data_suffix();
    put(data_name + kind->get_index_suffix(), data, index_size);
    put(data_name + kind->get_shadow_suffix(), data + index_size, void_size);
    put(data_name, data + index_size + void_size, size - index_size - void_size);
  }
  const std::string map_name = work_dir() + "nodes.map";
  put(map_name + ".idx", data, index_size);
  put(map_name + ".shadow", data + index_size, void_size);
  put(map_name, data + index_size + void_size, size - index_size - void_size);
  for (bool writeable : {false, true}) {
    exercise_map(writeable);
    exercise<Uint32_Index>(*osm_base_settings().NODES, writeable);
    exercise<Tag_Index_Local>(*area_settings().AREA_TAGS_LOCAL, writeable);
  }
  return 0;
}
