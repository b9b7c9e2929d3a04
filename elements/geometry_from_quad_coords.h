#ifndef TESSEL_ELEMENTS_GEOMETRY_FROM_QUAD_COORDS_H
#define TESSEL_ELEMENTS_GEOMETRY_FROM_QUAD_COORDS_H

// Geometries from stored positions: one to one for the expression language,
// and full geometry, bounds or centre for the printers.

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/element_records.h"
#include "storage/index_types.h"
#include "storage/opaque_geometry.h"

class Relation_Geometry_Store;
class Way_Bbox_Geometry_Store;

// Print mode bits that choose the printed geometry. Full geometry wins
// over bounds, bounds over centre; other bits do not matter here.
struct Geometry_Print_Mode {
  static constexpr uint32_t FULL = 0x80;
  static constexpr uint32_t BOUNDS = 0x100;
  static constexpr uint32_t CENTER = 0x200;
};

// A line, or a partial way with placeholders when a position is missing.
std::unique_ptr<Opaque_Geometry> make_linestring_way_geom(const std::vector<Quad_Coord>& positions);
// One component per member list; a partial relation as soon as a list is
// empty or holds a missing position.
std::unique_ptr<Opaque_Geometry> make_verbatim_rel_geom(
    const std::vector<std::vector<Quad_Coord>>& member_positions);

inline std::unique_ptr<Opaque_Geometry> new_opaque_geometry(
    const std::vector<Quad_Coord>& positions) {
  return make_linestring_way_geom(positions);
}
inline std::unique_ptr<Opaque_Geometry> new_opaque_geometry(
    const std::vector<std::vector<Quad_Coord>>& member_positions) {
  return make_verbatim_rel_geom(member_positions);
}

// Makes the geometry a printer shows for one element. It owns the geometry
// it made last; each call destroys that one first, so a returned pointer
// is valid until the next call or the end of the object.
class Geometry_From_Quad_Coords {
 public:
  Geometry_From_Quad_Coords() = default;
  Geometry_From_Quad_Coords(const Geometry_From_Quad_Coords&) = delete;
  Geometry_From_Quad_Coords& operator=(const Geometry_From_Quad_Coords&) = delete;

  // Without a store only a Null_Geometry can be made.
  Opaque_Geometry* make_way_geom(const Way_Skeleton& way, uint32_t mode,
                                 const Way_Bbox_Geometry_Store* store);
  Opaque_Geometry* make_relation_geom(const Relation_Skeleton& relation, uint32_t mode,
                                      const Relation_Geometry_Store* store);

  // From the positions the difference output keeps, by the same print
  // mode rules; missing positions count for no bounds.
  Opaque_Geometry* make_way_geom(const std::vector<Quad_Coord>& positions, uint32_t mode);
  Opaque_Geometry* make_relation_geom(const std::vector<std::vector<Quad_Coord>>& member_positions,
                                      uint32_t mode);

 private:
  Opaque_Geometry* keep(std::unique_ptr<Opaque_Geometry> geometry);

  std::unique_ptr<Opaque_Geometry> last_geometry;
};

#endif
