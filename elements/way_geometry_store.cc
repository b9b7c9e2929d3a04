/*
 * Reads, once per store, the nodes behind the ways of one set, and turns a way into its list of
 * positions. At a past date each constructor takes the nodes from the dated node reader. At the
 * present it reads the current nodes of the ways at plain indexes and sorts the current-way case
 * by id. get_geometry returns a way's stored positions when it has any, else it looks up each node
 * id by binary search in `nodes`, which needs that list in Node_Comparator_By_Id order. The box
 * variant reads that result and replaces the positions far from its box with the missing position,
 * keeping the list's length.
 */
#include "elements/way_geometry_store.h"

#include <algorithm>
#include <set>
#include <utility>

#include "elements/collect_items.h"
#include "elements/keep_matching_skeletons.h"
#include "elements/missing_position.h"
#include "elements/nodes_at_date.h"
#include "elements/predicates.h"
#include "elements/stored_position.h"
#include "elements/way_members.h"
#include "storage/timestamp.h"

namespace {

// The nodes of the ways at plain indexes in their versions valid at the
// request's date.
template <typename Way>
std::vector<Node> nodes_of_ways_at_date(const std::map<Uint31_Index, std::vector<Way>>& ways,
                                        const Statement& stmt, Collection_Context& rman) {
  // Ways at compound indexes add no ranges here, so empty ranges mean there is nothing to read and
  // the node list stays empty.
  const std::set<std::pair<Uint32_Index, Uint32_Index>> ranges =
      small_way_nd_indices<Way>(&stmt, rman, ways.begin(), ways.end());
  if (ranges.empty()) return {};
  return nodes_at_date(&stmt, rman, ranges, small_way_nd_ids(ways));
}

}  // namespace

std::vector<Quad_Coord> make_geometry(const Way_Skeleton& way, const std::vector<Node>& nodes) {
  std::vector<Quad_Coord> result;
  result.reserve(way.nds.size());
  for (const Uint64& id : way.nds) {
    // The probe node carries only the id; the comparator orders by id, so its coordinate plays no
    // part. Example: nds {7, 3} over nodes with ids {3, 5, 7} gives the coordinate of 7 and then
    // that of 3.
    const auto it = std::lower_bound(nodes.begin(), nodes.end(), Node(id, Quad_Coord()),
                                     Node_Comparator_By_Id());
    // One absent id drops the whole way rather than leaving a gap: nds {7, 4} over ids {3, 5, 7}
    // returns an empty list.
    if (it == nodes.end() || it->id != id) return {};
    result.push_back(it->coord);
  }
  return result;
}

Way_Geometry_Store::Way_Geometry_Store(
    const std::map<Uint31_Index, std::vector<Way_Skeleton>>& ways, const Statement& stmt,
    Collection_Context& rman) {
  // At a past date a current way may stand on nodes that have moved since.
  if (rman.get_desired_timestamp() != Timestamp::NOW) {
    // Returns before the sort below, so this path keeps the order in which nodes_at_date hands the
    // nodes over.
    nodes = nodes_of_ways_at_date(ways, stmt, rman);
    return;
  }
  // The map's key is the upper word of each node's position and lower_word the rest, so each Node
  // is rebuilt from both parts. The map is ordered by index, not by id, hence the sort that
  // follows.
  const std::map<Uint32_Index, std::vector<Node_Skeleton>> way_nodes =
      small_way_members(&stmt, rman, ways);
  for (const auto& entry : way_nodes)
    for (const Node_Skeleton& node : entry.second)
      nodes.emplace_back(node.id, Quad_Coord(entry.first.value, node.lower_word));
  std::sort(nodes.begin(), nodes.end(), Node_Comparator_By_Id());
}

