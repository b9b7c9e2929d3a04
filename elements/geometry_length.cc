/*
 * Sums great-circle distances between consecutive positions, recursing into non-null components
 * first, then a plain line, then a faithful way; any other geometry gives 0.
 */
#include "elements/geometry_length.h"

#include <cstddef>

#include "elements/great_circle_distance.h"

double length(const Opaque_Geometry& geometry) {
  if (geometry.has_components()) {
    double sum = 0;
    for (const auto& component : *geometry.get_components()) {
      if (component) sum += length(*component);
    }
    return sum;
  }
  if (geometry.has_line_geometry()) {
    const auto& line = *geometry.get_line_geometry();
    double sum = 0;
    for (std::size_t i = 1; i < line.size(); ++i)
      sum += great_circle_dist(line[i - 1].lat, line[i - 1].lon, line[i].lat, line[i].lon);
    return sum;
  }
  if (geometry.has_faithful_way_geometry() && geometry.way_size() >= 2) {
    double sum = 0;
    for (uint32_t i = 1; i < geometry.way_size(); ++i) {
      // A segment counts only when both of its ends have positions, so a missing position drops
      // both segments around it instead of bridging them.
      if (geometry.way_pos_is_valid(i - 1) && geometry.way_pos_is_valid(i))
        sum += great_circle_dist(geometry.way_pos_lat(i - 1), geometry.way_pos_lon(i - 1),
                                 geometry.way_pos_lat(i), geometry.way_pos_lon(i));
    }
    return sum;
  }
  return 0;
}
