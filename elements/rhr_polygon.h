#ifndef TESSEL_ELEMENTS_RHR_POLYGON_H
#define TESSEL_ELEMENTS_RHR_POLYGON_H

// Rebuilds polygon rings that may cross, touch, run back on themselves or be
// oriented either way into closed rings that do not cross, without spikes,
// with the inside on the left: outer rings counter-clockwise, holes
// clockwise. RHR_Polygon_Geometry's constructor from a free polygon uses it.

#include <vector>

#include "storage/geometry_values.h"

std::vector<std::vector<Point_Double>> make_rhr_rings(
    const std::vector<std::vector<Point_Double>>& rings);

// a < b, with a taken 360 degrees west when it lies more than 180 east of b.
bool strictly_west_of(double a, double b);
// a <= b, likewise.
bool weakly_west_of(double a, double b);

#endif
