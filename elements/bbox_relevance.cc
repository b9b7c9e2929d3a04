/*
 * Tests whether a chain of positions touches a box, by a position inside it or a crossing segment.
 */
#include "elements/bbox_relevance.h"

#include <cstddef>

bool some_point_inside(const Bbox_Double& bbox, const std::vector<Point_Double>& points) {
  for (const Point_Double& point : points) {
    if (bbox.contains(point)) return true;
  }
  return false;
}

bool some_segment_intersects(const Bbox_Double& bbox, const std::vector<Point_Double>& points) {
  // Fewer than two positions form no segment and give false.
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (bbox.intersects(points[i - 1], points[i])) return true;
  }
  return false;
}
