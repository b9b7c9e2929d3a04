#ifndef TESSEL_ELEMENTS_RHR_CELLS_H
#define TESSEL_ELEMENTS_RHR_CELLS_H

// The cell grid on which polygon rings are rebuilt: every segment is
// registered in the cells it touches, and crossings are searched and split
// only among the segments of one cell.

#include <cstdint>
#include <map>
#include <vector>

#include "storage/geometry_values.h"

// Cell key -> indices of the segments registered there, in insertion order.
// Segment k runs from pool[k] to pool[k + 1].
using Rhr_Cells = std::map<uint32_t, std::vector<uint32_t>>;

// Fixed-point coordinates of the grid. Positions off the world (longitudes of
// a path over a pole) convert without overflow.
uint32_t grid_fixed_lat(double lat);
int32_t grid_fixed_lon(double lon);

// Row in the upper 16 bits, column in the lower 16 bits.
uint32_t cell_key(const Point_Double& point);
inline uint32_t cell_row(uint32_t key) { return key & 0xffff0000u; }
inline uint32_t cell_column(uint32_t key) { return key & 0xffffu; }
inline uint32_t combine_cell(uint32_t row_key, uint32_t column_key) {
  return cell_row(row_key) | cell_column(column_key);
}
// South and west edges of a cell in degrees.
double cell_south(uint32_t key);
double cell_west(uint32_t key);

void add_segment(Rhr_Cells& cells, const Point_Double& a, const Point_Double& b,
                 uint32_t segment);

// Replaces every occurrence of old_segment, keeping its place.
void replace_segment(std::vector<uint32_t>& segments, uint32_t old_segment,
                     uint32_t replacement);
// Segment old_segment from start via middle to end has become the segments
// first_new (start-middle) and first_new + 1 (middle-end).
void replace_segment(Rhr_Cells& cells, const Point_Double& start, const Point_Double& middle,
                     const Point_Double& end, uint32_t old_segment, uint32_t first_new);

// Whether the segments p-q and r-s meet away from a shared end; x is then
// the meeting point (for overlapping collinear segments the start of the
// overlap).
bool try_intersect(const Point_Double& p, const Point_Double& q, const Point_Double& r,
                   const Point_Double& s, Point_Double& x);

// Splits the segments of each cell at their crossings inside that cell.
void split_segments(std::vector<Point_Double>& pool, std::vector<uint32_t>& ring_starts,
                    Rhr_Cells& cells);

#endif
