#include "elements/crossing_rule.h"

namespace {

bool strictly_between(double value, double x, double y) { return (value - x) * (value - y) < 0; }

bool same_point(const Point_Double& p, const Point_Double& q) {
  return p.lat == q.lat && p.lon == q.lon;
}

// Latitude of the segment a-b at the longitude lon.
double lat_at(const Point_Double& a, const Point_Double& b, double lon) {
  return a.lat + (b.lat - a.lat) * (lon - a.lon) / (b.lon - a.lon);
}

// Longitude of the segment a-b at the latitude lat.
double lon_at(const Point_Double& a, const Point_Double& b, double lat) {
  return a.lon + (lat - a.lat) * (b.lon - a.lon) / (b.lat - a.lat);
}

}  // namespace

void toggle_if_inside(bool& inside, bool& on_vertex, bool& on_border, double corner_lat,
                      double corner_lon, Point_Double pt, Point_Double a, Point_Double b) {
  const double south = corner_lat;
  const double west = corner_lon;

  // Near the antimeridian, bring the segment to the side of the point.
  if (pt.lon < -179.9) {
    if (a.lon > 0) a.lon -= 360.0;
    if (b.lon > 0) b.lon -= 360.0;
  } else if (pt.lon > 179.9) {
    if (a.lon < 0) a.lon += 360.0;
    if (b.lon < 0) b.lon += 360.0;
  }

  if (a.lat == b.lat) {
    if (a.lat < pt.lat) {
      if (strictly_between(pt.lon, a.lon, b.lon)) inside = !inside;
    } else if (a.lat == pt.lat) {
      if (pt.lon == a.lon || pt.lon == b.lon)
        on_vertex = true;
      else if (strictly_between(pt.lon, a.lon, b.lon))
        on_border = true;
    }
    return;
  }

  if (a.lon == b.lon) {
    if (same_point(pt, a) || same_point(pt, b)) {
      on_vertex = true;
      return;
    }
    if (pt.lon == a.lon && strictly_between(pt.lat, a.lat, b.lat)) {
      on_border = true;
      return;
    }
    if (a.lon < pt.lon && (a.lat < south || b.lat < south)) inside = !inside;
    return;
  }

  if ((a.lat - b.lat) * (a.lon - b.lon) < 0) {
    // Falling segment.
    if (same_point(pt, a) || same_point(pt, b)) {
      on_vertex = true;
    } else if (strictly_between(pt.lon, a.lon, b.lon)) {
      const double y = lat_at(a, b, pt.lon);
      if (y < pt.lat)
        inside = !inside;
      else if (y == pt.lat)
        on_border = true;
    } else if (b.lon < pt.lon && pt.lon == a.lon) {
      if (a.lat < pt.lat) inside = !inside;
    } else if (pt.lon == b.lon && a.lon < pt.lon) {
      if (b.lat < pt.lat) inside = !inside;
    } else if (strictly_between(south, a.lat, b.lat)) {
      const double x = lon_at(a, b, south);
      if (west < x && x < pt.lon) inside = !inside;
    }
    return;
  }

  // Rising segment.
  // A segment whose lower end lies on the point's meridian meets the path
  // only at that corner, where the meridian leg already counts it.
  if (strictly_between(south, a.lat, b.lat) && !(a.lon >= pt.lon && b.lon >= pt.lon)) {
    if (lon_at(a, b, south) > west) inside = !inside;
  }
  if (same_point(pt, a) || same_point(pt, b)) {
    on_vertex = true;
  } else if (strictly_between(pt.lon, a.lon, b.lon)) {
    const double y = lat_at(a, b, pt.lon);
    if (y < pt.lat)
      inside = !inside;
    else if (y == pt.lat)
      on_border = true;
  } else if (b.lon < pt.lon && pt.lon == a.lon) {
    if (a.lat < pt.lat) inside = !inside;
  } else if (b.lat < pt.lat && pt.lon == b.lon && a.lon < pt.lon) {
    inside = !inside;
  }
}
