#ifndef TESSEL_ELEMENTS_POLYGON_OUTLINE_H
#define TESSEL_ELEMENTS_POLYGON_OUTLINE_H

// A polygon cut into per-block pieces of outline, with short east-west
// segments carried north on the southern edge of every block above a piece
// of outline. They stand for the crossings south of them, so whether a
// position lies inside follows from the segments of its own block alone.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "elements/way_geometry_store.h"
#include "storage/area_records.h"
#include "storage/element_records.h"
#include "storage/geometry_values.h"
#include "storage/index_types.h"

// Completes a segment list sorted by block with the carried segments and
// groups it by block in ascending block order.
void add_segment_blocks(std::vector<Aligned_Segment>& segments);

class Polygon_Outline {
 public:
  using Ranges32 = std::set<std::pair<Uint32_Index, Uint32_Index>>;

  Polygon_Outline() = default;
  // The ring through the points (degrees), closed from the last point back
  // to the first. An edge between a point west of -90 degrees and one east
  // of +90 degrees runs across the antimeridian.
  explicit Polygon_Outline(const std::vector<Point_Double>& points);

  const std::vector<Aligned_Segment>& segments() const { return segments_; }

  // One node tile range (b, b + 256) per block that holds segments; they
  // cover every block with any part inside the polygon.
  Ranges32 calc_ranges() const;

  // Keeps the nodes (current or historic) inside the polygon; with `border`
  // a node on the outline counts as inside. Entries stay, possibly empty.
  template <typename Node>
  void collect_nodes(std::map<Uint32_Index, std::vector<Node>>& nodes, bool border) const;

  // Keeps the ways (current or historic) that lie inside the polygon or
  // meet its outline; with `border` touching the outline is enough. A way
  // without positions is dropped. Versions of one way share one verdict.
  template <typename Way>
  void collect_ways(std::map<Uint31_Index, std::vector<Way>>& ways, const Way_Geometry_Store& store,
                    bool border) const;

 private:
  struct Block_Group {
    uint32_t block_index;
    std::vector<Area_Block> pieces;
  };
  using Way_Positions = std::vector<std::pair<uint32_t, std::vector<Quad_Coord>>>;

  // The segment list as one-segment area blocks, block by block.
  std::vector<Block_Group> groups() const;
  static bool contains(const Block_Group& group, uint32_t lat, int32_t lon, bool border);
  std::set<uint32_t> meeting_ways(const Way_Positions& ways, bool border) const;

  std::vector<Aligned_Segment> segments_;
};

namespace tessel::polygon_detail {

inline const Way_Skeleton& way_of(const Way_Skeleton& way) { return way; }
inline const Way_Skeleton& way_of(const Attic<Way_Skeleton>& way) { return way; }

// The latitude (unsigned) and signed longitude of a stored position.
inline void fixed_position(uint32_t upper, uint32_t lower, uint32_t& lat, int32_t& lon) {
  const Quad_Coord coord(upper, lower);
  lat = decode_ilat(coord);
  lon = int32_t(decode_ulon(coord) ^ 0x80000000u);
}

}  // namespace tessel::polygon_detail

template <typename Node>
void Polygon_Outline::collect_nodes(std::map<Uint32_Index, std::vector<Node>>& nodes,
                                    bool border) const {
  auto entry = nodes.begin();
  for (const Block_Group& group : groups()) {
    for (; entry != nodes.end() && entry->first.value < group.block_index; ++entry)
      entry->second.clear();
    for (; entry != nodes.end() && (entry->first.value & 0xFFFFFF00u) == group.block_index;
         ++entry) {
      std::vector<Node> kept;
      for (Node& node : entry->second) {
        uint32_t lat;
        int32_t lon;
        tessel::polygon_detail::fixed_position(entry->first.value, node.lower_word, lat, lon);
        if (contains(group, lat, lon, border)) kept.push_back(std::move(node));
      }
      entry->second.swap(kept);
    }
  }
  for (; entry != nodes.end(); ++entry) entry->second.clear();
}

template <typename Way>
void Polygon_Outline::collect_ways(std::map<Uint31_Index, std::vector<Way>>& ways,
                                   const Way_Geometry_Store& store, bool border) const {
  using tessel::polygon_detail::way_of;
  Way_Positions positions;
  for (const auto& entry : ways)
    for (const Way& way : entry.second)
      positions.emplace_back(way_of(way).id.value, store.get_geometry(way_of(way)));
  const std::set<uint32_t> meeting = meeting_ways(positions, border);
  for (auto& entry : ways) {
    std::vector<Way> kept;
    for (Way& way : entry.second)
      if (meeting.count(way_of(way).id.value)) kept.push_back(std::move(way));
    entry.second.swap(kept);
  }
}

#endif
