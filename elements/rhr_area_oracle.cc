#include "elements/rhr_area_oracle.h"

#include "elements/crossing_rule.h"
#include "storage/geometry_values.h"

namespace {

int32_t column_of(double lon, bool lowered) {
  if (lowered && lon > 0) lon -= 360.0;
  return static_cast<int32_t>(static_cast<uint32_t>(grid_fixed_lon(lon)) & 0xffff0000u);
}

uint32_t row_of(double lat) { return grid_fixed_lat(lat) & 0xffff0000u; }

}  // namespace

void RHR_Polygon_Area_Oracle::build_area(bool inside, int32_t key, bool* east, bool* north) {
  const uint32_t cell = static_cast<uint32_t>(key);
  auto found = cells->find(cell);
  if (found == cells->end()) return;
  if (inside) inside_cells.insert(cell);

  const double west_edge = cell_west(cell);
  const int32_t west_fixed = static_cast<int32_t>(cell << 16);
  const uint32_t south_fixed = cell_row(cell);
  const double south_edge = cell_south(cell);
  // Cells at the antimeridian see segments from just east of 180 as west.
  const bool lowered = west_edge <= -179.99;
  const std::vector<Point_Double>& points = *pool;

  if (north) {
    bool status = inside;
    for (uint32_t m : found->second) {
      const Point_Double& a = points[m];
      const Point_Double& b = points[m + 1];
      int32_t column_a = column_of(a.lon, lowered);
      int32_t column_b = column_of(b.lon, lowered);
      if (!((column_a < west_fixed && column_b == west_fixed) ||
            (column_a == west_fixed && column_b < west_fixed)))
        continue;
      double lat = a.lat + (west_edge - a.lon) * (b.lat - a.lat) / (b.lon - a.lon);
      if (row_of(lat) == south_fixed) status = !status;
    }
    *north = status;
  }

  if (east) {
    bool status = inside;
    for (uint32_t m : found->second) {
      const Point_Double& a = points[m];
      const Point_Double& b = points[m + 1];
      uint32_t row_a = row_of(a.lat);
      uint32_t row_b = row_of(b.lat);
      if (!((row_a < south_fixed && row_b == south_fixed) ||
            (row_a == south_fixed && row_b < south_fixed)))
        continue;
      double lon = a.lon + (south_edge - a.lat) * (b.lon - a.lon) / (b.lat - a.lat);
      if (column_of(lon, false) != west_fixed) continue;
      if (lowered && lon < -180.0) continue;
      status = !status;
    }
    *east = status;
  }
}

namespace {

// A piece runs over at most two rows and two columns but is registered in
// all four cells they span, so a diagonal piece can be listed in a cell it
// never enters. The path from the cell's corner to a position lies inside
// the cell; such a piece cannot cross it, yet the crossing rule would count
// where it crosses the position's meridian below the cell.
bool misses_cell(uint32_t key, const Point_Double& a, const Point_Double& b) {
  const double size = 65536 / 10000000.0;
  Bbox_Double cell{cell_south(key), cell_west(key), cell_south(key) + size,
                   cell_west(key) + size};
  // Near the antimeridian every listed piece is kept, as registered.
  if (cell.west <= -179.99 || cell.east >= 179.99) return false;
  return !cell.intersects(a, b);
}

}  // namespace

int RHR_Polygon_Area_Oracle::get_point_status(int32_t key, double lat, double lon) {
  if (key == 1) return 1;
  const uint32_t cell = static_cast<uint32_t>(key);
  auto found = cells->find(cell);
  if (found == cells->end()) return 0;

  bool inside = inside_cells.count(cell) > 0;
  bool on_vertex = false;
  bool on_border = false;
  double corner_lon = cell_west(cell) < -180.0 ? -180.0 : cell_west(cell);
  for (uint32_t m : found->second) {
    const Point_Double& a = (*pool)[m];
    const Point_Double& b = (*pool)[m + 1];
    if (misses_cell(cell, a, b)) continue;
    toggle_if_inside(inside, on_vertex, on_border, cell_south(cell), corner_lon, {lat, lon}, a,
                     b);
  }
  int status = inside ? 2 : 0;
  if (on_vertex) return status + 0x20;
  if (on_border) return status + 0x10;
  return status;
}
