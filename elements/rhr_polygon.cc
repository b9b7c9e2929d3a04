#include "elements/rhr_polygon.h"

#include <algorithm>
#include <cstdint>

#include "elements/four_field_index.h"
#include "elements/great_circle_interpolation.h"
#include "elements/rhr_area_oracle.h"
#include "elements/rhr_cells.h"
#include "elements/rhr_ring_assembly.h"

namespace {

// Near a latitude extreme the interpolation refines far below a cell: a
// segment past a pole gets several times the points it needs, and every point
// costs cells, pair tests and ring walking. Of the points from `first` on,
// keeps only the first and the last in each cell, so the pieces of a segment
// grow with the cells it crosses and no faster, and each piece still joins
// the same or neighbouring cells. The choice depends only on a point and its
// neighbours, so a segment and its reverse keep the same points.
void thin_segment(std::vector<Point_Double>& pool, size_t first) {
  if (first == 0 || pool.size() < first + 2) return;
  size_t kept = first - 1;
  uint32_t previous_cell = cell_key(pool[first - 1]);
  uint32_t cell = cell_key(pool[first]);
  for (size_t i = first; i < pool.size(); ++i) {
    const bool last = i + 1 == pool.size();
    const uint32_t next_cell = last ? cell : cell_key(pool[i + 1]);
    if (last || cell != previous_cell || cell != next_cell) pool[++kept] = pool[i];
    previous_cell = cell;
    cell = next_cell;
  }
  pool.resize(kept + 1);
}

// The pool holds every ring, densified; ring_starts marks where one ring
// ends and the next begins. Positions off the world have no cell and are
// left out, as are repeats of the previous position, which would only add
// segments of length zero.
void fill_pool(const std::vector<std::vector<Point_Double>>& rings,
               std::vector<Point_Double>& pool, std::vector<uint32_t>& ring_starts) {
  for (const auto& ring : rings) {
    bool started = false;
    for (const Point_Double& point : ring) {
      if (!is_world_position(point.lat, point.lon)) continue;
      if (!started) {
        pool.push_back(point);
        started = true;
        continue;
      }
      const Point_Double previous = pool.back();
      if (previous.lat == point.lat && previous.lon == point.lon) continue;
      const size_t first = pool.size();
      interpolate_segment(previous.lat, previous.lon, point.lat, point.lon, pool);
      thin_segment(pool, first);
    }
    ring_starts.push_back(static_cast<uint32_t>(pool.size()));
  }
}

// Whether the ring runs against its inside and must be reversed, from the
// inside status at its second point and the turn at that point.
bool needs_reversal(const std::vector<Point_Double>& ring, const Four_Field_Index& index) {
  double y0 = ring[0].lat, y1 = ring[1].lat, y2 = ring[2].lat;
  double x0 = ring[0].lon, x1 = ring[1].lon, x2 = ring[2].lon;
  bool inside = (index.get_point_status(y1, x1) & 3) != 0;
  bool slope = (y1 - y0) / (x1 - x0) < (y2 - y1) / (x2 - x1);
  if (strictly_west_of(x0, x1) && weakly_west_of(x1, x2)) return inside;
  if (strictly_west_of(x0, x1)) return inside != slope;
  if (strictly_west_of(x2, x1)) return !inside;
  if (x0 == x1) return inside != (y0 < y1);
  if (x2 == x1) return inside != (y1 < y2);
  return inside != slope;
}

}  // namespace

bool strictly_west_of(double a, double b) {
  if (a - b > 180.0) a -= 360.0;
  return a < b;
}

bool weakly_west_of(double a, double b) {
  if (a - b > 180.0) a -= 360.0;
  return a <= b;
}

std::vector<std::vector<Point_Double>> make_rhr_rings(
    const std::vector<std::vector<Point_Double>>& input) {
  std::vector<Point_Double> pool;
  std::vector<uint32_t> ring_starts{0};
  fill_pool(input, pool, ring_starts);

  Rhr_Cells cells;
  for (size_t i = 1; i < pool.size(); ++i) {
    if (std::binary_search(ring_starts.begin(), ring_starts.end(), i)) continue;
    add_segment(cells, pool[i - 1], pool[i], static_cast<uint32_t>(i - 1));
  }

  split_segments(pool, ring_starts, cells);

  std::vector<Line_Divertion> divertions(2 * pool.size());
  Divertion_Collector collector;
  for (const auto& cell : cells) collector.collect(pool, cell.first, cell.second, divertions);

  std::vector<std::vector<Point_Double>> rings;
  assemble_linestrings(pool, divertions, rings);

  RHR_Polygon_Area_Oracle oracle(&pool, &cells);
  Four_Field_Index index(&oracle);
  for (const auto& cell : cells) {
    uint32_t key = cell.first;
    double lat = (key | 0x8000u) / 10000000.0 - 91.0;
    double lon = static_cast<int32_t>((key << 16) | 0x8000u) / 10000000.0;
    index.add_point(lat, lon, static_cast<int>(key));
  }
  index.compute_inside_parts();

  for (auto& ring : rings) {
    if (ring.size() >= 3 && needs_reversal(ring, index)) std::reverse(ring.begin(), ring.end());
  }
  return rings;
}
