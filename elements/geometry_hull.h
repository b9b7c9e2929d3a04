#ifndef TESSEL_ELEMENTS_GEOMETRY_HULL_H
#define TESSEL_ELEMENTS_GEOMETRY_HULL_H

// The convex hull of a geometry on the sphere, built on the side opposite
// the widest gap in longitude so that it may span the antimeridian.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "elements/geometry_flattening.h"
#include "elements/geometry_work.h"
#include "storage/opaque_geometry.h"

// Unit vector of a position; also used for the normals of hull arcs.
struct Spherical_Vector {
  double x = 0;
  double y = 0;
  double z = 0;

  Spherical_Vector() = default;
  Spherical_Vector(double x, double y, double z) : x(x), y(y), z(z) {}
  explicit Spherical_Vector(const Point_Double& point);

  static double deg_to_arc();
};

struct Point_Double_By_Lon {
  bool operator()(const Point_Double& a, const Point_Double& b) const {
    if (a.lon != b.lon) return a.lon < b.lon;
    return a.lat < b.lat;
  }
};

// A hull ring that grows point by point. Each vertex keeps the normal of
// the arc that arrives at it from its predecessor; a point sees an arc
// when it lies on the normal's side of its great circle.
class Proto_Hull {
 public:
  struct Hull_Segment {
    Point_Double point;
    Spherical_Vector vec;
    Spherical_Vector normal;
  };

  Proto_Hull(const Point_Double& south, const Point_Double& west, const Point_Double& north,
             const Point_Double& east);

  // Returns the arcs it looked at or moved: a point inside a ring of
  // many corners is compared with all of them.
  std::size_t enhance(const Point_Double& point);

  // The vertices in ring order, the first not repeated.
  std::vector<Point_Double> get_line_geometry() const;
  uint64_t held_bytes() const { return segments.capacity() * sizeof(Hull_Segment); }

 private:
  std::vector<Hull_Segment> segments;
};

namespace hull_detail {

inline bool same_point(const Point_Double& a, const Point_Double& b) {
  return a.lat == b.lat && a.lon == b.lon;
}

// The hull of no, one or two points.
std::unique_ptr<Opaque_Geometry> hull_of_few(const std::vector<Point_Double>& points);
// The ring as a geometry: a polygon from three corners on.
std::unique_ptr<Opaque_Geometry> hull_geometry(const Proto_Hull& hull);

}  // namespace hull_detail

// A Null_Geometry, Point_Geometry, Linestring_Geometry or, from three
// corners on, an RHR_Polygon_Geometry. Every point, compared point and hull
// arc looked at is work; the points and the ring are held.
template <typename Work>
std::unique_ptr<Opaque_Geometry> make_hull(const Opaque_Geometry& geometry, Work& work) {
  std::vector<Point_Double> points = all_points(geometry, work);
  sort_unique_points(points, Point_Double_By_Lon(), hull_detail::same_point, work);
  if (points.size() <= 2) return hull_detail::hull_of_few(points);

  Point_Double south{100, 0};
  Point_Double north{-100, 0};
  for (const Point_Double& point : points) {
    if (point.lat < south.lat) south = point;
    if (point.lat > north.lat) north = point;
    work.done(1, 0);
  }

  // The hull lies opposite the widest gap between neighbouring longitudes.
  double gap = points.front().lon + 360.0 - points.back().lon;
  Point_Double west = points.front();
  Point_Double east = points.back();
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (points[i].lon - points[i - 1].lon > gap) {
      gap = points[i].lon - points[i - 1].lon;
      west = points[i];
      east = points[i - 1];
    }
    work.done(1, 0);
  }

  Proto_Hull hull(south, west, north, east);
  const uint64_t points_bytes = points.capacity() * sizeof(Point_Double);
  for (const Point_Double& point : points) {
    const std::size_t arcs = hull.enhance(point);
    work.keep_in_all(points_bytes + hull.held_bytes());
    work.done(1, arcs * sizeof(Proto_Hull::Hull_Segment));
  }
  return hull_detail::hull_geometry(hull);
}

inline std::unique_ptr<Opaque_Geometry> make_hull(const Opaque_Geometry& geometry) {
  Unchecked_Work unchecked;
  return make_hull(geometry, unchecked);
}

#endif
