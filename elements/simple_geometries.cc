/*
 * Implements clone for the three fixed-shape geometries: each builds a fresh object from its own
 * stored values, so a copy shares nothing with its source.
 */
#include "elements/simple_geometries.h"

std::unique_ptr<Opaque_Geometry> Null_Geometry::clone() const {
  return std::make_unique<Null_Geometry>();
}

std::unique_ptr<Opaque_Geometry> Point_Geometry::clone() const {
  return std::make_unique<Point_Geometry>(pos.lat, pos.lon);
}

std::unique_ptr<Opaque_Geometry> Bbox_Geometry::clone() const {
  return std::make_unique<Bbox_Geometry>(bbox.south, bbox.west, bbox.north, bbox.east);
}
