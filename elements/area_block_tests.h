#ifndef TESSEL_ELEMENTS_AREA_BLOCK_TESTS_H
#define TESSEL_ELEMENTS_AREA_BLOCK_TESTS_H

// How points, segments and relations stand to the outline pieces of an
// area (or polygon) stored as area blocks. Every test looks at one block
// only; callers combine the answers of all blocks of one area at one block
// index. Points of a block are block points: the lower word and, in bits 32
// to 39, the low byte of the upper word; the block index supplies the rest.

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "storage/area_records.h"
#include "storage/element_records.h"
#include "storage/index_types.h"

// Answers of the point test.
constexpr int ON_AREA_BORDER = 1;
// Answer of the segment tests for a proper crossing.
constexpr int SEGMENTS_CROSS = 8;

// A block point decoded: the latitude fixed point unsigned, the longitude
// fixed point signed. Decoding is the costly part of a test, so callers
// that test many positions against the same blocks decode them once.
struct Block_Point {
  uint32_t lat;
  int32_t lon;
};

// A polyline of decoded points, held elsewhere.
struct Block_Points {
  const Block_Point* data;
  size_t size;

  Block_Points(const Block_Point* data_, size_t size_) : data(data_), size(size_) {}
  Block_Points(const std::vector<Block_Point>& points) : data(points.data()), size(points.size()) {}
};

// One point of a block. With block index 0 the coordinates are local to the
// block: the low 20 bits of the latitude and of the biased longitude, the
// longitude with bit 31 set. Blocks of one index share all higher bits, so
// local coordinates compare and subtract like the full ones.
Block_Point decode_block_point(uint32_t block_index, uint64_t point);
std::vector<Block_Point> decode_block_points(uint32_t block_index, const Area_Block& block);

// The block's contribution to the crossing parity of a line running due
// south from the point: 0, 2, 4 or 6 (a crossing flips bits 2 and 4 once
// each), or ON_AREA_BORDER when the point lies on the block's polyline.
// The latitude is fixed point unsigned, the longitude fixed point signed.
int check_area_points(Block_Points polyline, uint32_t lat, int32_t lon);
int check_area_block(uint32_t block_index, const Area_Block& block, uint32_t lat, int32_t lon);

// Whether segment a-b (a west of b) and segment c-d meet: SEGMENTS_CROSS
// for a crossing inside a-b, 1 for parallel segments within one unit of
// each other, else 0. Coordinates are local ones (see intersects_inner).
int ordered_a_intersects_inner(uint32_t a_lat, uint32_t a_lon, uint32_t b_lat, uint32_t b_lon,
                               uint32_t c_lat, uint32_t c_lon, uint32_t d_lat, uint32_t d_lon);

// The first deciding answer of ordered_a_intersects_inner over the segment
// pairs of two blocks of the same block index (the block under test first),
// compared in coordinates local to the block (the points forms take
// polylines decoded with block index 0).
int intersects_inner(Block_Points first, Block_Points second);
int intersects_inner(const Area_Block& first, const Area_Block& second);

// Folds the point test answers of the midpoints of the first block's
// segments against the second block into `state`: ON_AREA_BORDER sets it,
// any other answer is combined by exclusive or. Local coordinates, as for
// intersects_inner.
void has_inner_points(Block_Points first, Block_Points second, int& state);
void has_inner_points(const Area_Block& first, const Area_Block& second, int& state);

namespace tessel::area_tests_detail {

inline const Relation_Skeleton& relation_of(const Relation_Skeleton& relation) { return relation; }
inline const Relation_Skeleton& relation_of(const Attic<Relation_Skeleton>& relation) {
  return relation;
}

template <typename Index, typename Object, typename Id>
bool listed(const std::vector<std::pair<Index, const Object*>>& sorted, const Id& id) {
  auto found = std::lower_bound(
      sorted.begin(), sorted.end(), id,
      [](const std::pair<Index, const Object*>& entry, const Id& wanted) {
        return entry.second->id < wanted;
      });
  return found != sorted.end() && found->second->id == id;
}

}  // namespace tessel::area_tests_detail

// Keeps the relations (current or historic) that have a node member or a
// way member in the id-sorted lists; relation members are never looked up.
// Entries stay in the map, possibly empty.
template <typename Object>
void filter_relations_expensive(
    const std::vector<std::pair<Uint32_Index, const Node_Skeleton*>>& nodes_by_id,
    const std::vector<std::pair<Uint31_Index, const Way_Skeleton*>>& ways_by_id,
    std::map<Uint31_Index, std::vector<Object>>& relations) {
  using tessel::area_tests_detail::listed;
  for (auto& entry : relations) {
    std::vector<Object> kept;
    for (Object& relation : entry.second) {
      for (const Relation_Entry& member :
           tessel::area_tests_detail::relation_of(relation).members) {
        const bool inside =
            (member.type == Relation_Entry::NODE && listed(nodes_by_id, member.ref)) ||
            (member.type == Relation_Entry::WAY &&
             listed(ways_by_id, Uint32_Index(uint32_t(member.ref.value))));
        if (inside) {
          kept.push_back(std::move(relation));
          break;
        }
      }
    }
    entry.second.swap(kept);
  }
}

#endif