Way_Geometry_Store::Way_Geometry_Store(
    const std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>>& ways, const Statement& stmt,
    Collection_Context& rman) {
  if (rman.get_desired_timestamp() != Timestamp::NOW) {
    nodes = nodes_of_ways_at_date(ways, stmt, rman);
    return;
  }
  // Nothing historic is valid now, and the dated collector only knows
  // dates before now.
  const std::set<std::pair<Uint32_Index, Uint32_Index>> ranges =
      small_way_nd_indices<Attic<Way_Skeleton>>(&stmt, rman, ways.begin(), ways.end());
  // No way at a plain index: `nodes` stays empty and every lookup falls back on stored positions
  // or yields nothing.
  if (ranges.empty()) return;

  const std::vector<Uint64> ids = small_way_nd_ids(ways);
  std::map<Uint32_Index, std::vector<Node_Skeleton>> current;
  // Left empty on purpose, so that only the current nodes collected below reach `nodes`.
  const std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>> attic;
  const Id_Predicate<Node_Skeleton> predicate(ids);
  Uint32_Index lower = ranges.begin()->first;
  // The call does all the work; it is repeated for as long as it returns true, each time with
  // `lower` as the starting index.
  while (collect_items_range(&stmt, rman, ranges, predicate, lower, current)) {
  }
  keep_matching_skeletons(nodes, current, attic, Timestamp::NOW);
}

std::vector<Quad_Coord> Way_Geometry_Store::get_geometry(const Way_Skeleton& way) const {
  // Stored positions always win, even when nodes for the way were also read.
  if (!way.geometry.empty()) return way.geometry;
  return make_geometry(way, nodes);
}

Way_Bbox_Geometry_Store::Way_Bbox_Geometry_Store(
    const std::map<Uint31_Index, std::vector<Way_Skeleton>>& ways, const Statement& stmt,
    Collection_Context& rman, double south, double north, double west, double east)
    : Way_Geometry_Store(ways, stmt, rman),
      bbox{south, west, north, east},
      crop(south, north, west, east) {}

Way_Bbox_Geometry_Store::Way_Bbox_Geometry_Store(
    const std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>>& ways, const Statement& stmt,
    Collection_Context& rman, double south, double north, double west, double east)
    : Way_Geometry_Store(ways, stmt, rman),
      bbox{south, west, north, east},
      crop(south, north, west, east) {}

std::vector<Quad_Coord> Way_Bbox_Geometry_Store::get_geometry(const Way_Skeleton& way) const {
  std::vector<Quad_Coord> positions = Way_Geometry_Store::get_geometry(way);
  // Empty positions or no box: returned unchanged, with no position replaced.
  if (positions.empty() || !crop.is_box()) return positions;

  const size_t size = positions.size();
  std::vector<char> inside(size);
  for (size_t i = 0; i < size; ++i) inside[i] = crop.matches(positions[i]);
  // touches[i]: the segment from position i to i + 1 meets the box. A
  // stored position list may hold missing positions, which have no place
  // to draw a segment from.
  std::vector<char> touches(size > 0 ? size - 1 : 0);
  for (size_t i = 0; i + 1 < size; ++i) {
    // A segment with an inside end is already covered by the inside test in the loop below, so its
    // intersection is not computed.
    if (inside[i] || inside[i + 1]) continue;  // both ends are kept anyway
    if (is_missing_position(positions[i]) || is_missing_position(positions[i + 1])) continue;
    touches[i] = bbox.intersects(decode_position(positions[i]), decode_position(positions[i + 1]));
  }

  // Every position starts out missing, so the output has the same length as the input. Example:
  // with inside = 0,0,1,0 and no touching segment, the result keeps positions 1, 2 and 3 and marks
  // position 0 missing.
  std::vector<Quad_Coord> result(size, missing_position());
  for (size_t i = 0; i < size; ++i) {
    const bool kept = inside[i] || (i > 0 && (inside[i - 1] || touches[i - 1])) ||
                      (i + 1 < size && (inside[i + 1] || touches[i]));
    if (kept) result[i] = positions[i];
  }
  return result;
}
