#ifndef TESSEL_ELEMENTS_GEOMETRY_FLATTENING_H
#define TESSEL_ELEMENTS_GEOMETRY_FLATTENING_H

// Flattens a geometry into standalone points and point lists, descending
// into components. A geometry without line or rings contributes its centre.
// Joins nest one level for each pass of the loop that made them, so the
// walk keeps its own stack instead of recursing; each part it reaches is
// an item of the caller's work (elements/geometry_work.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "storage/opaque_geometry.h"

// Calls `list` for the component list of the geometry and of every
// component that has one, and `leaf` for every other non-null part (the
// geometry itself when it has no components), depth first in component
// order.
template <typename List, typename Leaf>
void walk_components(const Opaque_Geometry& geometry, List&& list, Leaf&& leaf) {
  using Components = std::vector<std::unique_ptr<Opaque_Geometry>>;
  if (!geometry.has_components()) {
    leaf(geometry);
    return;
  }
  list(*geometry.get_components());
  std::vector<std::pair<const Components*, std::size_t>> pending{{geometry.get_components(), 0}};
  while (!pending.empty()) {
    auto& [components, next] = pending.back();
    if (next == components->size()) {
      pending.pop_back();
      continue;
    }
    const Opaque_Geometry* component = (*components)[next++].get();
    if (!component) continue;
    if (component->has_components()) {
      list(*component->get_components());
      pending.emplace_back(component->get_components(), 0);
    } else {
      leaf(*component);
    }
  }
}

template <typename Leaf>
void for_each_leaf(const Opaque_Geometry& geometry, Leaf&& leaf) {
  walk_components(geometry, [](const auto&) {}, leaf);
}

// Lines and rings (closed, first point repeated) of the geometry where it
// keeps them, and its standalone points; what is held is counted as kept.
template <typename Work>
void collect_components(std::vector<Point_Double>& points,
                        std::vector<const std::vector<Point_Double>*>& lines,
                        const Opaque_Geometry& geometry, Work& work) {
  for_each_leaf(geometry, [&](const Opaque_Geometry& leaf) {
    if (leaf.has_line_geometry()) {
      lines.push_back(leaf.get_line_geometry());
    } else if (leaf.has_multiline_geometry()) {
      for (const auto& line : *leaf.get_multiline_geometry()) lines.push_back(&line);
    } else if (leaf.has_center()) {
      points.push_back({leaf.center_lat(), leaf.center_lon()});
    }
    work.keep_in_all(points.capacity() * sizeof(Point_Double) + lines.capacity() * sizeof(void*));
    work.done(1, 0);
  });
}

// Every point of the geometry, lines and rings included: counted first, so
// that their memory is checked before it is taken.
template <typename Work>
std::vector<Point_Double> all_points(const Opaque_Geometry& geometry, Work& work) {
  auto each_part = [&](auto&& points_of, auto&& centre) {
    for_each_leaf(geometry, [&](const Opaque_Geometry& leaf) {
      if (leaf.has_line_geometry()) {
        points_of(*leaf.get_line_geometry());
      } else if (leaf.has_multiline_geometry()) {
        for (const auto& line : *leaf.get_multiline_geometry()) points_of(line);
      } else if (leaf.has_center()) {
        centre(Point_Double{leaf.center_lat(), leaf.center_lon()});
      }
      work.done(1, 0);
    });
  };
  uint64_t count = 0;
  each_part([&](const std::vector<Point_Double>& line) { count += line.size(); },
            [&](const Point_Double&) { ++count; });
  const uint64_t bytes = count * sizeof(Point_Double);
  work.check(bytes);
  work.keep_in_all(bytes);
  std::vector<Point_Double> points;
  points.reserve(count);
  each_part(
      [&](const std::vector<Point_Double>& line) {
        points.insert(points.end(), line.begin(), line.end());
        work.done(0, line.size() * sizeof(Point_Double));
      },
      [&](const Point_Double& point) { points.push_back(point); });
  return points;
}

#endif
