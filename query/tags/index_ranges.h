#ifndef TESSEL_QUERY_TAGS_INDEX_RANGES_H
#define TESSEL_QUERY_TAGS_INDEX_RANGES_H

// Where a query's candidates lie: index range sets, intersected with each
// other and with the 256-wide blocks of the coarse indexes that the tag
// lookup found, and the range that holds exactly one index.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "storage/index_types.h"

namespace tessel::ranges_detail {

constexpr uint32_t TOP_BIT = 0x80000000u;
constexpr uint32_t LOW_BITS = 0x7fffffffu;

// Number of index values in [first, second), in the index order.
inline uint64_t width(const Uint32_Index& first, const Uint32_Index& second) {
  return uint32_t(second.value - first.value);
}
inline uint64_t width(const Uint31_Index& first, const Uint31_Index& second) {
  return uint32_t(2 * ((second.value & LOW_BITS) - (first.value & LOW_BITS)) +
                  (second.value >> 31) - (first.value >> 31));
}

// End of the block of 256 indexes starting at `begin`. Computed in 64 bits
// so that the last blocks do not wrap to index 0.
inline Uint32_Index block_end(const Uint32_Index& begin) {
  return Uint32_Index(uint32_t(std::min<uint64_t>(uint64_t(begin.value) + 256, 0xffffffffu)));
}
inline Uint31_Index block_end(const Uint31_Index& begin) {
  const uint64_t low = std::min<uint64_t>(uint64_t(begin.value & LOW_BITS) + 256, LOW_BITS);
  return Uint31_Index(uint32_t(low) | (begin.value & TOP_BIT));
}

template <typename Index>
const Index& later(const Index& a, const Index& b) {
  return a < b ? b : a;
}
template <typename Index>
const Index& earlier(const Index& a, const Index& b) {
  return a < b ? a : b;
}

}  // namespace tessel::ranges_detail

template <typename Index>
using Index_Ranges = std::set<std::pair<Index, Index>>;

// Every index that lies in a range of both sets.
template <typename Index>
Index_Ranges<Index> intersect_ranges(const Index_Ranges<Index>& a, const Index_Ranges<Index>& b) {
  using namespace tessel::ranges_detail;
  Index_Ranges<Index> result;
  auto it_a = a.begin();
  auto it_b = b.begin();
  while (it_a != a.end() && it_b != b.end()) {
    if (!(it_a->first < it_b->second)) {
      ++it_b;
    } else if (!(it_b->first < it_a->second)) {
      ++it_a;
    } else {
      result.insert({later(it_a->first, it_b->first), earlier(it_a->second, it_b->second)});
      if (it_b->second < it_a->second)
        ++it_b;
      else
        ++it_a;
    }
  }
  return result;
}

// The ranges narrowed to the blocks [i, i + 256) of the coarse indexes i.
// When the ranges are already narrow compared with the number of blocks,
// they come back unchanged and `coarse` keeps its order; otherwise
// `coarse` is left sorted.
template <typename Index>
Index_Ranges<Index> intersect_ranges(const Index_Ranges<Index>& ranges,
                                     std::vector<Index>& coarse) {
  using namespace tessel::ranges_detail;
  uint64_t size = 0;
  for (const auto& range : ranges) size += width(range.first, range.second);
  if (size / 256 < coarse.size()) return ranges;

  std::sort(coarse.begin(), coarse.end());
  Index_Ranges<Index> result;
  auto range = ranges.begin();
  auto block = coarse.begin();
  while (range != ranges.end() && block != coarse.end()) {
    const Index end = block_end(*block);
    if (!(range->first < end)) {
      ++block;
    } else if (!(*block < range->second)) {
      ++range;
    } else {
      result.insert({later(range->first, *block), earlier(range->second, end)});
      if (end < range->second)
        ++block;
      else
        ++range;
    }
  }
  return result;
}

// The range that holds exactly `index`.
inline std::pair<Uint32_Index, Uint32_Index> single_index_range(const Uint32_Index& index) {
  return {index, Uint32_Index(index.value + 1)};
}
inline std::pair<Uint31_Index, Uint31_Index> single_index_range(const Uint31_Index& index) {
  using namespace tessel::ranges_detail;
  if (index.value & TOP_BIT) return {index, Uint31_Index((index.value & LOW_BITS) + 1)};
  return {index, Uint31_Index(index.value | TOP_BIT)};
}

// Drops the index entries without elements.
template <typename Index, typename Element>
void clear_empty_indices(std::map<Index, std::vector<Element>>& items) {
  for (auto it = items.begin(); it != items.end();) {
    if (it->second.empty())
      it = items.erase(it);
    else
      ++it;
  }
}

#endif
