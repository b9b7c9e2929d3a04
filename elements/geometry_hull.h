#ifndef TESSEL_ELEMENTS_GEOMETRY_HULL_H
#define TESSEL_ELEMENTS_GEOMETRY_HULL_H

// The convex hull of a geometry on the sphere, built on the side opposite
// the widest gap in longitude so that it may span the antimeridian.

#include <memory>
#include <vector>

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

  void enhance(const Point_Double& point);

  // The vertices in ring order, the first not repeated.
  std::vector<Point_Double> get_line_geometry() const;

 private:
  std::vector<Hull_Segment> segments;
};

// A Null_Geometry, Point_Geometry, Linestring_Geometry or, from three
// corners on, an RHR_Polygon_Geometry.
std::unique_ptr<Opaque_Geometry> make_hull(const Opaque_Geometry& geometry);

#endif
