#ifndef TESSEL_ELEMENTS_WAY_SEGMENT_FILTER_H
#define TESSEL_ELEMENTS_WAY_SEGMENT_FILTER_H

// Keeps the ways of a map that run through given way index ranges. A way
// under a large compound index may pass far from most of its area, so those
// ways are decided by the compound indexes of their segments.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "storage/element_records.h"
#include "storage/index_types.h"

// Compound indexes of the segments between consecutive tiles, in
// Uint31_Index order without repeats. Segments within one tile add nothing.
std::vector<Uint31_Index> calc_segment_idxs(const std::vector<uint32_t>& tiles);

// The same for stored positions.
std::vector<Uint31_Index> segment_idxs(const std::vector<Quad_Coord>& positions);

namespace tessel::way_filter_detail {

inline const Way_Skeleton& way_of(const Way_Skeleton& way) { return way; }
inline const Way_Skeleton& way_of(const Attic<Way_Skeleton>& way) { return way; }

// Whether one of the way's segment indexes lies in the ranges from `from` on.
template <typename Range_Iterator>
bool has_segment_in(const Way_Skeleton& way, Range_Iterator from, Range_Iterator end) {
  const std::vector<Uint31_Index> segments = segment_idxs(way.geometry);
  auto segment = segments.begin();
  while (segment != segments.end() && from != end) {
    if (*segment < from->second) {
      if (*segment < from->first)
        ++segment;
      else
        return true;
    } else {
      ++from;
    }
  }
  return false;
}

}  // namespace tessel::way_filter_detail

// Empties the lists of entries outside the ranges; inside, plain and level 1
// entries stay whole and the ways of larger compound entries are tested by
// their segments. Entries are never removed.
template <typename Object>
void filter_ways_by_ranges_generic(std::map<Uint31_Index, std::vector<Object>>& ways,
                                   const std::set<std::pair<Uint31_Index, Uint31_Index>>& ranges) {
  using tessel::way_filter_detail::has_segment_in;
  using tessel::way_filter_detail::way_of;

  auto range = ranges.begin();
  auto segment_range = ranges.begin();
  auto entry = ways.begin();
  while (entry != ways.end() && range != ranges.end()) {
    const Uint31_Index x = entry->first;
    if (!(x < range->second)) {
      ++range;
      continue;
    }
    if (x < range->first) {
      entry->second.clear();
      ++entry;
      continue;
    }
    if ((x.value & 0x80000001u) == 0x80000000u) {
      // Segments of a way lie inside its area, so ranges ending before the
      // area's corner cannot hold any of them.
      const Uint31_Index area_start(x.value & 0x7fffff00u);
      while (segment_range != ranges.end() && !(area_start < segment_range->second))
        ++segment_range;
      std::vector<Object> kept;
      for (Object& way : entry->second) {
        if (has_segment_in(way_of(way), segment_range, ranges.end()))
          kept.push_back(std::move(way));
      }
      entry->second.swap(kept);
    }
    ++entry;
  }
  for (; entry != ways.end(); ++entry) entry->second.clear();
}

void filter_ways_by_ranges(std::map<Uint31_Index, std::vector<Way_Skeleton>>& ways,
                           const std::set<std::pair<Uint31_Index, Uint31_Index>>& ranges);

void filter_ways_by_ranges(std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>>& ways,
                           const std::set<std::pair<Uint31_Index, Uint31_Index>>& ranges);

#endif
