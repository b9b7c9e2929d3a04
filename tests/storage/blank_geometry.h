#ifndef TESSEL_TESTS_STORAGE_BLANK_GEOMETRY_H
#define TESSEL_TESTS_STORAGE_BLANK_GEOMETRY_H

// A geometry without any position, for tests that only care how geometries
// are owned and copied. Subclasses add clone and whatever they count.

#include <cstdint>

#include "storage/opaque_geometry.h"

class Blank_Geometry : public Opaque_Geometry {
 public:
  bool has_center() const override { return false; }
  double center_lat() const override { return 0; }
  double center_lon() const override { return 0; }
  bool has_bbox() const override { return false; }
  double south() const override { return 0; }
  double north() const override { return 0; }
  double west() const override { return 0; }
  double east() const override { return 0; }
  bool has_line_geometry() const override { return false; }
  bool has_multiline_geometry() const override { return false; }
  bool has_components() const override { return false; }
  uint32_t way_size() const override { return 0; }
  bool has_faithful_way_geometry() const override { return false; }
  bool way_pos_is_valid(uint32_t) const override { return false; }
  double way_pos_lat(uint32_t) const override { return 0; }
  double way_pos_lon(uint32_t) const override { return 0; }
  bool has_faithful_relation_geometry() const override { return false; }
  bool relation_pos_is_valid(uint32_t) const override { return false; }
  double relation_pos_lat(uint32_t) const override { return 0; }
  double relation_pos_lon(uint32_t) const override { return 0; }
  uint32_t relation_way_size(uint32_t) const override { return 0; }
  bool relation_pos_is_valid(uint32_t, uint32_t) const override { return false; }
  double relation_pos_lat(uint32_t, uint32_t) const override { return 0; }
  double relation_pos_lon(uint32_t, uint32_t) const override { return 0; }
  bool relevant_to_bbox(const Bbox_Double&) const override { return false; }
};

#endif
