#ifndef TESSEL_ELEMENTS_BBOX_RELEVANCE_H
#define TESSEL_ELEMENTS_BBOX_RELEVANCE_H

// Whether a chain of positions touches a box: any position inside it, or
// any segment between consecutive positions crossing it.

#include <vector>

#include "storage/geometry_values.h"

bool some_point_inside(const Bbox_Double& bbox, const std::vector<Point_Double>& points);
bool some_segment_intersects(const Bbox_Double& bbox, const std::vector<Point_Double>& points);

#endif
