#include "elements/bbox_ranges.h"

#include <algorithm>

namespace {

using tessel::coord_detail::compact;
using tessel::coord_detail::interleave;

constexpr uint32_t kTileMask = 0xffff0000u;
constexpr uint32_t kColumnOfPlus180 = 0x6b490000u;
constexpr uint32_t kColumnOfMinus180 = 0x94b60000u;
constexpr uint32_t kWorldIndex = 0x80000080u;
constexpr uint32_t kMaxDepth = 16;
constexpr uint32_t kPlainEnd = 0x80000000u;
constexpr uint32_t kLastIndex = 0xffffffffu;

struct Compound_Level {
  uint32_t side;
  uint32_t tag;
  uint32_t corner_mask;
};

constexpr Compound_Level kLevels[] = {
    {2, 0x1, 0x7ffffffcu},    {8, 0x2, 0x7fffffc0u},     {32, 0x4, 0x7ffffc00u},
    {128, 0x8, 0x7fffc000u},  {512, 0x10, 0x7ffc0000u},  {2048, 0x20, 0x7fc00000u},
    {8192, 0x40, 0x7c000000u}};

bool valid_box(double south, double north, double west, double east) {
  // Written so that a NaN fails every comparison.
  return -90.0 <= south && south <= north && north <= 90.0 && -180.0 <= west &&
         west <= 180.0 && -180.0 <= east && east <= 180.0;
}

// Tile index of the tile whose row starts at lat and whose column starts at
// the signed fixed-point longitude lon.
uint32_t tile_of(uint32_t lat, uint32_t lon) {
  return interleave(lat >> 16, (lon ^ 0x80000000u) >> 16);
}

uint32_t compound(uint32_t tag, uint32_t row, uint32_t column) {
  return 0x80000000u | tag | interleave(row & 0xffffu, column & 0xffffu);
}

void push_single(uint32_t index, std::vector<std::pair<Uint31_Index, Uint31_Index>>& result) {
  result.emplace_back(Uint31_Index(index), Uint31_Index((index + 1) & 0x7fffffffu));
}

int32_t as_signed(uint32_t value) {
  // Two's complement reinterpretation without implementation-defined casts.
  return value < 0x80000000u ? static_cast<int32_t>(value)
                             : static_cast<int32_t>(value - 0x80000000u) - 0x7fffffff - 1;
}

// The node ranges merged where they overlap or touch, to tell whether a
// run of compound indexes already lies inside a plain range.
class Covered_Tiles {
 public:
  explicit Covered_Tiles(const std::set<std::pair<Uint32_Index, Uint32_Index>>& node_ranges) {
    for (const auto& range : node_ranges) {
      const uint64_t first = range.first.value;
      const uint64_t end = range.second.value;
      if (!ranges_.empty() && first <= ranges_.back().second)
        ranges_.back().second = std::max(ranges_.back().second, end);
      else
        ranges_.emplace_back(first, end);
    }
  }

  // Whether the tile indexes from first to end (exclusive) lie in one range.
  bool covers(uint64_t first, uint64_t end) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), std::make_pair(first, ~uint64_t(0)));
    return it != ranges_.begin() && end <= std::prev(it)->second;
  }

  // Whether some range holds a tile index from first to end (exclusive).
  bool meets(uint64_t first, uint64_t end) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), std::make_pair(first, ~uint64_t(0)));
    if (it != ranges_.begin() && first < std::prev(it)->second) return true;
    return it != ranges_.end() && it->first < end;
  }

  // The tile indexes of the aligned square of the given side whose
  // south-west tile is at row and column.
  static std::pair<uint64_t, uint64_t> square(uint32_t row, uint32_t column, uint32_t side) {
    const uint64_t first = interleave(row, column);
    return {first, first + uint64_t(side) * side};
  }

 private:
  std::vector<std::pair<uint64_t, uint64_t>> ranges_;
};

void push_uncovered(const Covered_Tiles& covered, uint32_t index,
                    std::vector<std::pair<Uint31_Index, Uint31_Index>>& result) {
  const uint32_t tile = index & 0x7fffffffu;
  if (!covered.covers(tile, uint64_t(tile) + 1)) push_single(index, result);
}

// The compound indexes of one level (corners `side` apart) along a column
// (rows from `first` to `last`) or along a row (columns from `first` to
// `last`), leaving out those inside a plain range: they add nothing to the
// merged ranges. Runs are tested by the largest aligned square that holds
// them, so a stretch inside the node ranges costs a few tests, not one per
// index, and a stretch away from them is named without further tests.
void add_strip(const Covered_Tiles& covered, uint32_t side, uint32_t tag, bool along_column,
               uint32_t fixed, uint32_t first, uint32_t last,
               std::vector<std::pair<Uint31_Index, Uint31_Index>>& result) {
  for (uint32_t at = first; at <= last;) {
    uint32_t span = side;
    while (span < 0x8000u && at % (2 * span) == 0 && at + 2 * span - side <= last) span *= 2;
    bool inside = false;
    bool outside = false;
    for (; span > side; span /= 2) {
      const uint32_t across = fixed & ~(span - 1);
      const auto tiles = along_column ? Covered_Tiles::square(at, across, span)
                                      : Covered_Tiles::square(across, at, span);
      inside = covered.covers(tiles.first, tiles.second);
      outside = !inside && !covered.meets(tiles.first, tiles.second);
      if (inside || outside) break;
    }
    if (!inside) {
      for (uint32_t next = at; next < at + span; next += side) {
        const uint32_t index = along_column ? compound(tag, next, fixed) : compound(tag, fixed, next);
        if (outside)
          push_single(index, result);
        else
          push_uncovered(covered, index, result);
      }
    }
    at += span;
  }
}

