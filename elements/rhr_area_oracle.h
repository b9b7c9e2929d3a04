#ifndef TESSEL_ELEMENTS_RHR_AREA_ORACLE_H
#define TESSEL_ELEMENTS_RHR_AREA_ORACLE_H

// Tells the four-field index how the boundary runs inside the cells of a
// polygon being rebuilt, from the segments registered in each cell.

#include <cstdint>
#include <set>
#include <vector>

#include "elements/four_field_index.h"
#include "elements/rhr_cells.h"
#include "storage/geometry_values.h"

class RHR_Polygon_Area_Oracle : public Area_Oracle {
 public:
  // Both are borrowed for the oracle's lifetime.
  RHR_Polygon_Area_Oracle(const std::vector<Point_Double>* pool, const Rhr_Cells* cells)
      : pool(pool), cells(cells) {}

  // From the status at the cell's south-west corner, the statuses at its
  // south-east (east) and north-west (north) corners.
  void build_area(bool inside, int32_t key, bool* east, bool* north) override;

  // 1 for key 1 (an inside cell without boundary); otherwise inside x 2, plus
  // 0x20 on a vertex or else 0x10 on an edge.
  int get_point_status(int32_t key, double lat, double lon) override;

 private:
  const std::vector<Point_Double>* pool;
  const Rhr_Cells* cells;
  std::set<uint32_t> inside_cells;
};

#endif
