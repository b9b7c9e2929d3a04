/*
 * Orders non-owning line keys so that a line and its reverse are equivalent: fewer points first,
 * then point by point, read from whichever end is smaller by latitude, then longitude. A null key
 * sorts before every non-null one, and two null keys are equivalent.
 */
#include "elements/geometry_trace.h"

#include <cstddef>
#include <vector>

namespace {

using trace_detail::equal;
using trace_detail::less_by_lat;

// The i-th point of a line read from its smaller end.
class Canonical_Reader {
 public:
  // Reads backwards only when the last point is strictly smaller than the first.
  explicit Canonical_Reader(const std::vector<Point_Double>& line)
      : line(line), backwards(!line.empty() && less_by_lat(line.back(), line.front())) {}
  const Point_Double& operator[](std::size_t i) const {
    return backwards ? line[line.size() - 1 - i] : line[i];
  }

 private:
  const std::vector<Point_Double>& line;
  bool backwards;
};

}  // namespace

bool Linestring_Geometry_Ptr::operator<(const Linestring_Geometry_Ptr& rhs) const {
  if (!rhs.ptr) return false;
  if (!ptr) return true;
  const std::vector<Point_Double>& a = *ptr->get_line_geometry();
  const std::vector<Point_Double>& b = *rhs.ptr->get_line_geometry();
  if (a.size() != b.size()) return a.size() < b.size();
  const Canonical_Reader read_a(a);
  const Canonical_Reader read_b(b);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!equal(read_a[i], read_b[i])) return less_by_lat(read_a[i], read_b[i]);
  }
  return false;
}

