/*
 * Maps positions to a grid of cells 65536 fixed units (0.0065536 degrees) on a side, registers
 * each pooled segment in the cells it touches and splits crossing segments at their crossings.
 * Segment k runs from pool[k] to pool[k + 1]. A split appends a start, crossing, end triple to the
 * pool, points the cell lists at its two pieces and records ring boundaries so the old pair stops
 * being a segment. The cells must be filled before split_segments runs.
 */
#include "elements/rhr_cells.h"

#include <algorithm>
#include <cmath>

#include "elements/four_field_index.h"

namespace {

// One grid unit in each axis: positions closer than this count as one when a crossing is snapped.
const double snap_distance = 1e-7;

bool same_point(const Point_Double& a, const Point_Double& b) {
  return a.lat == b.lat && a.lon == b.lon;
}

bool near_point(const Point_Double& a, const Point_Double& b) {
  return std::fabs(a.lat - b.lat) < snap_distance && std::fabs(a.lon - b.lon) < snap_distance;
}

// Crossings can in principle keep producing new pieces through rounding;
// past this many pool points per input point the splitting stops.
const size_t max_growth_factor = 64;
// The search is quadratic per cell. Near a pole a densified segment can put
// a hundred thousand pieces into a handful of cells; past this many pair
// tests the remaining crossings stay unsplit rather than taking minutes.
const uint64_t max_pair_tests = uint64_t(1) << 22;

}  // namespace

// Shifted 91 degrees so that world latitudes are positive, then counted in 1e-7 degree units and
// rounded: lat 0 gives 910000000. NaN or a value below the range gives 0 and a value above it
// clamps, so the cast never overflows.
uint32_t grid_fixed_lat(double lat) {
  double fixed = (lat + 91.0) * 10000000.0 + 0.5;
  if (!(fixed >= 0)) return 0;
  if (fixed >= 4294967295.0) return 0xffffffffu;
  return static_cast<uint32_t>(fixed);
}

int32_t grid_fixed_lon(double lon) {
  if (std::fabs(lon) < 214.0) return cell_fixed_lon(lon);
  if (!(std::fabs(lon) < 1e9)) return 0;
  // Off the world: two's-complement wrap, as the grid has 2^32 columns units.
  int64_t fixed = lon > 0 ? int64_t(lon * 10000000.0 + 0.5) : int64_t(lon * 10000000.0 - 0.5);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(fixed)));
}

// The row is the upper half of the fixed latitude and the column the upper half of the fixed
// longitude.
uint32_t cell_key(const Point_Double& point) {
  return (grid_fixed_lat(point.lat) & 0xffff0000u) |
         (static_cast<uint32_t>(grid_fixed_lon(point.lon)) >> 16);
}

double cell_south(uint32_t key) { return cell_row(key) / 10000000.0 - 91.0; }

double cell_west(uint32_t key) {
  return static_cast<int32_t>(key << 16) / 10000000.0;
}

// Ends in diagonal cells register the segment in all four cells of that square. Ends that differ
// only in row or only in column register it in both cells. Ends in one cell register it there
// once.
void add_segment(Rhr_Cells& cells, const Point_Double& a, const Point_Double& b,
                 uint32_t segment) {
  uint32_t key_a = cell_key(a);
  uint32_t key_b = cell_key(b);
  cells[key_a].push_back(segment);
  bool columns_differ = cell_column(key_a) != cell_column(key_b);
  if (columns_differ) cells[combine_cell(key_a, key_b)].push_back(segment);
  if (cell_row(key_a) != cell_row(key_b)) {
    cells[combine_cell(key_b, key_a)].push_back(segment);
    if (columns_differ) cells[key_b].push_back(segment);
  }
}

void replace_segment(std::vector<uint32_t>& segments, uint32_t old_segment,
                     uint32_t replacement) {
  std::replace(segments.begin(), segments.end(), old_segment, replacement);
}

void replace_segment(Rhr_Cells& cells, const Point_Double& start, const Point_Double& middle,
                     const Point_Double& end, uint32_t old_segment, uint32_t first_new) {
  uint32_t key_s = cell_key(start);
  uint32_t key_x = cell_key(middle);
  uint32_t key_e = cell_key(end);
  bool in_start = key_x == key_s;
  bool in_end = key_x == key_e;
  // r is the piece that keeps the old registrations. With the middle in the start cell, the start
  // piece stays inside that cell, so r is the end piece and first_new joins the start cell alone.
  // With the middle in the end cell, the roles are reversed.
  uint32_t r = in_start ? first_new + 1 : first_new;
  bool columns_differ = cell_column(key_s) != cell_column(key_e);

  replace_segment(cells[key_s], old_segment, r);
  if (columns_differ) replace_segment(cells[combine_cell(key_s, key_e)], old_segment, r);
  if (cell_row(key_s) != cell_row(key_e)) {
    replace_segment(cells[combine_cell(key_e, key_s)], old_segment, r);
    if (columns_differ) {
      if (in_start || in_end) {
        replace_segment(cells[key_e], old_segment, r);
      } else {
        // The middle lies in a corner cell: both pieces go into both corner cells, and the end
        // piece also replaces the old segment in the end cell.
        cells[combine_cell(key_s, key_e)].push_back(first_new + 1);
        cells[combine_cell(key_e, key_s)].push_back(first_new + 1);
        replace_segment(cells[key_e], old_segment, first_new + 1);
      }
    }
  }
  if (in_start)
    cells[key_s].push_back(first_new);
  else if (in_end)
    cells[key_e].push_back(first_new + 1);
}

