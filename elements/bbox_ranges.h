#ifndef TESSEL_ELEMENTS_BBOX_RANGES_H
#define TESSEL_ELEMENTS_BBOX_RANGES_H

// Index ranges that a box covers: the node tile ranges of the box, and from
// them the way and relation index ranges (plain and compound) under which an
// element touching those tiles may be stored. Ranges are half-open and
// coarse; exact tests come later.

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "storage/index_types.h"

// Node tile index ranges of the box, part by part (the longitude interval is
// cut at 0 and at the antimeridian), each part in tile index order.
// A box outside the world, with south above north or with a NaN bound
// gives no ranges.
std::vector<std::pair<uint32_t, uint32_t>> calc_ranges(double south, double north, double west,
                                                       double east);

// Appends the maximal aligned square blocks of the tile rectangle whose first
// and last rows start at lat_lower and lat_upper and whose first and last
// columns start at lon_lower and lon_upper (fixed point, tile aligned). The
// rectangle must lie in one half of the longitude space.
void recursively_calc_ranges(uint32_t lat_lower, uint32_t lat_upper, int32_t lon_lower,
                             int32_t lon_upper, uint32_t depth,
                             std::vector<std::pair<uint32_t, uint32_t>>& result);

// The ranges of calc_ranges as an ordered set.
std::set<std::pair<Uint32_Index, Uint32_Index>> get_ranges_32(double south, double north,
                                                              double west, double east);

// Every plain and compound way or relation index whose area can meet the
// given node ranges, merged, in Uint31_Index order. Always holds the world
// index.
std::set<std::pair<Uint31_Index, Uint31_Index>> calc_parents(
    const std::set<std::pair<Uint32_Index, Uint32_Index>>& node_ranges);

// Appends the aligned square blocks (4^k consecutive tile indexes starting at
// a multiple of 4^k) that make up the range.
void add_decomp_range(const std::pair<Uint32_Index, Uint32_Index>& range,
                      std::vector<std::pair<Uint32_Index, Uint32_Index>>& result);

// Appends, as one-index ranges, the compound indexes of one level (block side
// `side` tiles, tag bit `tag`) whose corner block lies one block west or south
// of the node block from `lower` to `upper` (tile indexes with the level's
// corner mask applied), and the one at the block's north-east corner block.
void blur_index(uint32_t side, uint32_t tag, uint32_t lower, uint32_t upper,
                std::vector<std::pair<Uint31_Index, Uint31_Index>>& result);

#endif
