#include "elements/great_circle_interpolation.h"

#include <algorithm>
#include <cmath>

namespace {

const double step_degrees = 0.0065536;
const double rad = M_PI / 180.0;
// Great circles whose latitude extreme lies closer to a pole than 0.001
// degrees are routed over the pole.
const double pole_margin = 90.0 - 0.001;

double clamp_unit(double x) { return std::max(-1.0, std::min(1.0, x)); }

double wrap_lon(double lon) {
  if (lon < -180.0) return lon + 360.0;
  if (lon > 180.0) return lon - 360.0;
  return lon;
}

// Number of inner points for an interval; never negative, never beyond what a
// vector could hold, and 0 for a NaN quotient.
int64_t inner_count(double quotient) {
  if (!(quotient > 0)) return 0;
  return static_cast<int64_t>(std::min(quotient, double(1 << 30)));
}

// Appends point unless it repeats the previous one: the last point appended
// since `first`, else the segment's start.
void push_distinct(std::vector<Point_Double>& out, size_t first, const Point_Double& start,
                   const Point_Double& point) {
  const Point_Double previous = out.size() > first ? out.back() : start;
  if (previous.lat != point.lat || previous.lon != point.lon) out.push_back(point);
}

// The path over a pole for segments whose ends lie on opposite meridians.
// A segment that starts or ends at the pole repeats no position.
void interpolate_over_pole(double pole, double lat1, double lon1, double lat2, double lon2,
                           double dlon, std::vector<Point_Double>& out) {
  const Point_Double start{lat1, lon1};
  const size_t first = out.size();
  auto push = [&](double lat, double lon) { push_distinct(out, first, start, {lat, lon}); };
  int64_t n = inner_count(std::fabs(pole - lat1) / step_degrees);
  for (int64_t i = 1; i <= n; ++i) push(lat1 + (pole - lat1) * i / (n + 1), lon1);
  push(pole, lon1);
  n = inner_count(std::fabs(dlon) / step_degrees);
  for (int64_t i = 1; i <= n; ++i) push(pole, lon1 + dlon * i / (n + 1));
  push(pole, lon2);
  n = inner_count(std::fabs(lat2 - pole) / step_degrees);
  for (int64_t i = 1; i <= n; ++i) push(pole + (lat2 - pole) * i / (n + 1), lon2);
}

}  // namespace

Point_Double interpolation_point(double va, double vb, double vc, double sin_lat1,
                                 double cos_lat1, double t, double lon1) {
  double sin_t = std::sin(t);
  double cos_t = std::cos(t);
  double lat = std::asin(clamp_unit(sin_t * va + cos_t * sin_lat1)) / rad;
  double lon = lon1 + std::atan2(sin_t * vb, sin_t * vc + cos_t * cos_lat1) / rad;
  return {lat, wrap_lon(lon)};
}

void Interpolation_Collector::emit(double t) {
  out.push_back(interpolation_point(va, vb, vc, sin_lat1, cos_lat1, t, lon1));
}

void Interpolation_Collector::emit_evenly(double t_lo, double t_hi, double angular_step) {
  int64_t n = inner_count((t_hi - t_lo) / angular_step);
  for (int64_t i = 1; i <= n; ++i) emit(t_lo + (t_hi - t_lo) * i / (n + 1));
}

void Interpolation_Collector::collect_center(double t_lo, double t_hi, int32_t k) {
  if (k < 65536 && step < step_degrees / k) {
    double e = step_degrees / k;
    // The window around the extreme where the meridians are closer than 1/k
    // of their equator spacing. Its width depends on the extreme's distance
    // from the pole, not on the hemisphere.
    double alpha = std::acos(clamp_unit(std::sqrt(1.0 - 1.0 / (double(k) * k)) /
                                        std::fabs(std::sin(window_lat * rad))));
    double a = std::max(t_lo, std::min(t_hi, t_extreme - alpha));
    double b = std::max(t_lo, std::min(t_hi, t_extreme + alpha));
    emit_evenly(t_lo, a, e * rad);
    if (0 < a && a < t_hi) emit(a);
    collect_center(a, b, 4 * k);
    if (0 < b && b < t_hi) emit(b);
    emit_evenly(b, t_hi, e * rad);
    return;
  }
  if (step < 1e-9) step = 1e-9;
  double s = step * rad;
  emit_evenly(t_lo, t_extreme, s);
  if (t_lo < t_extreme && t_extreme < t_hi) emit(t_extreme);
  emit_evenly(t_extreme, t_hi, s);
}

void interpolate_segment(double lat1, double lon1, double lat2, double lon2,
                         std::vector<Point_Double>& out) {
  if (std::fabs(lat2 - lat1) < step_degrees && std::fabs(lon2 - lon1) < step_degrees) {
    out.push_back({lat2, lon2});
    return;
  }
  const size_t first = out.size();
  if (std::fabs(lon2 - lon1) > 180.0) lon2 += lon1 < 0 ? -360.0 : 360.0;
  double dlon = lon2 - lon1;

  if (std::fabs(dlon) > 179.999999) {
    interpolate_over_pole(lat1 + lat2 >= 0 ? 90.0 : -90.0, lat1, lon1, lat2, lon2, dlon, out);
  } else {
    double s1 = std::sin(lat1 * rad), c1 = std::cos(lat1 * rad);
    double s2 = std::sin(lat2 * rad), c2 = std::cos(lat2 * rad);
    double sd = std::sin(dlon * rad), cd = std::cos(dlon * rad);
    double x = clamp_unit(s1 * s2 + c1 * cd * c2);
    double theta = std::acos(x);
    double va = s2 - s1 * x, vb = sd * c2, vc = cd * c2 - c1 * x;
    double length = std::sqrt(va * va + vb * vb + vc * vc);
    // Both ends at one place (at a pole, where longitudes do not matter):
    // there is nothing in between.
    if (theta > 0 && length > 0) {
      va /= length;
      vb /= length;
      vc /= length;
      double t_ext = s1 == 0 ? theta : std::atan(va / s1);
      double t_c = std::max(0.0, std::min(theta, t_ext));
      double lat_c = interpolation_point(va, vb, vc, s1, c1, t_c, lon1).lat;
      if (std::fabs(lat_c) > pole_margin) {
        // Passing this close to a pole the step would shrink to nothing and
        // the segment grow into millions of points; over the pole itself
        // the path differs by at most about 100 m.
        interpolate_over_pole(lat_c > 0 ? 90.0 : -90.0, lat1, lon1, lat2, lon2, dlon, out);
        push_distinct(out, first, {lat1, lon1}, {lat2, wrap_lon(lon2)});
        return;
      }
      double step = std::cos(lat_c * rad) * step_degrees;
      double window_lat = lat_c;
      if (step < 0.0016384 && t_ext != t_c)
        window_lat = std::asin(clamp_unit(std::sin(t_ext) * va + std::cos(t_ext) * s1)) / rad;
      Interpolation_Collector collector{va, vb, vc, s1, c1, lon1, t_c, lat_c, window_lat, step,
                                        out};
      collector.collect_center(0, theta, 4);
    }
  }
  push_distinct(out, first, {lat1, lon1}, {lat2, wrap_lon(lon2)});
}
