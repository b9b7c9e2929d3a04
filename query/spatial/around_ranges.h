#ifndef TESSEL_QUERY_SPATIAL_AROUND_RANGES_H
#define TESSEL_QUERY_SPATIAL_AROUND_RANGES_H

// Node index ranges that an around search reads: the tiles of the
// reference geometry, widened by the radius. Ranges are half-open.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "storage/index_types.h"

using Node_Ranges = std::set<std::pair<Uint32_Index, Uint32_Index>>;
using Way_Ranges = std::set<std::pair<Uint31_Index, Uint31_Index>>;

// The index that follows in the index order of each kind: plain way
// indexes are followed by their compound form.
inline Uint32_Index successor(const Uint32_Index& index) { return Uint32_Index(index.value + 1); }
inline Uint31_Index successor(const Uint31_Index& index) {
  return Uint31_Index(index.value & 0x80000000u ? (index.value & 0x7fffffffu) + 1
                                                : index.value | 0x80000000u);
}

// The one-tile range of the node tile holding the position.
Node_Ranges position_ranges(double lat, double lon);

// One range per run of consecutive keys of the map; the elements are not
// looked at.
template <typename Index, typename Object>
std::set<std::pair<Index, Index>> key_ranges(const std::map<Index, std::vector<Object>>& map) {
  std::set<std::pair<Index, Index>> result;
  auto it = map.begin();
  while (it != map.end()) {
    const Index first = it->first;
    Index end = successor(it->first);
    for (++it; it != map.end() && it->first == end; ++it) end = successor(it->first);
    result.insert({first, end});
  }
  return result;
}

// Both sets merged: overlapping and touching ranges become one.
template <typename Index>
std::set<std::pair<Index, Index>> merged_ranges(const std::set<std::pair<Index, Index>>& a,
                                                const std::set<std::pair<Index, Index>>& b) {
  // Merged in a flat list: copying a set of many ranges costs more than
  // the merge itself.
  std::vector<std::pair<Index, Index>> all;
  all.reserve(a.size() + b.size());
  std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(all));
  std::set<std::pair<Index, Index>> result;
  auto it = all.begin();
  if (it == all.end()) return result;
  std::pair<Index, Index> current = *it;
  for (++it; it != all.end(); ++it) {
    if (current.second < it->first) {
      result.insert(result.end(), current);
      current = *it;
    } else if (current.second < it->second) {
      current.second = it->second;
    }
  }
  result.insert(result.end(), current);
  return result;
}

// The node tiles under the way and relation indexes: a plain index stands
// for its own tile, a compound index for the four quarter blocks of its
// square.
Node_Ranges node_ranges_of(const Way_Ranges& ranges);

// The range cut into aligned square blocks of 4^13, 4^12 ... 4 tiles where
// they fit, single tiles elsewhere.
Node_Ranges blockwise_split(const Node_Ranges& ranges);

// The ranges widened by the radius in meters, block by block. The check
// runs every few thousand ranges made; it may end the work by throwing.
Node_Ranges expand(const Node_Ranges& ranges, double radius,
                   const std::function<void()>& check = std::function<void()>());

// The node ranges covering a box whose edges may lie beyond the poles or
// beyond the antimeridian: latitudes are clamped to +-90, a box that
// reaches a pole or spans all longitudes covers every longitude, and
// longitudes beyond +-180 wrap to the other side.
Node_Ranges wrapped_box_ranges(double south, double north, double west, double east);

#endif
