#ifndef TESSEL_ELEMENTS_GEOMETRY_WORK_H
#define TESSEL_ELEMENTS_GEOMETRY_WORK_H

// Functions that walk every point of a geometry can run long: a request
// can join the ways of a region into one geometry, and that join with
// itself. They take a Work and tell it the points and arcs they walk
// (`done(items, bytes)`), all they hold (`keep_in_all(bytes)`) and the
// memory they are about to take (`check(bytes)`). Inside a request the
// query runtime's Paced_Work checks the request's limits there at the pace
// of that work and ends the walk by throwing. Outside a request nothing is
// checked:

#include <algorithm>
#include <cstdint>
#include <vector>

#include "storage/geometry_values.h"

struct Unchecked_Work {
  void done(uint64_t, uint64_t) {}
  void keep_in_all(uint64_t) {}
  void check(uint64_t) {}
};

// Sorts the points by `less` and keeps the first of each run of `equal`
// ones, as std::sort and std::unique do; each comparison is work, so that
// sorting the points of a long join is paced too.
template <typename Less, typename Equal, typename Work>
void sort_unique_points(std::vector<Point_Double>& points, Less less, Equal equal, Work& work) {
  constexpr uint64_t compared_bytes = 2 * sizeof(Point_Double);
  std::sort(points.begin(), points.end(), [&](const Point_Double& a, const Point_Double& b) {
    work.done(0, compared_bytes);
    return less(a, b);
  });
  points.erase(std::unique(points.begin(), points.end(),
                           [&](const Point_Double& a, const Point_Double& b) {
                             work.done(0, compared_bytes);
                             return equal(a, b);
                           }),
               points.end());
}

#endif
