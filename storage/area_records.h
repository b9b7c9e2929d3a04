#ifndef TESSEL_STORAGE_AREA_RECORDS_H
#define TESSEL_STORAGE_AREA_RECORDS_H

// Records of the area files, both read and written by the block backend.

#include <cstdint>
#include <utility>
#include <vector>

#include "storage/element_records.h"
#include "storage/index_types.h"
#include "storage/little_endian.h"

// An area and the indexes of the blocks that hold its outline.
struct Area_Skeleton {
  uint32_t id = 0;
  std::vector<Uint31_Index> block_indexes;

  Area_Skeleton() = default;
  Area_Skeleton(uint32_t id_, std::vector<Uint31_Index> block_indexes_)
      : id(id_), block_indexes(std::move(block_indexes_)) {}
  explicit Area_Skeleton(const void* data) : id(tessel::le::load32(data)) {
    tessel::records::read_list(tessel::le::at(data, 8), tessel::le::load32(tessel::le::at(data, 4)),
                               block_indexes);
  }

  static uint32_t size_of(const void* data) {
    return tessel::le::saturated_size(8 + 4 * uint64_t(tessel::le::load32(tessel::le::at(data, 4))));
  }
  uint32_t size_of() const {
    return tessel::le::saturated_size(8 + 4 * uint64_t(block_indexes.size()));
  }
  void to_data(void* data) const {
    tessel::records::check_count(block_indexes.size(), 0xFFFFFFFFu, "area block index list");
    tessel::le::store32(data, id);
    tessel::le::store32(tessel::le::at(data, 4), static_cast<uint32_t>(block_indexes.size()));
    tessel::records::write_list(tessel::le::at(data, 8), block_indexes);
  }

  // Same id, same record: an update replaces a stored area by its id alone.
  bool operator<(const Area_Skeleton& rhs) const { return id < rhs.id; }
};

// A polyline of an area inside one block; only the low 40 bits of each
// point are stored.
struct Area_Block {
  uint32_t id = 0;
  std::vector<uint64_t> points;

  Area_Block() = default;
  Area_Block(uint32_t id_, std::vector<uint64_t> points_) : id(id_), points(std::move(points_)) {}
  explicit Area_Block(const void* data) : id(tessel::le::load32(data)) {
    const uint32_t count = tessel::le::load16(tessel::le::at(data, 4));
    points.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
      points.push_back(tessel::le::load40(tessel::le::at(data, 6 + 5 * i)));
  }

  static uint32_t size_of(const void* data) {
    return 6 + 5 * uint32_t(tessel::le::load16(tessel::le::at(data, 4)));
  }
  uint32_t size_of() const { return tessel::le::saturated_size(6 + 5 * uint64_t(points.size())); }
  void to_data(void* data) const {
    tessel::records::check_count(points.size(), 0xFFFF, "area block point list");
    tessel::le::store32(data, id);
    tessel::le::store16(tessel::le::at(data, 4), static_cast<uint16_t>(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
      tessel::le::store40(tessel::le::at(data, 6 + 5 * i), points[i]);
  }

  // By id, then point by point; a prefix sorts first.
  bool operator<(const Area_Block& rhs) const {
    if (id != rhs.id) return id < rhs.id;
    return points < rhs.points;
  }
  bool operator==(const Area_Block& rhs) const { return id == rhs.id && points == rhs.points; }
  bool operator!=(const Area_Block& rhs) const { return !(*this == rhs); }
};

// One piece of a segment inside one block cell. Both ends are block points
// (low 40 bits of the point code); the full code of an end is
// (block_index << 32) | point.
struct Aligned_Segment {
  uint32_t block_index = 0;
  uint64_t first = 0;
  uint64_t second = 0;

  // Pieces group by block alone; their order inside a block is kept by
  // stable sorting.
  bool operator<(const Aligned_Segment& rhs) const { return block_index < rhs.block_index; }
  bool operator==(const Aligned_Segment& rhs) const {
    return block_index == rhs.block_index && first == rhs.first && second == rhs.second;
  }
};

#endif
