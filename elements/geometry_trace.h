#ifndef TESSEL_ELEMENTS_GEOMETRY_TRACE_H
#define TESSEL_ELEMENTS_GEOMETRY_TRACE_H

// The trace of a geometry: its distinct standalone points, then its lines
// cut at every vertex shared with another line, a line end or a point,
// each piece once whatever its direction.

#include <memory>

#include "elements/compound_geometries.h"
#include "elements/line_geometries.h"

// A non-owning set key under which a line and its reverse are equivalent.
struct Linestring_Geometry_Ptr {
  const Linestring_Geometry* ptr = nullptr;

  explicit Linestring_Geometry_Ptr(const Linestring_Geometry* ptr) : ptr(ptr) {}
  // Shorter lines first; lines of equal size by their points read in
  // canonical direction (from the smaller end).
  bool operator<(const Linestring_Geometry_Ptr& rhs) const;
};

std::unique_ptr<Compound_Geometry> make_trace(const Opaque_Geometry& geometry);

#endif
