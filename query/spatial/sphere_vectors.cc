/*
 * Converts positions in degrees to unit vectors and answers the around search's two questions with
 * vector algebra. A segment is prepared once into its two end vectors and their cross product,
 * which is the normal of its great circle's plane. The distance divides a point's component along
 * that normal by the normal's length. The crossing test takes the common direction of two normals
 * and checks it against both arcs.
 */
#include "query/spatial/sphere_vectors.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kEarthRadius = 6366197.7236758135;

// Degrees over 90 times pi/2: 90 gives pi/2, and 180 gives pi.
double radians(double degrees) { return (degrees / 90.0) * 1.5707963267948966; }

// Whether one of the two crossings (+m or -m) of the great circles lies on
// the arc from a to b.
bool on_arc(const Sphere_Vector& m, const Sphere_Vector& a, const Sphere_Vector& b) {
  const Sphere_Vector middle = sum(a, b);
  // For unit a and b, middle·a equals the projection of an end on the middle direction, and every
  // point of the arc projects at least that far. So m lies on the arc when its projection reaches
  // that value, and fabs lets -m pass as well. For example, when a = b and m = a, the test is 2 >=
  // 2.
  return std::fabs(scalar_prod(m, middle)) >= scalar_prod(middle, a);
}

}  // namespace

Sphere_Vector cartesian(double lat, double lon) {
  const double lat_rad = radians(lat);
  const double lon_rad = radians(lon);
  const double cos_lat = std::cos(lat_rad);
  return {std::sin(lat_rad), cos_lat * std::sin(lon_rad), cos_lat * std::cos(lon_rad)};
}

double scalar_prod(const Sphere_Vector& a, const Sphere_Vector& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

Sphere_Vector cross_prod(const Sphere_Vector& a, const Sphere_Vector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Sphere_Vector sum(const Sphere_Vector& a, const Sphere_Vector& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

void rescale(double factor, Sphere_Vector& vector) {
  vector.x *= factor;
  vector.y *= factor;
  vector.z *= factor;
}

Prepared_Point::Prepared_Point(double lat_, double lon_)
    : lat(lat_), lon(lon_), unit(cartesian(lat_, lon_)) {}

// The normal is built from unit1 and unit2, so those members must stay declared before it.
Prepared_Segment::Prepared_Segment(double lat1_, double lon1_, double lat2_, double lon2_)
    : lat1(lat1_),
      lon1(lon1_),
      lat2(lat2_),
      lon2(lon2_),
      unit1(cartesian(lat1_, lon1_)),
      unit2(cartesian(lat2_, lon2_)),
      normal(cross_prod(unit1, unit2)) {}

double great_circle_line_dist(const Prepared_Segment& segment, const Sphere_Vector& point) {
  // A zero normal gives nan, which is within no radius.
  const double d = std::fabs(scalar_prod(point, segment.normal)) /
                   std::sqrt(scalar_prod(segment.normal, segment.normal));
  // The clamp keeps rounding just above 1 out of asin. For example, a pole against the equator
  // segment from lon 0 to lon 90 gives d = 1, so the result is pi/2 times kEarthRadius.
  return std::asin(std::min(d, 1.0)) * kEarthRadius;
}

double great_circle_line_dist(double lat1, double lon1, double lat2, double lon2, double lat,
                              double lon) {
  return great_circle_line_dist(Prepared_Segment(lat1, lon1, lat2, lon2), cartesian(lat, lon));
}

bool intersect(const Prepared_Segment& s, const Prepared_Segment& t) {
  Sphere_Vector m = cross_prod(s.normal, t.normal);
  // When the normals are parallel, as for segments on one great circle, m is zero. The factor is
  // then infinite and m becomes nan, so both on_arc tests come out false.
  rescale(1.0 / std::sqrt(scalar_prod(m, m)), m);
  return on_arc(m, s.unit1, s.unit2) && on_arc(m, t.unit1, t.unit2);
}

bool intersect(double lat_a1, double lon_a1, double lat_a2, double lon_a2, double lat_b1,
               double lon_b1, double lat_b2, double lon_b2) {
  return intersect(Prepared_Segment(lat_a1, lon_a1, lat_a2, lon_a2),
                   Prepared_Segment(lat_b1, lon_b1, lat_b2, lon_b2));
}
