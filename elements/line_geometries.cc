/*
 * Implements the two way geometries: cloning, cached bounds and the bounding-box test. The partial
 * way keeps its runs of known positions and its coordinate flag in step as each point is added.
 */
#include "elements/line_geometries.h"

#include <cstddef>

#include "elements/bbox_relevance.h"
#include "elements/geometry_bounds.h"

namespace {

bool is_valid(const Point_Double& point) { return point.lat < 100.0; }

}  // namespace

std::unique_ptr<Opaque_Geometry> Linestring_Geometry::clone() const {
  return std::make_unique<Linestring_Geometry>(points);
}

const Bbox_Double& Linestring_Geometry::get_bounds() const {
  return bounds.get([this] { return calc_bounds(points); });
}

bool Linestring_Geometry::relevant_to_bbox(const Bbox_Double& bbox) const {
  return some_point_inside(bbox, points) || some_segment_intersects(bbox, points);
}

Partial_Way_Geometry::Partial_Way_Geometry(const std::vector<Point_Double>& source) {
  points.reserve(source.size());
  for (const Point_Double& point : source) add_point(point);
}

void Partial_Way_Geometry::add_point(const Point_Double& point) {
  // Each new point drops the cached bounds, which would no longer cover it.
  bounds.discard();
  if (is_valid(point)) {
    // A known point opens a new run when it is the first point or follows a placeholder. For
    // example, known, missing, known, known gives two runs, the second holding two points.
    if (points.empty() || !is_valid(points.back())) runs.emplace_back();
    runs.back().push_back(point);
    has_coords = true;
  }
  points.push_back(point);
}

// Rebuilt through add_point, so the copy's runs and flag follow from the points alone.
std::unique_ptr<Opaque_Geometry> Partial_Way_Geometry::clone() const {
  return std::make_unique<Partial_Way_Geometry>(points);
}

const Bbox_Double& Partial_Way_Geometry::get_bounds() const {
  return bounds.get([this] { return calc_bounds(points); });
}

bool Partial_Way_Geometry::relevant_to_bbox(const Bbox_Double& bbox) const {
  for (const Point_Double& point : points) {
    if (is_valid(point) && bbox.contains(point)) return true;
  }
  // Only segments between two known neighbours count; a placeholder breaks the line there.
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (is_valid(points[i - 1]) && is_valid(points[i]) && bbox.intersects(points[i - 1], points[i]))
      return true;
  }
  return false;
}
