#include "elements/geometry_size.h"

#include <memory>
#include <vector>

namespace {

// The object with its class pointer, bounds and list headers.
constexpr uint64_t object_bytes = 64;
constexpr uint64_t list_bytes = sizeof(std::vector<Point_Double>);
constexpr uint64_t point_bytes = sizeof(Point_Double);

}  // namespace

uint64_t geometry_bytes(const Opaque_Geometry& geometry) {
  // Concatenations nest as deep as a request nests them, one level per pass
  // of a loop, so the walk keeps its own stack instead of recursing.
  uint64_t bytes = 0;
  std::vector<const Opaque_Geometry*> pending{&geometry};
  while (!pending.empty()) {
    const Opaque_Geometry& each = *pending.back();
    pending.pop_back();
    bytes += object_bytes;
    if (each.has_components()) {
      for (const auto& component : *each.get_components()) {
        bytes += sizeof(std::unique_ptr<Opaque_Geometry>);
        if (component) pending.push_back(component.get());
      }
    } else if (each.has_multiline_geometry()) {
      for (const auto& line : *each.get_multiline_geometry())
        bytes += list_bytes + line.size() * point_bytes;
      // A way with missing positions keeps all of them beside its runs.
      bytes += uint64_t(each.way_size()) * point_bytes;
    } else if (each.has_line_geometry()) {
      bytes += each.get_line_geometry()->size() * point_bytes;
    }
  }
  return bytes;
}
