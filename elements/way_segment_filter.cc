/*
 * Turns a way's positions into the compound indexes of its segments and binds the generic range
 * filter in the header to current and historic ways. segment_idxs takes the tile (upper word) of
 * each position and hands the tiles to calc_segment_idxs, which the header's has_segment_in merges
 * against sorted ranges.
 */
#include "elements/way_segment_filter.h"

#include <algorithm>

#include "elements/index_arith.h"

std::vector<Uint31_Index> calc_segment_idxs(const std::vector<uint32_t>& tiles) {
  std::vector<Uint31_Index> result;
  for (size_t i = 0; i + 1 < tiles.size(); ++i) {
    const uint32_t index = calc_index({tiles[i], tiles[i + 1]});
    // Only indexes with the top bit set, the compound ones, are kept. Example: tiles {t, t, u}
    // give the pairs (t, t) and (t, u), and a pair adds an entry only if its index has that bit.
    if (index & 0x80000000u) result.emplace_back(index);
  }
  // Sorted and without repeats, so has_segment_in can walk the list and the ranges forward
  // together in one pass.
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

std::vector<Uint31_Index> segment_idxs(const std::vector<Quad_Coord>& positions) {
  std::vector<uint32_t> tiles;
  tiles.reserve(positions.size());
  for (const Quad_Coord& position : positions) tiles.push_back(position.upper_word);
  return calc_segment_idxs(tiles);
}

void filter_ways_by_ranges(std::map<Uint31_Index, std::vector<Way_Skeleton>>& ways,
                           const std::set<std::pair<Uint31_Index, Uint31_Index>>& ranges) {
  filter_ways_by_ranges_generic<Way_Skeleton>(ways, ranges);
}

void filter_ways_by_ranges(std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>>& ways,
                           const std::set<std::pair<Uint31_Index, Uint31_Index>>& ranges) {
  filter_ways_by_ranges_generic<Attic<Way_Skeleton>>(ways, ranges);
}
