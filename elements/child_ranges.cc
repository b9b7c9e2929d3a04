/*
 * Expands parent way and relation indexes into what lies inside their areas. A plain parent stands
 * for itself. A compound parent has a level bit among bits 0 to 6, which area_of_compound turns
 * into a corner tile and quarter side; both functions then enumerate that square of two by two
 * quarters.
 */
#include "elements/child_ranges.h"

#include <algorithm>

namespace {

using tessel::coord_detail::compact;
using tessel::coord_detail::interleave;

constexpr uint32_t kCompoundBit = 0x80000000u;
// None of the level bits 0 to 6 is set, so area_of_compound reads this index as the world.
constexpr uint32_t kWorldIndex = 0x80000080u;
constexpr unsigned kLevelCount = 7;

// Block side in tiles and corner mask of the levels 1 to 7.
constexpr uint32_t kSides[kLevelCount] = {2, 8, 32, 128, 512, 2048, 8192};
constexpr uint32_t kCornerMasks[kLevelCount] = {0x7ffffffcu, 0x7fffffc0u, 0x7ffffc00u,
                                               0x7fffc000u, 0x7ffc0000u, 0x7fc00000u,
                                               0x7c000000u};

// Area of a parent in tiles, with the side of one of its quarters.
struct Parent_Area {
  uint32_t row;
  uint32_t column;
  uint32_t quarter;
};

// The lowest set level bit picks the level. The corner mask strips the tag bits, and compact
// splits what remains into row and column.
Parent_Area area_of_compound(uint32_t parent) {
  for (unsigned level = 0; level < kLevelCount; ++level) {
    if (parent & (1u << level)) {
      const uint32_t corner = parent & kCornerMasks[level];
      return {compact(corner, 1), compact(corner, 0), kSides[level]};
    }
  }
  return {0, 0, 0x8000u};  // the world
}

uint32_t tile(uint32_t row, uint32_t column) {
  return interleave(row & 0xffffu, column & 0xffffu);
}

}  // namespace

std::vector<Uint31_Index> calc_children(const std::vector<uint32_t>& parents) {
  std::vector<Uint31_Index> result;
  for (uint32_t parent : parents) {
    if (!(parent & kCompoundBit)) {
      result.emplace_back(parent);
      continue;
    }
    const Parent_Area area = area_of_compound(parent);
    // The world's area is 0x8000 rows by 0x10000 columns.
    const uint64_t rows = 2 * uint64_t(area.quarter);
    const uint64_t columns = area.quarter == 0x8000u ? 0x10000u : rows;
    if (area.quarter == 0x8000u) result.emplace_back(kWorldIndex);

    // Levels run from coarsest to finest. A child's area is two blocks square, so its corner steps
    // one block at a time while the whole square fits. For a level-1 parent, 16 tiles wide,
    // level-0 corners run 0 to 12 in steps of 2: 7 by 7 gives 49 children.
    for (unsigned level = kLevelCount; level-- > 0;) {
      const uint64_t side = kSides[level];
      const uint32_t tag = kCompoundBit | (1u << level);
      // 64-bit offsets: a level coarser than the parent must yield nothing
      // rather than wrap around.
      for (uint64_t dr = 0; dr + 2 * side <= rows; dr += side) {
        for (uint64_t dc = 0; dc + 2 * side <= columns; dc += side) {
          const uint32_t index = tile(area.row + uint32_t(dr), area.column + uint32_t(dc));
          result.emplace_back((index & kCornerMasks[level]) | tag);
        }
      }
    }
    // Last, every tile of the area is added as a plain index.
    for (uint64_t dr = 0; dr < rows; ++dr)
      for (uint64_t dc = 0; dc < columns; ++dc)
        result.emplace_back(tile(area.row + uint32_t(dr), area.column + uint32_t(dc)));
  }
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

std::set<std::pair<Uint32_Index, Uint32_Index>> calc_node_children_ranges(
    const std::vector<uint32_t>& parents) {
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (uint32_t parent : parents) {
    if (!(parent & kCompoundBit)) {
      ranges.emplace_back(parent, parent + 1);
      continue;
    }
    const Parent_Area area = area_of_compound(parent);
    const uint32_t s = area.quarter;
    for (uint32_t dr : {0u, s}) {
      for (uint32_t dc : {0u, s}) {
        const uint32_t row = area.row + dr;
        const uint32_t column = area.column + dc;
        // An aligned quarter of s by s tiles covers consecutive tile indexes, so one range from
        // its first tile to its last tile plus one covers it.
        ranges.emplace_back(tile(row, column), tile(row + s - 1, column + s - 1) + 1);
      }
    }
  }
  std::sort(ranges.begin(), ranges.end());

  std::set<std::pair<Uint32_Index, Uint32_Index>> result;
  uint32_t end = 0;
  // With ranges sorted by start, each keeps only its part past the furthest end so far: [0,4) and
  // [2,6) give [0,4) and [4,6). A range wholly covered is dropped.
  for (const auto& range : ranges) {
    const uint32_t start = std::max(end, range.first);
    if (range.second > start) result.insert({Uint32_Index(start), Uint32_Index(range.second)});
    end = std::max(end, range.second);
  }
  return result;
}
