/*
 * Reads the member nodes and member ways of a set of relations once, then answers each relation
 * with one position list per member. At the current date the constructors collect the members
 * directly; at a past date, or for historic relations, read_members_at_date keeps only the
 * versions valid at the manager's desired timestamp. Ways end up sorted by id, as do nodes read at
 * the current date, so that the member lookups can use lower_bound. Way positions come from the
 * owned Way_Geometry_Store. The crop box, when set, limits both the index ranges that are read and
 * the positions that are reported.
 */
#include "elements/relation_geometry_store.h"

#include <algorithm>
#include <set>
#include <utility>

#include "elements/bbox_ranges.h"
#include "elements/keep_matching_skeletons.h"
#include "elements/relation_members.h"
#include "elements/missing_position.h"
#include "storage/timestamp.h"

namespace {

using Node_Ranges = std::set<std::pair<Uint32_Index, Uint32_Index>>;
using Way_Ranges = std::set<std::pair<Uint31_Index, Uint31_Index>>;

// Each record stores only the lower word of its coordinate; the map key holds the upper word, so
// the two are joined into a full Quad_Coord.
template <typename Node_Record>
void append_nodes(const std::map<Uint32_Index, std::vector<Node_Record>>& source,
                  std::vector<Node>& nodes) {
  for (const auto& entry : source)
    for (const Node_Record& node : entry.second)
      nodes.emplace_back(node.id, Quad_Coord(entry.first.value, node.lower_word));
}

bool way_id_less(const Way_Skeleton& a, const Way_Skeleton& b) { return a.id < b.id; }

}  // namespace

Relation_Geometry_Store::Relation_Geometry_Store(
    const std::map<Uint31_Index, std::vector<Relation_Skeleton>>& relations,
    const Statement& stmt, Collection_Context& rman, double south, double north, double west,
    double east)
    : crop(south, north, west, east) {
  // An empty relation set gets the default box, so the box checks below see no box and no index
  // ranges are computed for it.
  if (relations.empty()) crop = Fixed_Crop_Box();
  // At a past date a current relation may have members that have moved
  // since.
  if (rman.get_desired_timestamp() != Timestamp::NOW) {
    read_members_at_date(relations, {}, stmt, rman, south, north, west, east);
    return;
  }

  const bool boxed = crop.is_box();
  Node_Ranges node_ranges;
  // With a box, only the node index ranges that cover it are read; without one, null ranges let
  // the collector compute the members' indexes itself.
  if (boxed) node_ranges = get_ranges_32(south, north, west, east);
  append_nodes(relation_node_members(&stmt, rman, relations, boxed ? &node_ranges : nullptr,
                                     nullptr, false, nullptr),
               nodes);
  // node_member_positions searches this vector with lower_bound, which needs it in id order.
  std::sort(nodes.begin(), nodes.end(), Node_Comparator_By_Id());

  Way_Ranges way_ranges;
  // calc_parents derives the way index ranges from the node ranges, so that the ways are read with
  // the same box restriction as the nodes.
  if (boxed) way_ranges = calc_parents(node_ranges);
  const std::map<Uint31_Index, std::vector<Way_Skeleton>> member_ways = relation_way_members(
      &stmt, rman, relations, boxed ? &way_ranges : nullptr, nullptr, false, nullptr);
  // The geometry store is built from the same map that fills `ways`, so every way found by id can
  // be passed to get_geometry.
  way_geometry_store = std::make_unique<Way_Geometry_Store>(member_ways, stmt, rman);
  for (const auto& entry : member_ways)
    ways.insert(ways.end(), entry.second.begin(), entry.second.end());
  std::sort(ways.begin(), ways.end(), way_id_less);
}

Relation_Geometry_Store::Relation_Geometry_Store(
    const std::map<Uint31_Index, std::vector<Attic<Relation_Skeleton>>>& relations,
    const Statement& stmt, Collection_Context& rman, double south, double north, double west,
    double east)
    : crop(south, north, west, east) {
  if (relations.empty()) crop = Fixed_Crop_Box();
  read_members_at_date({}, relations, stmt, rman, south, north, west, east);
}

