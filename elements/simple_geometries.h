/*
 * Three fixed-shape geometries overriding Opaque_Geometry: an empty one, a single point and a box,
 * each able to copy itself through clone. The point reports itself both as the centre and as a
 * zero-size box, and the box reports its corners and takes its centre from Bbox_Double. Only the
 * point can count as relevant to a request box.
 */
#ifndef TESSEL_ELEMENTS_SIMPLE_GEOMETRIES_H
#define TESSEL_ELEMENTS_SIMPLE_GEOMETRIES_H

// Geometries of a fixed shape: nothing, one point, one box.

#include <memory>

#include "storage/opaque_geometry.h"

class Null_Geometry : public Opaque_Geometry {
 public:
  Null_Geometry() = default;

  std::unique_ptr<Opaque_Geometry> clone() const override;

  // An empty geometry never touches any box.
  bool relevant_to_bbox(const Bbox_Double&) const override { return false; }
};

class Point_Geometry : public Opaque_Geometry {
 public:
  Point_Geometry(double lat, double lon) : pos{lat, lon} {}

  std::unique_ptr<Opaque_Geometry> clone() const override;

  bool has_center() const override { return true; }
  double center_lat() const override { return pos.lat; }
  double center_lon() const override { return pos.lon; }
  bool has_bbox() const override { return true; }
  // South equals north and west equals east, so the bounding box collapses to the point.
  double south() const override { return pos.lat; }
  double north() const override { return pos.lat; }
  double west() const override { return pos.lon; }
  double east() const override { return pos.lon; }

  // Decided by Bbox_Double::contains on the stored position.
  bool relevant_to_bbox(const Bbox_Double& bbox) const override { return bbox.contains(pos); }

 private:
  Point_Double pos;
};

class Bbox_Geometry : public Opaque_Geometry {
 public:
  Bbox_Geometry(double south, double west, double north, double east)
      : bbox{south, west, north, east} {}

  std::unique_ptr<Opaque_Geometry> clone() const override;

  bool has_center() const override { return true; }
  double center_lat() const override { return bbox.center_lat(); }
  double center_lon() const override { return bbox.center_lon(); }
  bool has_bbox() const override { return true; }
  double south() const override { return bbox.south; }
  double north() const override { return bbox.north; }
  double west() const override { return bbox.west; }
  double east() const override { return bbox.east; }

  // A box is never taken as touching the request's box.
  bool relevant_to_bbox(const Bbox_Double&) const override { return false; }

 private:
  Bbox_Double bbox;
};

#endif
