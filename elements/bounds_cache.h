#ifndef TESSEL_ELEMENTS_BOUNDS_CACHE_H
#define TESSEL_ELEMENTS_BOUNDS_CACHE_H

// The bounds of a geometry, computed on first read (also from a const
// reader) and kept until the geometry changes.

#include <memory>

#include "storage/geometry_values.h"

class Bounds_Cache {
 public:
  template <typename Compute>
  const Bbox_Double& get(Compute compute) const {
    if (!bounds) bounds = compute();
    return *bounds;
  }
  void discard() { bounds.reset(); }
  bool present() const { return bounds != nullptr; }

 private:
  mutable std::unique_ptr<Bbox_Double> bounds;
};

#endif
