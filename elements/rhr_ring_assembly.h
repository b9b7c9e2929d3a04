#ifndef TESSEL_ELEMENTS_RHR_RING_ASSEMBLY_H
#define TESSEL_ELEMENTS_RHR_RING_ASSEMBLY_H

// Pairs the segment ends that meet at one position and walks the pairs into
// closed rings.

#include <cstdint>
#include <utility>
#include <vector>

#include "storage/geometry_values.h"

// One segment end: its position, its pool index and the pool index of the
// segment's other end.
struct Idx_Per_Point_Double {
  Point_Double pos;
  uint32_t idx;
  uint32_t other_idx;

  bool operator<(const Idx_Per_Point_Double& rhs) const {
    if (pos.lat != rhs.pos.lat) return pos.lat < rhs.pos.lat;
    if (pos.lon != rhs.pos.lon) return pos.lon < rhs.pos.lon;
    return idx < rhs.idx;
  }
};

// The end a segment end is paired with; all ones when there is none.
struct Line_Divertion {
  uint32_t idx = 0xffffffffu;
  uint32_t other_idx = 0xffffffffu;

  bool linked() const { return idx != 0xffffffffu; }
};

// Slot 2k belongs to the start of segment k, slot 2k + 1 to its end.
inline uint32_t line_divertion_idx(const Idx_Per_Point_Double& end) {
  return end.other_idx == end.idx + 1 ? 2 * end.idx : 2 * end.idx - 1;
}

// Pairs the ends of the given segments that lie in the cell with this key.
// A densified segment spreads over hundreds of thousands of cells, so the
// collector keeps its working buffers from one cell to the next.
class Divertion_Collector {
 public:
  void collect(const std::vector<Point_Double>& pool, uint32_t key,
               const std::vector<uint32_t>& segments, std::vector<Line_Divertion>& divertions);

 private:
  std::vector<Idx_Per_Point_Double> ends;
  std::vector<std::pair<double, Idx_Per_Point_Double>> by_angle;
};

// The same for a single cell.
void collect_divertions(const std::vector<Point_Double>& pool, uint32_t key,
                        const std::vector<uint32_t>& segments,
                        std::vector<Line_Divertion>& divertions);

// Walks the paired ends into closed rings, dropping spikes and rings of two
// points or fewer.
void assemble_linestrings(const std::vector<Point_Double>& pool,
                          std::vector<Line_Divertion>& divertions,
                          std::vector<std::vector<Point_Double>>& rings);

#endif