void Relation_Geometry_Store::read_members_at_date(
    const std::map<Uint31_Index, std::vector<Relation_Skeleton>>& relations,
    const std::map<Uint31_Index, std::vector<Attic<Relation_Skeleton>>>& attic_relations,
    const Statement& stmt, Collection_Context& rman, double south, double north, double west,
    double east) {
  const bool boxed = crop.is_box();
  Node_Ranges node_ranges;
  if (boxed) node_ranges = get_ranges_32(south, north, west, east);
  // The member collectors give only the versions valid at the date.
  const uint64_t timestamp = rman.get_desired_timestamp();
  const auto member_nodes =
      relation_node_members(&stmt, rman, relations, attic_relations,
                            boxed ? &node_ranges : nullptr, nullptr, false, nullptr);
  // Current and historic hits are merged into the single node list that node_member_positions
  // searches.
  keep_matching_skeletons(nodes, member_nodes.first, member_nodes.second, timestamp);

  Way_Ranges way_ranges;
  if (boxed) way_ranges = calc_parents(node_ranges);
  const auto member_ways =
      relation_way_members(&stmt, rman, relations, attic_relations,
                           boxed ? &way_ranges : nullptr, nullptr, false, nullptr);
  std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>> valid_ways;
  keep_matching_skeletons(valid_ways, member_ways.first, member_ways.second, timestamp);
  way_geometry_store = std::make_unique<Way_Geometry_Store>(valid_ways, stmt, rman);
  for (const auto& entry : valid_ways)
    for (const Attic<Way_Skeleton>& way : entry.second)
      ways.push_back(static_cast<const Way_Skeleton&>(way));
  std::sort(ways.begin(), ways.end(), way_id_less);
}

Relation_Geometry_Store::~Relation_Geometry_Store() = default;

std::vector<Quad_Coord> Relation_Geometry_Store::node_member_positions(
    const Relation_Entry& member) const {
  const auto it = std::lower_bound(nodes.begin(), nodes.end(), Node(member.ref, Quad_Coord()),
                                   Node_Comparator_By_Id());
  // A node outside the crop counts as unknown: the member still gets exactly one entry, but it
  // holds the missing position.
  if (it != nodes.end() && it->id == member.ref && crop.matches(it->coord)) return {it->coord};
  return {missing_position()};
}

std::vector<Quad_Coord> Relation_Geometry_Store::way_member_positions(
    const Relation_Entry& member) const {
  // The probe carries only the id, which is all that way_id_less compares.
  const Way_Skeleton probe(Uint32_Index(static_cast<uint32_t>(member.ref.value)));
  const auto it = std::lower_bound(ways.begin(), ways.end(), probe, way_id_less);
  // A way that was not read gives an empty list, whereas a node member always gets one entry.
  if (it == ways.end() || it->id != probe.id) return {};

  const std::vector<Quad_Coord> positions = way_geometry_store->get_geometry(*it);
  const size_t size = positions.size();
  std::vector<char> inside(size);
  for (size_t i = 0; i < size; ++i) inside[i] = crop.matches(positions[i]);
  std::vector<Quad_Coord> result(size, missing_position());
  // A position is kept when it or one of its neighbours lies in the crop, so a segment that
  // touches the box keeps both of its ends. For example, inside flags 0,1,0,0 keep positions 0, 1
  // and 2 and mark position 3 missing.
  for (size_t i = 0; i < size; ++i)
    if (inside[i] || (i > 0 && inside[i - 1]) || (i + 1 < size && inside[i + 1]))
      result[i] = positions[i];
  return result;
}

std::vector<std::vector<Quad_Coord>> Relation_Geometry_Store::get_geometry(
    const Relation_Skeleton& relation) const {
  std::vector<std::vector<Quad_Coord>> result;
  result.reserve(relation.members.size());
  for (const Relation_Entry& member : relation.members) {
    if (member.type == Relation_Entry::NODE)
      result.push_back(node_member_positions(member));
    else if (member.type == Relation_Entry::WAY)
      result.push_back(way_member_positions(member));
    else
      // Relation members and members of unknown type have no positions;
      // the empty list keeps the lists aligned with the members.
      result.emplace_back();
  }
  return result;
}