bool try_intersect(const Point_Double& p, const Point_Double& q, const Point_Double& r,
                   const Point_Double& s, Point_Double& x) {
  // Segments that share an end are joined already.
  if (same_point(r, q) || same_point(p, s) || same_point(p, r) || same_point(q, s))
    return false;

  // Example: p (0,2), q (0,0), r (1,1), s (-1,1) as lat, lon give det -4, u 0.5, v 0.5 and x
  // (0,1). The 1e-7 slack admits crossings just past an end.
  double det = (p.lat - q.lat) * (r.lon - s.lon) - (r.lat - s.lat) * (p.lon - q.lon);
  if (det != 0) {
    double v = ((p.lat - q.lat) * (r.lon - q.lon) - (r.lat - q.lat) * (p.lon - q.lon)) / det;
    double u = ((r.lat - q.lat) * (r.lon - s.lon) - (r.lon - q.lon) * (r.lat - s.lat)) / det;
    if (!(-1e-7 < u && u < 1.0000001 && -1e-7 < v && v < 1.0000001)) return false;
    x = {q.lat + u * (p.lat - q.lat), q.lon + u * (p.lon - q.lon)};
    return true;
  }

  if ((r.lon - q.lon) * (p.lat - q.lat) - (r.lat - q.lat) * (p.lon - q.lon) != 0) return false;
  // Collinear: compare along the axis in which the segments spread more.
  bool along_lat = std::fabs(r.lat - q.lat) > std::fabs(r.lon - q.lon);
  auto coord = [along_lat](const Point_Double& point) {
    return along_lat ? point.lat : point.lon;
  };
  const Point_Double& first_low = coord(q) <= coord(p) ? q : p;
  double first_high = std::max(coord(q), coord(p));
  const Point_Double& second_low = coord(r) <= coord(s) ? r : s;
  double second_high = std::max(coord(r), coord(s));
  if (coord(first_low) > second_high || coord(second_low) > first_high) return false;
  x = coord(second_low) > coord(first_low) ? second_low : first_low;
  return true;
}

namespace {

void split_segments_unsorted(std::vector<Point_Double>& pool, std::vector<uint32_t>& ring_starts,
                             Rhr_Cells& cells) {
  const size_t max_pool = pool.size() * max_growth_factor + 1024;
  uint64_t pair_tests = 0;
  // Inserting cells keeps map iterators valid, and new cells with higher keys are scanned later in
  // this pass.
  for (auto& cell : cells) {
    const uint32_t key = cell.first;
    // The list grows while it is scanned; indices, never references.
    std::vector<uint32_t>& list = cell.second;
    for (size_t i = 1; i < list.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        if (pool.size() + 3 > max_pool || ++pair_tests > max_pair_tests) return;
        Point_Double x;
        // Only the cell holding the crossing splits it, although the pair may be listed together
        // in up to four cells.
        if (!try_intersect(pool[list[j]], pool[list[j] + 1], pool[list[i]], pool[list[i] + 1],
                           x) ||
            cell_key(x) != key)
          continue;
        // Snaps to a listed end within one grid unit, so nearly equal crossings share an exact
        // position for the later pairing by position.
        for (uint32_t m : list) {
          if (near_point(x, pool[m])) x = pool[m];
          if (near_point(x, pool[m + 1])) x = pool[m + 1];
        }
        for (size_t which : {j, i}) {
          uint32_t segment = list[which];
          // These are copies, because the pushes below may reallocate the pool.
          Point_Double start = pool[segment];
          Point_Double end = pool[segment + 1];
          if (same_point(x, start) || same_point(x, end)) continue;
          uint32_t first_new = static_cast<uint32_t>(pool.size());
          pool.push_back(start);
          pool.push_back(x);
          pool.push_back(end);
          replace_segment(cells, start, x, end, segment, first_new);
          // Sorted once at the end: inserting in place moves the whole
          // tail for every piece, quadratic for a long densified segment.
          ring_starts.push_back(segment + 1);
          // Boundaries at segment + 1 and after the triple stop the old pair, and the triple's
          // last point, from forming segments with their neighbours.
          ring_starts.push_back(static_cast<uint32_t>(pool.size()));
        }
      }
    }
  }
}

}  // namespace

void split_segments(std::vector<Point_Double>& pool, std::vector<uint32_t>& ring_starts,
                    Rhr_Cells& cells) {
  split_segments_unsorted(pool, ring_starts, cells);
  // Restores the ascending order that the boundaries had on entry.
  std::sort(ring_starts.begin(), ring_starts.end());
}