// What blur_index adds for a block, without the indexes that the node
// ranges hold already. Blocks at the southmost row or beyond the rows of
// the world take the plain way, whose wrapped rows this does not follow.
void blur_uncovered(const Covered_Tiles& covered, uint32_t side, uint32_t tag, uint32_t lower,
                    uint32_t upper, std::vector<std::pair<Uint31_Index, Uint31_Index>>& result) {
  const uint32_t m = 0x10000u - side;
  const uint32_t row_lo = compact(lower, 1) & m;
  const uint32_t row_hi = compact(upper, 1) & m;
  const uint32_t col_lo = compact(lower, 0) & m;
  const uint32_t col_hi = compact(upper, 0) & m;
  if (row_lo < side || row_hi >= 0x8000u) {
    blur_index(side, tag, lower, upper, result);
    return;
  }
  add_strip(covered, side, tag, true, (col_lo - side) & 0xffffu, row_lo - side, row_hi, result);
  add_strip(covered, side, tag, false, row_lo - side, col_lo, col_hi, result);
  push_uncovered(covered, compound(tag, row_hi, col_hi), result);
}

}  // namespace

void recursively_calc_ranges(uint32_t lat_lower, uint32_t lat_upper, int32_t lon_lower,
                             int32_t lon_upper, uint32_t depth,
                             std::vector<std::pair<uint32_t, uint32_t>>& result) {
  const uint32_t lon_lo = static_cast<uint32_t>(lon_lower);
  const uint32_t lon_hi = static_cast<uint32_t>(lon_upper);
  // An inverted rectangle or one that straddles blocks would otherwise
  // recurse below single tiles.
  if (depth > kMaxDepth || lat_lower > lat_upper || lon_lo > lon_hi) return;

  const uint32_t span = (kTileMask >> depth) & kTileMask;
  if (lat_lower + span == lat_upper && lon_lo + span == lon_hi) {
    result.emplace_back(tile_of(lat_lower, lon_lo), tile_of(lat_upper, lon_hi) + 1);
    return;
  }

  const uint32_t half = (span / 2) & kTileMask;
  const uint32_t mid_lat = lat_lower | half;
  const uint32_t mid_lon = lon_lo | half;
  const bool cross_lat = (lat_upper | half) != mid_lat;
  const bool cross_lon = (lon_hi | half) != mid_lon;

  struct Piece {
    uint32_t lower;
    uint32_t upper;
  };
  Piece lat_pieces[2] = {{lat_lower, lat_upper}, {0, 0}};
  Piece lon_pieces[2] = {{lon_lo, lon_hi}, {0, 0}};
  if (cross_lat) {
    lat_pieces[0] = {lat_lower, mid_lat};
    lat_pieces[1] = {mid_lat + 0x10000u, lat_upper};
  }
  if (cross_lon) {
    lon_pieces[0] = {lon_lo, mid_lon};
    lon_pieces[1] = {mid_lon + 0x10000u, lon_hi};
  }
  for (int i = 0; i < (cross_lat ? 2 : 1); ++i) {
    for (int j = 0; j < (cross_lon ? 2 : 1); ++j) {
      recursively_calc_ranges(lat_pieces[i].lower, lat_pieces[i].upper,
                              as_signed(lon_pieces[j].lower), as_signed(lon_pieces[j].upper),
                              depth + 1, result);
    }
  }
}

std::vector<std::pair<uint32_t, uint32_t>> calc_ranges(double south, double north, double west,
                                                       double east) {
  std::vector<std::pair<uint32_t, uint32_t>> result;
  if (!valid_box(south, north, west, east)) return result;

  const uint32_t lat_lower = ilat(south) & kTileMask;
  const uint32_t lat_upper = ilat(north) & kTileMask;
  const int32_t lon_lower = as_signed(static_cast<uint32_t>(ilon(west)) & kTileMask);
  const int32_t lon_upper = as_signed(static_cast<uint32_t>(ilon(east)) & kTileMask);
  const int32_t last_column = as_signed(kTileMask);

  auto part = [&](int32_t from, int32_t to) {
    recursively_calc_ranges(lat_lower, lat_upper, from, to, 1, result);
  };

  if (west <= east) {
    if (lon_lower < 0 && 0 <= lon_upper) {
      part(0, lon_upper);
      part(lon_lower, last_column);
    } else {
      part(lon_lower, lon_upper);
    }
    return result;
  }

  // Across the antimeridian: first from west to +180, then from -180 to east.
  const int32_t plus_180 = as_signed(kColumnOfPlus180);
  const int32_t minus_180 = as_signed(kColumnOfMinus180);
  if (lon_lower >= 0) {
    part(lon_lower, plus_180);
  } else {
    part(lon_lower, last_column);
    part(0, plus_180);
  }
  if (lon_upper < 0) {
    part(minus_180, lon_upper);
  } else {
    part(minus_180, last_column);
    part(0, lon_upper);
  }
  return result;
}

