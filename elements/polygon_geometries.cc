/*
 * Closes rings as they enter and keeps each polygon's bounds in a cache filled from the rings on
 * first request. It tests boxes: any vertex inside the box or any edge meeting it makes the box
 * relevant, and the rebuilt kind also accepts a box whose centre lies inside or on its rings.
 */
#include "elements/polygon_geometries.h"

#include <cstddef>

#include "elements/bbox_relevance.h"
#include "elements/crossing_rule.h"
#include "elements/geometry_bounds.h"

namespace {

void close_ring(std::vector<Point_Double>& ring) {
  // Callers pass a non-empty ring, as front and back are read unchecked.
  const Point_Double first = ring.front();
  const Point_Double last = ring.back();
  if (first.lat != last.lat || first.lon != last.lon) ring.push_back(first);
}

bool boundary_touches(const Bbox_Double& bbox,
                      const std::vector<std::vector<Point_Double>>& rings) {
  for (const auto& ring : rings) {
    if (some_point_inside(bbox, ring)) return true;
  }
  for (const auto& ring : rings) {
    if (some_segment_intersects(bbox, ring)) return true;
  }
  return false;
}

}  // namespace

Free_Polygon_Geometry::Free_Polygon_Geometry(const std::vector<std::vector<Point_Double>>& source)
    : rings(source) {
  for (auto& ring : rings) {
    if (!ring.empty()) close_ring(ring);
  }
}

void Free_Polygon_Geometry::add_linestring(const std::vector<Point_Double>& linestring) {
  if (linestring.size() < 2) return;
  // The cached bounds are dropped before the rings change, so the next request recomputes them.
  bounds.discard();
  rings.push_back(linestring);
  close_ring(rings.back());
}

std::unique_ptr<Opaque_Geometry> Free_Polygon_Geometry::clone() const {
  // The copied rings are already closed, so closing adds nothing; the clone computes its own
  // bounds when first asked.
  return std::make_unique<Free_Polygon_Geometry>(rings);
}

const Bbox_Double& Free_Polygon_Geometry::get_bounds() const {
  return bounds.get([this] { return calc_bounds(rings); });
}

bool Free_Polygon_Geometry::relevant_to_bbox(const Bbox_Double& bbox) const {
  return boundary_touches(bbox, rings);
}

std::unique_ptr<Opaque_Geometry> RHR_Polygon_Geometry::clone() const {
  return std::make_unique<RHR_Polygon_Geometry>(rings);
}

const Bbox_Double& RHR_Polygon_Geometry::get_bounds() const {
  return bounds.get([this] { return calc_bounds(rings); });
}

bool RHR_Polygon_Geometry::relevant_to_bbox(const Bbox_Double& bbox) const {
  if (boundary_touches(bbox, rings)) return true;

  const Point_Double center{bbox.center_lat(), bbox.center_lon()};
  bool inside = false;
  bool on_vertex = false;
  bool on_border = false;
  // Parity accumulates over every edge of all rings together, not per ring; consecutive points
  // give each edge, so each ring's closing point supplies its last one.
  for (const auto& ring : rings) {
    for (std::size_t i = 1; i < ring.size(); ++i)
      toggle_if_inside(inside, on_vertex, on_border, -90.0, -180.0, center, ring[i - 1], ring[i]);
  }
  return inside || on_vertex || on_border;
}
