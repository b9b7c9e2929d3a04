/*
 * Flattens a geometry by recursion, either into separate lines and points or into one list of
 * points. Components are checked first, so a geometry with components adds nothing of its own.
 */
#include "elements/geometry_flattening.h"

void collect_components(std::vector<Point_Double>& points,
                        std::vector<std::vector<Point_Double>>& lines,
                        const Opaque_Geometry& geometry) {
  if (geometry.has_components()) {
    for (const auto& component : *geometry.get_components()) {
      if (component) collect_components(points, lines, *component);
    }
  } else if (geometry.has_line_geometry()) {
    // A line, and each ring of a multiline, is copied whole; a centre counts only when there is
    // neither.
    lines.push_back(*geometry.get_line_geometry());
  } else if (geometry.has_multiline_geometry()) {
    for (const auto& line : *geometry.get_multiline_geometry()) lines.push_back(line);
  } else if (geometry.has_center()) {
    points.push_back({geometry.center_lat(), geometry.center_lon()});
  }
}

// Takes the same cases in the same order, but spills lines and rings point by point into the one
// list.
void collect_components(std::vector<Point_Double>& points, const Opaque_Geometry& geometry) {
  if (geometry.has_components()) {
    for (const auto& component : *geometry.get_components()) {
      if (component) collect_components(points, *component);
    }
  } else if (geometry.has_line_geometry()) {
    const auto& line = *geometry.get_line_geometry();
    points.insert(points.end(), line.begin(), line.end());
  } else if (geometry.has_multiline_geometry()) {
    for (const auto& line : *geometry.get_multiline_geometry())
      points.insert(points.end(), line.begin(), line.end());
  } else if (geometry.has_center()) {
    points.push_back({geometry.center_lat(), geometry.center_lon()});
  }
}
