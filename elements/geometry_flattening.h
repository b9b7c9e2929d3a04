#ifndef TESSEL_ELEMENTS_GEOMETRY_FLATTENING_H
#define TESSEL_ELEMENTS_GEOMETRY_FLATTENING_H

// Flattens a geometry into standalone points and point lists, descending
// into components. A geometry without line or rings contributes its centre.

#include <vector>

#include "storage/opaque_geometry.h"

// Lines and rings (closed, first point repeated) go to `lines`.
void collect_components(std::vector<Point_Double>& points,
                        std::vector<std::vector<Point_Double>>& lines,
                        const Opaque_Geometry& geometry);
// Everything goes to `points`.
void collect_components(std::vector<Point_Double>& points, const Opaque_Geometry& geometry);

#endif
