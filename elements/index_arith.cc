#include "elements/index_arith.h"

#include <algorithm>

#include "storage/index_types.h"

namespace {

constexpr uint32_t kCompoundMarker = 0x80000000u;
constexpr uint32_t kWholeWorld = 0x80000080u;
constexpr unsigned kTopLevel = 6;

// Grid units from a square's corner to the next aligned corner of its level.
uint32_t alignment(unsigned level) { return 1u << (2 * level + 1); }

uint32_t corner_mask(unsigned level) { return ~(alignment(level) - 1u); }

uint32_t compound_index(unsigned level, uint32_t lat, uint32_t lon) {
  using tessel::coord_detail::interleave;
  return kCompoundMarker | (interleave(lat & 0xFFFFu, lon & 0xFFFFu) & 0x7FFFFFFFu) |
         (1u << level);
}

struct Grid_Box {
  uint32_t lat_min;
  uint32_t lat_max;
  uint32_t lon_min;
  uint32_t lon_max;
};

// Level of a compound index: its lowest set bit among bits 0 to 6.
// Returns false when none is set (the whole world).
bool compound_level(uint32_t index, unsigned& level) {
  for (unsigned k = 0; k <= kTopLevel; ++k) {
    if (index & (1u << k)) {
      level = k;
      return true;
    }
  }
  return false;
}

}  // namespace

uint32_t calc_index(const std::vector<uint32_t>& indexes) {
  using tessel::coord_detail::compact;
  if (indexes.empty()) return 0xFEu;

  Grid_Box total{0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0};
  for (uint32_t index : indexes) {
    Grid_Box box;
    if (!(index & kCompoundMarker)) {
      const uint32_t lat = compact(index, 1);
      const uint32_t lon = compact(index, 0);
      box = Grid_Box{lat, lat, lon, lon};
    } else {
      unsigned level = 0;
      if (!compound_level(index, level)) return kWholeWorld;
      const uint32_t side = 2 * alignment(level);
      // The marker bit is not part of the corner's latitude.
      const uint32_t lat = compact(index & 0x7FFFFFFFu, 1) & corner_mask(level);
      const uint32_t lon = compact(index, 0) & corner_mask(level);
      box = Grid_Box{lat, lat + side - 1, lon, (lon + side - 1) & 0xFFFFu};
    }
    total.lat_min = std::min(total.lat_min, box.lat_min);
    total.lat_max = std::max(total.lat_max, box.lat_max);
    total.lon_min = std::min(total.lon_min, box.lon_min);
    total.lon_max = std::max(total.lon_max, box.lon_max);
  }

  if (total.lat_min == total.lat_max && total.lon_min == total.lon_max)
    return indexes.front();

  for (unsigned k = 0; k <= kTopLevel; ++k) {
    const uint32_t mask = corner_mask(k);
    const uint32_t limit = 2 * alignment(k) - 1;
    // Unsigned differences: a northern or eastern bound below the southern or
    // western one (a square wrapping past the grid's end) fails every level.
    const uint32_t lat_span = ((total.lat_max & 0x7FFFu) & mask) - (total.lat_min & mask);
    const uint32_t lon_span = (total.lon_max & mask) - (total.lon_min & mask);
    if (lat_span <= limit && lon_span <= limit)
      return compound_index(k, total.lat_min & mask, total.lon_min & mask);
  }
  return kWholeWorld;
}

std::vector<uint32_t> calc_parents(const std::vector<uint32_t>& indexes) {
  using tessel::coord_detail::compact;
  std::vector<uint32_t> result{kWholeWorld};
  for (uint32_t index : indexes) {
    result.push_back(index);
    const uint32_t lat = compact(index, 1);
    const uint32_t lon = compact(index, 0);
    for (unsigned k = 0; k <= kTopLevel; ++k) {
      const uint32_t a = alignment(k);
      const uint32_t la = lat & corner_mask(k);
      const uint32_t lo = lon & corner_mask(k);
      // The squares of a level overlap by half: two corners per axis hold
      // the point.
      result.push_back(compound_index(k, la - a, lo - a));
      result.push_back(compound_index(k, la, lo - a));
      result.push_back(compound_index(k, la - a, lo));
      result.push_back(compound_index(k, la, lo));
    }
  }
  std::sort(result.begin(), result.end(), [](uint32_t lhs, uint32_t rhs) {
    return Uint31_Index(lhs) < Uint31_Index(rhs);
  });
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}
