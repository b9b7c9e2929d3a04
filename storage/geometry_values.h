#ifndef TESSEL_STORAGE_GEOMETRY_VALUES_H
#define TESSEL_STORAGE_GEOMETRY_VALUES_H

// Positions and boxes in degrees. A latitude of 100 or more marks a missing
// position; (100, 200) is the placeholder written for one.

struct Point_Double {
  double lat;
  double lon;
};

// A box whose west lies east of its east crosses the antimeridian: it covers
// west..180 and -180..east.
struct Bbox_Double {
  double south;
  double west;
  double north;
  double east;

  // The box of a geometry without any valid position.
  static const Bbox_Double invalid;

  bool valid() const {
    return south >= -90.0 && south <= north && north <= 90.0 && east >= -180.0 && east <= 180.0 &&
           west >= -180.0 && west <= 180.0;
  }

  double center_lat() const { return (south + north) / 2.0; }
  double center_lon() const;

  // Inclusive on all four sides.
  bool contains(const Point_Double& point) const;
  // Whether the straight segment (in degrees) from a to b touches the box.
  bool intersects(const Point_Double& a, const Point_Double& b) const;
};

#endif
