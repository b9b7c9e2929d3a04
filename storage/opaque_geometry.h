#ifndef TESSEL_STORAGE_OPAQUE_GEOMETRY_H
#define TESSEL_STORAGE_OPAQUE_GEOMETRY_H

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/geometry_values.h"

// Common base of every element geometry. Derived elements own theirs
// alone, so copying one needs an independent copy of the geometry.
// Centre and bounds answers may fill a cache inside the geometry, so one
// geometry must not be read from two threads at once.
class Opaque_Geometry {
 public:
  virtual ~Opaque_Geometry() = default;

  // A new geometry of the same concrete class, equal to this one.
  virtual std::unique_ptr<Opaque_Geometry> clone() const = 0;

  // A geometry answers only what it has: every operation but clone and
  // the box relevance test defaults to the answer of a geometry without
  // that property (false, 0 or null).

  virtual bool has_center() const { return false; }
  virtual double center_lat() const { return 0; }
  virtual double center_lon() const { return 0; }

  virtual bool has_bbox() const { return false; }
  virtual double south() const { return 0; }
  virtual double north() const { return 0; }
  virtual double west() const { return 0; }
  virtual double east() const { return 0; }

  virtual bool has_line_geometry() const { return false; }
  virtual const std::vector<Point_Double>* get_line_geometry() const { return nullptr; }

  virtual bool has_multiline_geometry() const { return false; }
  virtual const std::vector<std::vector<Point_Double>>* get_multiline_geometry() const {
    return nullptr;
  }

  virtual bool has_components() const { return false; }
  virtual const std::vector<std::unique_ptr<Opaque_Geometry>>* get_components() const {
    return nullptr;
  }
  // The component list itself; whoever takes a component out owns it.
  virtual std::vector<std::unique_ptr<Opaque_Geometry>>* move_components() { return nullptr; }

  virtual uint32_t way_size() const { return 0; }
  virtual bool has_faithful_way_geometry() const { return false; }
  virtual bool way_pos_is_valid(uint32_t /*pos*/) const { return false; }
  // Only for pos below way_size().
  virtual double way_pos_lat(uint32_t /*pos*/) const { return 0; }
  virtual double way_pos_lon(uint32_t /*pos*/) const { return 0; }

  virtual bool has_faithful_relation_geometry() const { return false; }
  virtual bool relation_pos_is_valid(uint32_t /*member*/) const { return false; }
  virtual double relation_pos_lat(uint32_t /*member*/) const { return 0; }
  virtual double relation_pos_lon(uint32_t /*member*/) const { return 0; }
  virtual uint32_t relation_way_size(uint32_t /*member*/) const { return 0; }
  virtual bool relation_pos_is_valid(uint32_t /*member*/, uint32_t /*pos*/) const { return false; }
  virtual double relation_pos_lat(uint32_t /*member*/, uint32_t /*pos*/) const { return 0; }
  virtual double relation_pos_lon(uint32_t /*member*/, uint32_t /*pos*/) const { return 0; }

  // Each class has its own rule for what touches a box.
  virtual bool relevant_to_bbox(const Bbox_Double& bbox) const = 0;

 protected:
  Opaque_Geometry() = default;
  Opaque_Geometry(const Opaque_Geometry&) = default;
  Opaque_Geometry& operator=(const Opaque_Geometry&) = default;
};

#endif
