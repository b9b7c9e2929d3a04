#ifndef TESSEL_TESTS_STORAGE_BLANK_GEOMETRY_H
#define TESSEL_TESTS_STORAGE_BLANK_GEOMETRY_H

// A geometry without any position, for tests that only care how geometries
// are owned and copied. Subclasses add clone and whatever they count.

#include "storage/opaque_geometry.h"

class Blank_Geometry : public Opaque_Geometry {
 public:
  bool relevant_to_bbox(const Bbox_Double&) const override { return false; }
};

#endif
