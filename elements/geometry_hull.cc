/*
 * Builds convex hulls on the sphere point by point. Positions become unit vectors, and a
 * Proto_Hull starts from a two-vertex ring. enhance() splices each further point in where it sees
 * arcs of the ring, and hull_geometry() turns the finished ring into a polygon or line. Each
 * vertex stores the normal of the arc arriving from its predecessor, so inserting a point means
 * recomputing the normals on both sides of it.
 */
#include "elements/geometry_hull.h"

#include <cmath>
#include <cstddef>

#include "elements/line_geometries.h"
#include "elements/polygon_geometries.h"
#include "elements/simple_geometries.h"

namespace {

Spherical_Vector cross(const Spherical_Vector& a, const Spherical_Vector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const Spherical_Vector& a, const Spherical_Vector& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

Spherical_Vector normalize(const Spherical_Vector& a) {
  const double size = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return {a.x / size, a.y / size, a.z / size};
}

}  // namespace

// x points to the north pole, z to latitude 0 longitude 0 and y to longitude 90: (0, 0) gives (0,
// 0, 1), the north pole gives (1, 0, 0).
Spherical_Vector::Spherical_Vector(const Point_Double& point) {
  const double lat = point.lat * deg_to_arc();
  const double lon = point.lon * deg_to_arc();
  x = std::sin(lat);
  y = std::cos(lat) * std::sin(lon);
  z = std::cos(lat) * std::cos(lon);
}

double Spherical_Vector::deg_to_arc() {
  static const double value = std::acos(-1.0) / 180.0;
  return value;
}

Proto_Hull::Proto_Hull(const Point_Double& south, const Point_Double& west,
                       const Point_Double& north, const Point_Double& east) {
  Point_Double a;
  Point_Double b;
  if (west.lon != east.lon) {
    a = west;
    b = east;
  } else if (north.lat != south.lat) {
    // All points lie on one meridian.
    a = south;
    b = north;
  } else {
    // All given points coincide: segments stays empty, and enhance() then returns 0 and changes
    // nothing.
    return;
  }
  const Spherical_Vector va(a);
  const Spherical_Vector vb(b);
  // The two arcs lie on one great circle in opposite directions, so their normals are opposite and
  // any point clearly off that circle sees one of them.
  segments.push_back({a, va, normalize(cross(vb, va))});
  segments.push_back({b, vb, normalize(cross(va, vb))});
}

std::size_t Proto_Hull::enhance(const Point_Double& point) {
  if (segments.empty()) return 0;
  const Spherical_Vector v(point);
  // A run of visible arcs is extended with dot >= 0, looser than the 1e-8 needed to start one, so
  // arcs next to a clearly seen arc join it even when the point lies on their circle.
  auto visible = [&](std::size_t i) { return dot(v, segments[i].normal) >= 0; };

  // Points inside or within the tolerance of the boundary change nothing.
  std::size_t k = 0;
  while (k < segments.size() && dot(v, segments[k].normal) < 1e-8) ++k;
  if (k == segments.size()) return k;
  // Finding the visible arcs and making room for the point take at most
  // about one more pass over the ring.
  const std::size_t arcs = k + segments.size();

  if (visible(0)) {
    // The visible arcs wrap around the start of the ring.
    while (segments.size() > 1 && visible(segments.size() - 1)) segments.pop_back();
    // Vertices 0..c-1 lie between visible arcs and are removed; vertex c stays and now follows the
    // new point, which becomes the first vertex, after the last vertex left at the back.
    std::size_t c = 0;
    while (c + 1 < segments.size() && visible(c + 1)) ++c;
    segments[c].normal = normalize(cross(v, segments[c].vec));
    segments.erase(segments.begin(), segments.begin() + c);
    const Spherical_Vector normal = normalize(cross(segments.back().vec, v));
    segments.insert(segments.begin(), {point, v, normal});
    return arcs;
  }

  std::size_t k2 = k + 1;
  while (k2 < segments.size() && visible(k2)) ++k2;
  std::size_t k1 = k;
  while (k1 > 0 && visible(k1)) --k1;

  // Arcs k1+1..kept are the visible ones, so vertices k1+1..kept-1 are removed, while k1 and kept
  // stay on either side of the new point.
  const std::size_t kept = k2 - 1;
  // Set before the erase, which would shift the index kept.
  segments[kept].normal = normalize(cross(v, segments[kept].vec));
  const Spherical_Vector normal = normalize(cross(segments[k1].vec, v));
  segments.erase(segments.begin() + k1 + 1, segments.begin() + kept);
  segments.insert(segments.begin() + k1 + 1, {point, v, normal});
  return arcs;
}

std::vector<Point_Double> Proto_Hull::get_line_geometry() const {
  std::vector<Point_Double> ring;
  ring.reserve(segments.size());
  for (const Hull_Segment& segment : segments) ring.push_back(segment.point);
  return ring;
}

std::unique_ptr<Opaque_Geometry> hull_detail::hull_of_few(const std::vector<Point_Double>& points) {
  if (points.empty()) return std::make_unique<Null_Geometry>();
  if (points.size() == 1) return std::make_unique<Point_Geometry>(points[0].lat, points[0].lon);
  // Two points make a degenerate ring that goes out and back: first, second, first.
  return std::make_unique<Linestring_Geometry>(
      std::vector<Point_Double>{points[0], points[1], points[0]});
}

std::unique_ptr<Opaque_Geometry> hull_detail::hull_geometry(const Proto_Hull& hull) {
  const std::vector<Point_Double> ring = hull.get_line_geometry();
  if (ring.size() >= 3) {
    Free_Polygon_Geometry polygon;
    polygon.add_linestring(ring);
    return std::make_unique<RHR_Polygon_Geometry>(polygon);
  }
  // Fewer than three vertices, for example two when every point lies within the tolerance of the
  // first great circle, give a line.
  return std::make_unique<Linestring_Geometry>(ring);
}
