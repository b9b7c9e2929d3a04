#include "storage/geometry_values.h"

#include <algorithm>

const Bbox_Double Bbox_Double::invalid = {100.0, 200.0, 100.0, 200.0};

double Bbox_Double::center_lon() const {
  const double c = (west + east) / 2.0;
  if (west <= east) return c;
  // Across the antimeridian the plain mean lies on the far side of the Earth.
  return c <= 0 ? c + 180.0 : c - 180.0;
}

bool Bbox_Double::contains(const Point_Double& point) const {
  if (point.lat < south || point.lat > north) return false;
  if (west <= east) return west <= point.lon && point.lon <= east;
  return point.lon >= west || point.lon <= east;
}

bool Bbox_Double::intersects(const Point_Double& a, const Point_Double& b) const {
  // Move the western end of a segment across the antimeridian by 360 so
  // that the segment runs the short way round.
  double la = a.lon;
  double lb = b.lon;
  if (b.lon - a.lon > 180.0 && a.lon < 0) la = a.lon + 360.0;
  if (a.lon - b.lon > 180.0 && b.lon < 0) lb = b.lon + 360.0;

  if (a.lat < south && b.lat < south) return false;
  if (a.lat > north && b.lat > north) return false;

  // Clip both ends to the latitude band; each clip uses the unclipped ends.
  double ca = la;
  double cb = lb;
  if (a.lat < south)
    ca = la + (lb - la) * (south - a.lat) / (b.lat - a.lat);
  else if (a.lat > north)
    ca = la + (lb - la) * (north - a.lat) / (b.lat - a.lat);
  if (b.lat < south)
    cb = lb + (la - lb) * (south - b.lat) / (a.lat - b.lat);
  else if (b.lat > north)
    cb = lb + (la - lb) * (north - b.lat) / (a.lat - b.lat);

  const double lo = std::min(ca, cb);
  const double hi = std::max(ca, cb);

  if (west <= east) {
    if (hi < 180.0) return lo <= east && hi >= west;
    if (lo > 180.0) return lo - 360.0 <= east && hi - 360.0 >= west;
    // The segment covers lo..180 and -180..hi-360.
    return lo <= east || hi - 360.0 >= west;
  }
  if (hi < 180.0) return lo <= east || hi >= west;
  if (lo > 180.0) return lo - 360.0 <= east || hi - 360.0 >= west;
  return true;
}
