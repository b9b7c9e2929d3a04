#ifndef TESSEL_ELEMENTS_GEOMETRY_BOUNDS_H
#define TESSEL_ELEMENTS_GEOMETRY_BOUNDS_H

// Bounds of points, lines and component lists. A set of longitudes that
// spreads over more than half the globe is read as crossing the
// antimeridian when that gives the narrower box.

#include <memory>
#include <vector>

#include "storage/geometry_values.h"
#include "storage/opaque_geometry.h"

// Over the valid positions only; Bbox_Double::invalid when there is none.
std::unique_ptr<Bbox_Double> calc_bounds(const std::vector<Point_Double>& points);
std::unique_ptr<Bbox_Double> calc_bounds(const std::vector<std::vector<Point_Double>>& lines);
// Over the components that have a box.
std::unique_ptr<Bbox_Double> calc_bounds(
    const std::vector<std::unique_ptr<Opaque_Geometry>>& components);

#endif
