/*
 * Estimates the bytes an element would take in output without writing it. Each position counts a
 * fixed width, and each tag counts its key and value lengths plus a fixed frame. Nodes count one
 * position and ways one plus one per node reference. Relations count one plus one per member, plus
 * each member's way size when the geometry is faithful. Geometries count one plus their points.
 */
#include "output/printed_size.h"

#include "storage/opaque_geometry.h"

namespace {

// A position with its coordinates or reference, or a member, in the longest
// of the formats; a tag adds its framing to its key and value.
constexpr uint64_t position_bytes = 48;
constexpr uint64_t tag_frame_bytes = 24;

// A null tag set counts nothing; one tag "name" = "A" counts 4 + 1 + 24 = 29 bytes.
uint64_t tags_size(const Output_Handler::Tags* tags) {
  uint64_t bytes = 0;
  if (tags)
    for (const auto& [key, value] : *tags) bytes += key.size() + value.size() + tag_frame_bytes;
  return bytes;
}

// Collections recurse through their components and skip null ones. A line counts its points and a
// multiline the sum of its lines; anything else counts one point for a center, or none.
uint64_t points(const Opaque_Geometry& geometry) {
  if (geometry.has_components()) {
    uint64_t count = 0;
    for (const auto& component : *geometry.get_components())
      if (component) count += points(*component);
    return count;
  }
  if (geometry.has_line_geometry()) return geometry.get_line_geometry()->size();
  if (geometry.has_multiline_geometry()) {
    uint64_t count = 0;
    for (const auto& line : *geometry.get_multiline_geometry()) count += line.size();
    return count;
  }
  return geometry.has_center() ? 1 : 0;
}

}  // namespace

uint64_t printed_size(const Node_Skeleton&, const Output_Handler::Tags* tags) {
  return position_bytes + tags_size(tags);
}

uint64_t printed_size(const Way_Skeleton& way, const Output_Handler::Tags* tags) {
  return position_bytes * (1 + way.nds.size()) + tags_size(tags);
}

uint64_t printed_size(const Relation_Skeleton& relation, const Opaque_Geometry& geometry,
                      const Output_Handler::Tags* tags) {
  uint64_t positions = 1 + relation.members.size();
  if (geometry.has_faithful_relation_geometry())
    for (uint32_t member = 0; member < relation.members.size(); ++member)
      positions += geometry.relation_way_size(member);
  return position_bytes * positions + tags_size(tags);
}

uint64_t printed_size(const Opaque_Geometry& geometry, const Output_Handler::Tags* tags) {
  return position_bytes * (1 + points(geometry)) + tags_size(tags);
}