std::set<std::pair<Uint32_Index, Uint32_Index>> get_ranges_32(double south, double north,
                                                              double west, double east) {
  std::set<std::pair<Uint32_Index, Uint32_Index>> result;
  for (const auto& range : calc_ranges(south, north, west, east))
    result.insert(result.end(), {Uint32_Index(range.first), Uint32_Index(range.second)});
  return result;
}

void add_decomp_range(const std::pair<Uint32_Index, Uint32_Index>& range,
                      std::vector<std::pair<Uint32_Index, Uint32_Index>>& result) {
  // 64 bits so that a range ending at 2^32 - 1 cannot wrap.
  uint64_t i = range.first.value;
  const uint64_t end = range.second.value;
  while (i < end) {
    uint64_t size = 1;
    for (unsigned k = 15; k > 0; --k) {
      const uint64_t candidate = uint64_t(1) << (2 * k);
      if (i % candidate == 0 && i + candidate <= end) {
        size = candidate;
        break;
      }
    }
    result.emplace_back(Uint32_Index(i), Uint32_Index(i + size));
    i += size;
  }
}

void blur_index(uint32_t side, uint32_t tag, uint32_t lower, uint32_t upper,
                std::vector<std::pair<Uint31_Index, Uint31_Index>>& result) {
  const uint32_t m = 0x10000u - side;
  const uint32_t row_lo = compact(lower, 1) & m;
  const uint32_t row_hi = compact(upper, 1) & m;
  const uint32_t col_lo = compact(lower, 0) & m;
  const uint32_t col_hi = compact(upper, 0) & m;

  // West column; the southmost block row has nothing further south.
  for (uint32_t r = row_lo < side ? row_lo : row_lo - side; r <= row_hi; r += side)
    push_single(compound(tag, r, col_lo - side), result);
  // South row; below row 0 this names the wrapped row, which holds nothing.
  for (uint32_t c = col_lo; c <= col_hi; c += side)
    push_single(compound(tag, row_lo - side, c), result);
  push_single(compound(tag, row_hi, col_hi), result);
}

std::set<std::pair<Uint31_Index, Uint31_Index>> calc_parents(
    const std::set<std::pair<Uint32_Index, Uint32_Index>>& node_ranges) {
  std::vector<std::pair<Uint32_Index, Uint32_Index>> blocks;
  for (const auto& range : node_ranges) add_decomp_range(range, blocks);

  const Covered_Tiles covered(node_ranges);
  std::vector<std::pair<Uint31_Index, Uint31_Index>> ranges;
  ranges.emplace_back(Uint31_Index(kWorldIndex), Uint31_Index(kWorldIndex + 1));
  // Small blocks in a row mostly lie in the same square of a level and would
  // name the same compound indexes again; the blocks come in index order, so
  // a repeat follows directly.
  constexpr size_t kLevelCount = sizeof kLevels / sizeof kLevels[0];
  std::pair<uint32_t, uint32_t> previous[kLevelCount];
  bool any_previous = false;
  for (const auto& block : blocks) {
    const uint32_t first = block.first.value;
    const uint32_t last = block.second.value - 1;
    // A block that ends with the plain indexes cannot end at 2^31: in way
    // index order that value sorts before every plain index. It ends at the
    // last index instead, a compound index of rows beyond the poles.
    const uint32_t end = block.second.value < kPlainEnd ? block.second.value : kLastIndex;
    ranges.emplace_back(Uint31_Index(first), Uint31_Index(end));
    for (size_t i = 0; i < kLevelCount; ++i) {
      const Compound_Level& level = kLevels[i];
      const std::pair<uint32_t, uint32_t> corners(first & level.corner_mask,
                                                  last & level.corner_mask);
      if (any_previous && corners == previous[i]) continue;
      previous[i] = corners;
      blur_uncovered(covered, level.side, level.tag, corners.first, corners.second, ranges);
    }
    any_previous = true;
  }
  std::sort(ranges.begin(), ranges.end());

  std::set<std::pair<Uint31_Index, Uint31_Index>> result;
  auto current = ranges.front();
  for (auto it = ranges.begin() + 1; it != ranges.end(); ++it) {
    if (current.second < it->first) {
      result.insert(result.end(), current);
      current.first = it->first;
    }
    if (current.second < it->second) current.second = it->second;
  }
  result.insert(result.end(), current);
  return result;
}
