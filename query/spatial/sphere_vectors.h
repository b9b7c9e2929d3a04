#ifndef TESSEL_QUERY_SPATIAL_SPHERE_VECTORS_H
#define TESSEL_QUERY_SPATIAL_SPHERE_VECTORS_H

// Positions on the sphere as unit vectors, and the two measures the around
// search needs on them: the distance of a point from the great circle
// through a segment, and whether two segments cross.

struct Sphere_Vector {
  double x;
  double y;
  double z;
};

// (sin lat, cos lat sin lon, cos lat cos lon) of a position in degrees.
Sphere_Vector cartesian(double lat, double lon);
double scalar_prod(const Sphere_Vector& a, const Sphere_Vector& b);
Sphere_Vector cross_prod(const Sphere_Vector& a, const Sphere_Vector& b);
Sphere_Vector sum(const Sphere_Vector& a, const Sphere_Vector& b);
void rescale(double factor, Sphere_Vector& vector);

struct Prepared_Point {
  Prepared_Point(double lat, double lon);
  double lat;
  double lon;
  Sphere_Vector unit;
};

// The normal is left unnormalised: a segment whose ends coincide has a
// zero normal, so that it is near nothing and crosses nothing.
struct Prepared_Segment {
  Prepared_Segment(double lat1, double lon1, double lat2, double lon2);
  double lat1;
  double lon1;
  double lat2;
  double lon2;
  Sphere_Vector unit1;
  Sphere_Vector unit2;
  Sphere_Vector normal;
};

// Meters from the great circle through the segment (not from the segment).
double great_circle_line_dist(const Prepared_Segment& segment, const Sphere_Vector& point);
double great_circle_line_dist(double lat1, double lon1, double lat2, double lon2, double lat,
                              double lon);

// Whether the two segments (arcs shorter than half a great circle) cross.
// Segments on one great circle never do.
bool intersect(const Prepared_Segment& s, const Prepared_Segment& t);
bool intersect(double lat_a1, double lon_a1, double lat_a2, double lon_a2, double lat_b1,
               double lon_b1, double lat_b2, double lon_b2);

#endif
