#ifndef TESSEL_QUERY_ELEMENT_FUNCTIONS_VERTEX_ANGLE_H
#define TESSEL_QUERY_ELEMENT_FUNCTIONS_VERTEX_ANGLE_H

// The angle by which a way turns at one vertex, from its positions as unit
// vectors. The vectors of one way are computed once and reused for all its
// vertices.

#include <cstdint>
#include <string>
#include <vector>

#include "storage/opaque_geometry.h"

struct Cartesian {
  Cartesian() = default;
  Cartesian(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  // A point on the unit sphere from degrees.
  Cartesian(double lat, double lon);

  double x = 0;
  double y = 0;
  double z = 0;
};

class Way_Vertices {
 public:
  // The angle at `pos` in degrees with 3 decimals, signed by the side the
  // way turns to; "NaN" where a neighbouring segment has no direction (a
  // missing or repeated position, or a position beyond the geometry), the
  // empty text at position 0.
  std::string angle_text(uint32_t way_id, const Opaque_Geometry& geometry, uint32_t pos);

 private:
  void keep_up_to_date(uint32_t way_id, const Opaque_Geometry& geometry);

  // A new walk, way or geometry object, or a geometry of another size,
  // rebuilds the vectors: contexts are rebuilt per element, so an address
  // alone may be a freed geometry's.
  uint64_t walk_ = 0;
  uint32_t way_id_ = 0;
  const Opaque_Geometry* geometry_ = nullptr;
  uint32_t size_ = 0;
  bool valid_ = false;
  std::vector<Cartesian> points_;
};

#endif
