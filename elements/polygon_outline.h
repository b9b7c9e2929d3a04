#ifndef TESSEL_ELEMENTS_POLYGON_OUTLINE_H
#define TESSEL_ELEMENTS_POLYGON_OUTLINE_H

// A polygon cut into per-block pieces of outline, with short east-west
// segments carried north on the southern edge of every block above a piece
// of outline. They stand for the crossings south of them, so whether a
// position lies inside follows from the segments of its own block alone.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "elements/area_block_tests.h"
#include "elements/piece_strips.h"
#include "elements/way_geometry_store.h"
#include "storage/area_records.h"
#include "storage/element_records.h"
#include "storage/geometry_values.h"
#include "storage/index_types.h"

// Called every few thousand steps of a long outline computation with the
// bytes the outline holds or is about to take; it stops the computation by
// throwing. The request's limits are checked this way while it works.
using Outline_Check = std::function<void(uint64_t held_bytes)>;

// The outline keeps only the pieces cut from its edges and, per block that
// holds pieces, the longitudes it carries north. The segments carried into
// a block without pieces are those of the nearest block with pieces south
// of it in its column, so they are made only for blocks that hold data:
// the cost follows the outline's length, not its area.
class Polygon_Outline {
 public:
  using Ranges32 = std::set<std::pair<Uint32_Index, Uint32_Index>>;

  Polygon_Outline() = default;
  // The ring through the points (degrees), closed from the last point back
  // to the first. An edge between a point west of -90 degrees and one east
  // of +90 degrees runs across the antimeridian.
  explicit Polygon_Outline(const std::vector<Point_Double>& points,
                           const Outline_Check& check = Outline_Check());

  // Estimated bytes of the pieces and carried longitudes.
  uint64_t held_bytes() const { return held_bytes_; }

  // Node tile ranges that cover exactly the blocks with segments (pieces
  // or carried ones); they cover every block with any part inside the
  // polygon. Blocks wholly inside come as few wide ranges.
  Ranges32 calc_ranges(const Outline_Check& check = Outline_Check()) const;

  // Keeps the nodes (current or historic) inside the polygon; with `border`
  // a node on the outline counts as inside. Entries stay, possibly empty.
  template <typename Node>
  void collect_nodes(std::map<Uint32_Index, std::vector<Node>>& nodes, bool border,
                     const Outline_Check& check = Outline_Check()) const;

  // Keeps the ways (current or historic) that lie inside the polygon or
  // meet its outline; with `border` touching the outline is enough. A way
  // without positions is dropped. Versions of one way share one verdict.
  template <typename Way>
  void collect_ways(std::map<Uint31_Index, std::vector<Way>>& ways, const Way_Geometry_Store& store,
                    bool border, const Outline_Check& check = Outline_Check()) const;

 private:
  // The pieces of one block, decoded once for all the tests against them:
  // two points per piece, in full coordinates for positions and in
  // coordinates local to the block for segments of ways, each with the
  // strips that tell which pieces reach a longitude.
  struct Block_Group {
    uint32_t block_index;
    std::vector<Block_Point> points;
    std::vector<Block_Point> local_points;
    Piece_Strips strips;
    Piece_Strips local_strips;

    size_t piece_count() const { return points.size() / 2; }
    Block_Points piece(size_t k) const { return {points.data() + 2 * k, 2}; }
    Block_Points local_piece(size_t k) const { return {local_points.data() + 2 * k, 2}; }
  };
  // A block with pieces: its pieces in `pieces_` and the longitudes
  // (west, east pairs) of the segments it carries north.
  struct Piece_Block {
    uint32_t block_index;
    size_t begin;
    size_t end;
    std::vector<int32_t> carried_north;
  };
  // Counts work and calls the check every few thousand steps.
  class Check_Cadence {
   public:
    Check_Cadence(const Outline_Check& check, uint64_t held) : check_(check), held_(held) {}
    void add(uint64_t steps);

   private:
    const Outline_Check& check_;
    uint64_t held_;
    uint64_t steps_ = 0;
  };
  using Way_Positions = std::vector<std::pair<uint32_t, std::vector<Quad_Coord>>>;

  void cut_edges(const std::vector<Point_Double>& points, const Outline_Check& check);
  void sort_by_block(Check_Cadence& cadence);
  void carry_north(const Outline_Check& check);
  // The longitudes carried into the block at row and column; null for none.
  const std::vector<int32_t>* carried_into(uint32_t row, uint32_t column) const;
  // The pieces and carried segments of one block; no pieces: outside. The
  // check sees their bytes before they are made.
  Block_Group group_of(uint32_t block_index, const Outline_Check& check) const;
  void add_cell_ranges(uint64_t first, unsigned level,
                       std::vector<std::pair<uint32_t, uint32_t>>& ranges,
                       Check_Cadence& cadence) const;
  static bool contains(const Block_Group& group, uint32_t lat, int32_t lon, bool border);
  std::set<uint32_t> meeting_ways(const Way_Positions& ways, bool border,
                                  const Outline_Check& check) const;

  std::vector<Aligned_Segment> pieces_;
  std::vector<Piece_Block> blocks_;
  // Per column of blocks: (row, position in blocks_) of its blocks with
  // pieces, south to north.
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> columns_;
  uint64_t held_bytes_ = 0;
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
void Polygon_Outline::collect_nodes(std::map<Uint32_Index, std::vector<Node>>& nodes, bool border,
                                    const Outline_Check& check) const {
  Check_Cadence cadence(check, held_bytes_);
  Block_Group group{0, {}, {}, {}, {}};
  bool have_group = false;
  for (auto& entry : nodes) {
    const uint32_t block_index = entry.first.value & 0xFFFFFF00u;
    if (!have_group || group.block_index != block_index) {
      group = Block_Group{0, {}, {}, {}, {}};  // not held beside the next block's
      group = group_of(block_index, check);
      have_group = true;
    }
    if (group.points.empty()) {
      entry.second.clear();
      continue;
    }
    std::vector<Node> kept;
    for (Node& node : entry.second) {
      uint32_t lat;
      int32_t lon;
      tessel::polygon_detail::fixed_position(entry.first.value, node.lower_word, lat, lon);
      if (contains(group, lat, lon, border)) kept.push_back(std::move(node));
      cadence.add(group.strips.end_at(lon) - group.strips.begin_at(lon) + 1);
    }
    entry.second.swap(kept);
  }
}

template <typename Way>
void Polygon_Outline::collect_ways(std::map<Uint31_Index, std::vector<Way>>& ways,
                                   const Way_Geometry_Store& store, bool border,
                                   const Outline_Check& check) const {
  using tessel::polygon_detail::way_of;
  Way_Positions positions;
  for (const auto& entry : ways)
    for (const Way& way : entry.second)
      positions.emplace_back(way_of(way).id.value, store.get_geometry(way_of(way)));
  const std::set<uint32_t> meeting = meeting_ways(positions, border, check);
  for (auto& entry : ways) {
    std::vector<Way> kept;
    for (Way& way : entry.second)
      if (meeting.count(way_of(way).id.value)) kept.push_back(std::move(way));
    entry.second.swap(kept);
  }
}

#endif
