#ifndef TESSEL_ELEMENTS_GREAT_CIRCLE_INTERPOLATION_H
#define TESSEL_ELEMENTS_GREAT_CIRCLE_INTERPOLATION_H

// Densifies a segment along its great circle so that consecutive points lie
// less than one cell (0.0065536 degrees) apart in latitude and longitude.

#include <cstdint>
#include <vector>

#include "storage/geometry_values.h"

// Appends the points after (lat1, lon1) up to and including the end point.
void interpolate_segment(double lat1, double lon1, double lat2, double lon2,
                         std::vector<Point_Double>& out);

// The point at angle t (radians) along the great circle that leaves the start
// (sine and cosine of its latitude, its longitude) in the direction of the
// unit vector (va, vb, vc).
Point_Double interpolation_point(double va, double vb, double vc, double sin_lat1,
                                 double cos_lat1, double t, double lon1);

// The state of one segment's interpolation. Near the latitude extreme the
// meridians converge, so the angular step is refined there by a factor of 4
// per level.
struct Interpolation_Collector {
  double va;
  double vb;
  double vc;
  double sin_lat1;
  double cos_lat1;
  double lon1;
  double t_extreme;     // angle of the latitude extreme, clamped to the segment
  double lat_extreme;   // latitude at t_extreme
  double window_lat;    // degrees
  double step;          // degrees
  std::vector<Point_Double>& out;

  // Appends the points strictly between the angles t_lo and t_hi.
  void collect_center(double t_lo, double t_hi, int32_t k);

 private:
  void emit(double t);
  void emit_evenly(double t_lo, double t_hi, double angular_step);
};

#endif
