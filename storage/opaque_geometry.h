#ifndef TESSEL_STORAGE_OPAQUE_GEOMETRY_H
#define TESSEL_STORAGE_OPAQUE_GEOMETRY_H

#include <memory>

// Common base of every element geometry. Derived elements own theirs
// alone, so copying one needs an independent copy of the geometry.
class Opaque_Geometry {
 public:
  virtual ~Opaque_Geometry() = default;

  // A new geometry of the same concrete class, equal to this one.
  virtual std::unique_ptr<Opaque_Geometry> clone() const = 0;

 protected:
  Opaque_Geometry() = default;
  Opaque_Geometry(const Opaque_Geometry&) = default;
  Opaque_Geometry& operator=(const Opaque_Geometry&) = default;
};

#endif
