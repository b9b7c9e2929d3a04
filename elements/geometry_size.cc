#include "elements/geometry_size.h"

#include <memory>
#include <vector>

#include "elements/geometry_flattening.h"

namespace {

// The object with its class pointer, bounds and list headers.
constexpr uint64_t object_bytes = 64;
constexpr uint64_t list_bytes = sizeof(std::vector<Point_Double>);
constexpr uint64_t point_bytes = sizeof(Point_Double);

// A geometry without components.
uint64_t leaf_bytes(const Opaque_Geometry& geometry) {
  uint64_t bytes = object_bytes;
  if (geometry.has_multiline_geometry()) {
    for (const auto& line : *geometry.get_multiline_geometry())
      bytes += list_bytes + line.size() * point_bytes;
    // A way with missing positions keeps all of them beside its runs.
    bytes += uint64_t(geometry.way_size()) * point_bytes;
  } else if (geometry.has_line_geometry()) {
    bytes += geometry.get_line_geometry()->size() * point_bytes;
  }
  return bytes;
}

}  // namespace

uint64_t geometry_bytes(const Opaque_Geometry& geometry) {
  uint64_t bytes = 0;
  walk_components(
      geometry,
      [&](const auto& components) {
        bytes += object_bytes + components.size() * sizeof(std::unique_ptr<Opaque_Geometry>);
      },
      [&](const Opaque_Geometry& leaf) { bytes += leaf_bytes(leaf); });
  return bytes;
}
