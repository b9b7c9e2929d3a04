/*
 * Computes bounding boxes over positions and over the boxes of components. Wide longitude spreads
 * turn into a box that crosses the antimeridian when the gap there is over 180 degrees, and into
 * the whole width otherwise. Point_Bounds gathers extremes in one pass per list and picks the box
 * in result(). The component overload works on the components' own boxes and needs a second pass
 * to find the gap.
 */
#include "elements/geometry_bounds.h"

#include <algorithm>

namespace {

// A latitude of 100 or more, such as {100, 200}, marks a position with no place on the Earth; such
// positions count for no bound.
bool is_valid(const Point_Double& point) { return point.lat < 100.0; }

// Collects the extremes of valid positions over any number of lists.
class Point_Bounds {
 public:
  void add(const std::vector<Point_Double>& points) {
    for (const Point_Double& point : points) {
      if (!is_valid(point)) continue;
      south = std::min(south, point.lat);
      north = std::max(north, point.lat);
      west = std::min(west, point.lon);
      east = std::max(east, point.lon);
      // Westmost positive and eastmost non-positive longitude: the two ends a box crossing the
      // antimeridian would have; 0 counts with the western side.
      if (point.lon > 0)
        smallest_positive = std::min(smallest_positive, point.lon);
      else
        largest_non_positive = std::max(largest_non_positive, point.lon);
    }
  }

  std::unique_ptr<Bbox_Double> result() const {
    if (north < south) return std::make_unique<Bbox_Double>(Bbox_Double::invalid);
    // Example: longitudes 170 and -170 span 340 degrees, and 170 - (-170) = 340 > 180, so the box
    // runs from west 170 to east -170; longitudes -100, 0 and 100 give only 100 - 0 = 100, so the
    // whole width is used.
    if (east - west <= 180.0)
      return std::make_unique<Bbox_Double>(Bbox_Double{south, west, north, east});
    if (smallest_positive - largest_non_positive > 180.0)
      return std::make_unique<Bbox_Double>(
          Bbox_Double{south, smallest_positive, north, largest_non_positive});
    return std::make_unique<Bbox_Double>(Bbox_Double{south, -180.0, north, 180.0});
  }

 private:
  double south = 100.0;
  double north = -100.0;
  double west = 200.0;
  double east = -200.0;
  // An empty side leaves its end at the antimeridian itself.
  double smallest_positive = 180.0;
  double largest_non_positive = -180.0;
};

}  // namespace

std::unique_ptr<Bbox_Double> calc_bounds(const std::vector<Point_Double>& points) {
  Point_Bounds bounds;
  bounds.add(points);
  return bounds.result();
}

std::unique_ptr<Bbox_Double> calc_bounds(const std::vector<std::vector<Point_Double>>& lines) {
  Point_Bounds bounds;
  for (const std::vector<Point_Double>& line : lines) bounds.add(line);
  return bounds.result();
}

std::unique_ptr<Bbox_Double> calc_bounds(
    const std::vector<std::unique_ptr<Opaque_Geometry>>& components) {
  double south = 100.0;
  double north = -100.0;
  double west = 200.0;
  double east = -200.0;
  bool any = false;
  bool some_crosses = false;
  for (const auto& component : components) {
    if (!component || !component->has_bbox()) continue;
    any = true;
    south = std::min(south, component->south());
    north = std::max(north, component->north());
    west = std::min(west, component->west());
    east = std::max(east, component->east());
    // A box with east below west already crosses the antimeridian, so the plain box would be wrong
    // even when the span looks small.
    some_crosses |= component->east() < component->west();
  }
  if (!any) return std::make_unique<Bbox_Double>(Bbox_Double::invalid);
  if (east - west <= 180.0 && !some_crosses)
    return std::make_unique<Bbox_Double>(Bbox_Double{south, west, north, east});

  const Bbox_Double world{south, -180.0, north, 180.0};
  double west_of_east_part = 200.0;
  double east_of_west_part = -200.0;
  for (const auto& component : components) {
    if (!component || !component->has_bbox()) continue;
    const double c_west = component->west();
    const double c_east = component->east();
    // A component covering both sides of 0 leaves no gap at the antimeridian.
    if (c_east > 0 && c_west < 0) return std::make_unique<Bbox_Double>(world);
    // A component across the antimeridian that reaches over 0 on either
    // side leaves no gap to cross at.
    if (c_east < c_west && (c_west < 0 || c_east > 0)) return std::make_unique<Bbox_Double>(world);
    // Boxes in the eastern half bound the crossing box from the west and boxes in the western half
    // bound it from the east; a crossing box with west >= 0 and east <= 0 does both.
    if (c_west >= 0) west_of_east_part = std::min(west_of_east_part, c_west);
    if (c_east <= 0) east_of_west_part = std::max(east_of_west_part, c_east);
  }
  // Example: [170, 175] and [-175, -170] give 170 - (-170) = 340 > 180, so the box runs from 170
  // to -170.
  if (west_of_east_part - east_of_west_part > 180.0)
    return std::make_unique<Bbox_Double>(
        Bbox_Double{south, west_of_east_part, north, east_of_west_part});
  return std::make_unique<Bbox_Double>(world);
}
