// The around search inside a query: the node tiles to read, a cheap filter
// by index and the exact filter by distance.

#include "elements/bbox_filter.h"
#include "elements/bbox_ranges.h"
#include "elements/id_sorted_lists.h"
#include "elements/index_arith.h"
#include "elements/relation_members.h"
#include "elements/set.h"
#include "elements/way_geometry_store.h"
#include "elements/way_segment_filter.h"
#include "query/resource_manager.h"
#include "query/spatial/around_statement.h"
#include "query/tags/index_ranges.h"
#include "storage/timestamp.h"

namespace {

using tessel::bbox_filter_detail::find_by_id;
using tessel::bbox_filter_detail::relation_of;
using tessel::bbox_filter_detail::way_of;

// The set the around statement reads, or a shared empty set when no set has that name, so callers
// always get a reference.
const Set& input_of(const Around_Statement& around, Resource_Manager& rman) {
  static const Set kEmpty;
  const Set* input = rman.get_set(around.get_input());
  return input ? *input : kEmpty;
}

// A node's full position is its tile index joined with the lower word stored in the node.
Quad_Coord position_of(const Uint32_Index& index, const Node_Skeleton& node) {
  return Quad_Coord(index.value, node.lower_word);
}

template <typename Node_Map>
void add_nodes(Around_Reference& reference, const Node_Map& nodes) {
  for (const auto& entry : nodes)
    for (const auto& node : entry.second) {
      const Quad_Coord position = position_of(entry.first, node);
      reference.add_coord(decode_lat(position), decode_lon(position));
    }
}

template <typename Way_Map>
void add_ways(Around_Reference& reference, const Way_Map& ways, const Statement& stmt,
              Resource_Manager& rman) {
  // The store resolves the geometries of the same ways it is then asked about.
  const Way_Geometry_Store store(ways, stmt, rman);
  for (const auto& entry : ways)
    for (const auto& way : entry.second) reference.add_way(store.get_geometry(way_of(way)));
}

template <typename Node_Map>
void keep_nodes_near(const Around_Reference& reference, Node_Map& nodes) {
  for (auto& entry : nodes) {
    // Kept nodes go into a fresh vector that is swapped in, so their order is unchanged; a tile
    // whose nodes all fail stays in the map with an empty vector.
    typename Node_Map::mapped_type kept;
    for (auto& node : entry.second) {
      if (reference.is_inside(position_of(entry.first, node))) kept.push_back(std::move(node));
    }
    entry.second.swap(kept);
  }
}

template <typename Way_Map>
void keep_ways_near(const Around_Reference& reference, const Way_Geometry_Store& store,
                    Way_Map& ways) {
  for (auto& entry : ways) {
    typename Way_Map::mapped_type kept;
    for (auto& way : entry.second)
      if (reference.is_inside(store.get_geometry(way_of(way)))) kept.push_back(std::move(way));
    entry.second.swap(kept);
  }
}

// A relation stays when one of its node or way members is near; members
// that are relations, or that were not read, do not count.
template <typename Relation_Map>
void keep_relations_near(const Around_Reference& reference,
                         const std::vector<std::pair<Uint32_Index, const Node_Skeleton*>>& nodes,
                         const std::vector<std::pair<Uint31_Index, const Way_Skeleton*>>& ways,
                         const Way_Geometry_Store& store, Relation_Map& relations) {
  for (auto& entry : relations) {
    typename Relation_Map::mapped_type kept;
    for (auto& relation : entry.second) {
      bool near = false;
      // Members are tested in order, and the loop stops at the first near one, so a later member
      // cannot undo a hit.
      for (const Relation_Entry& member : relation_of(relation).members) {
        if (member.type == Relation_Entry::NODE) {
          if (const auto* node = find_by_id(nodes, member.ref))
            near = reference.is_inside(position_of(node->first, *node->second));
        } else if (member.type == Relation_Entry::WAY) {
          if (const auto* way = find_by_id(ways, Uint32_Index(uint32_t(member.ref.value))))
            near = reference.is_inside(store.get_geometry(*way->second));
        }
        if (near) break;
      }
      if (near) kept.push_back(std::move(relation));
    }
    entry.second.swap(kept);
  }
}

template <typename Node_Map>
void add_positions(std::vector<Point_Double>& positions, const Node_Map& nodes) {
  for (const auto& entry : nodes)
    for (const auto& node : entry.second) {
      const Quad_Coord position = position_of(entry.first, node);
      positions.push_back({decode_lat(position), decode_lon(position)});
    }
}

// The reference positions when the reference has no segments: the point,
// or the nodes of the input (those of the past too, which may be more
// than the reference holds). Empty otherwise.
std::vector<Point_Double> positions_only(const Around_Statement& around, const Set& input) {
  // A single point is its own position list. A polyline, or an input holding any way or relation,
  // gives an empty list, which narrow_to_positions takes as a sign to leave the ranges as they
  // are.
  const std::vector<Point_Double>& points = around.get_points();
  if (points.size() == 1) return points;
  std::vector<Point_Double> positions;
  if (!points.empty() || !input.ways.empty() || !input.attic_ways.empty() ||
      !input.relations.empty() || !input.attic_relations.empty())
    return positions;
  add_positions(positions, input.nodes);
  add_positions(positions, input.attic_nodes);
  return positions;
}

template <typename Node_Map>
void clear_outside(const Node_Ranges& ranges, Node_Map& nodes) {
  for (auto& entry : nodes) {
    // upper_bound with the largest end finds the first range that starts after the tile, so only
    // the range before it can hold the tile. Example: with ranges {[10,20),[30,40)}, tile 15 lands
    // on [30,40), the previous range is [10,20), and 15 < 20 keeps it. Tile 25 also has [10,20)
    // before it but is not below 20, so it is cleared. Tile 5 lands on begin and is cleared.
    auto range = ranges.upper_bound({entry.first, Uint32_Index(0xffffffffu)});
    const bool inside = range != ranges.begin() && entry.first < std::prev(range)->second;
    // Only the node list is emptied; the tile key stays in the map.
    if (!inside) entry.second.clear();
  }
}

}  // namespace

Node_Ranges Around_Statement::source_ranges(const Set& input_set) const {
  // One point reads only its own tile. Several points read every tile under the single index that
  // calc_index finds for all their tiles.
  if (points.size() == 1) return position_ranges(points[0].lat, points[0].lon);
  if (points.size() > 1) {
    std::vector<uint32_t> tiles;
    for (const Point_Double& point : points) tiles.push_back(tile_index(point.lat, point.lon));
    const Uint31_Index enclosing(calc_index(tiles));
    return node_ranges_of({{enclosing, successor(enclosing)}});
  }
  // Without points, the tiles come from the keys of the input set. Node tiles are taken directly,
  // while way and relation indexes are turned into the node tiles under them.
  const Node_Ranges nodes =
      merged_ranges(key_ranges(input_set.nodes), key_ranges(input_set.attic_nodes));
  const Way_Ranges parents =
      merged_ranges(merged_ranges(key_ranges(input_set.ways), key_ranges(input_set.attic_ways)),
                    merged_ranges(key_ranges(input_set.relations),
                                  key_ranges(input_set.attic_relations)));
  return merged_ranges(nodes, node_ranges_of(parents));
}

const Node_Ranges& Around_Statement::calc_ranges(const Set& input_set,
                                                 Resource_Manager& rman) const {
  const Node_Ranges source = source_ranges(input_set);
  // The widening by radius runs only when the source ranges differ from those of the last call;
  // expand calls the health check while it works.
  return range_cache_.widened(source, [this, &source, &rman]() {
    return expand(source, radius, [this, &rman]() { rman.health_check(*this, 0, 0); });
  });
}

const Way_Ranges& Around_Statement::calc_parent_ranges(const Set& input_set,
                                                       Resource_Manager& rman) const {
  const Node_Ranges& ranges = calc_ranges(input_set, rman);
  // Made once per widened ranges and reused by later calls until the source changes.
  return range_cache_.parents([&ranges]() { return calc_parents(ranges); });
}

const Node_Ranges& Around_Statement::calc_node_ranges(const Set& input_set,
                                                      Resource_Manager& rman) const {
  const Node_Ranges& ranges = calc_ranges(input_set, rman);
  // The positions of a point or a polyline never change, those of an input
  // set may change while its tiles stay the same.
  if (!points.empty())
    return range_cache_.node_ranges([&]() { return narrow_to_positions(ranges, input_set, rman); });
  // For an input set the narrowing is redone on every call and kept in narrowed_ so that a
  // reference can be returned.
  narrowed_ = narrow_to_positions(ranges, input_set, rman);
  return narrowed_;
}

Node_Ranges Around_Statement::narrow_to_positions(const Node_Ranges& ranges, const Set& input_set,
                                                  Resource_Manager& rman) const {
  constexpr size_t kCheckCadence = 1 << 12;
  // Each reference position adds the tiles of its search box, and the union of the boxes, cut down
  // to the widened ranges, is the result.
  const std::vector<Point_Double> positions = positions_only(*this, input_set);
  // No positions means a polyline or an input with ways or relations; the widened ranges are then
  // returned unchanged.
  if (positions.empty()) return ranges;
  Node_Ranges boxes;
  for (size_t i = 0; i < positions.size(); ++i) {
    // A single position whose box cannot be given as tiles makes the whole narrowing fall back to
    // the widened ranges.
    if (Around_Reference::surely_untiled(positions[i].lat, positions[i].lon, radius)) return ranges;
    const Node_Ranges box = Around_Reference::search_tiles(positions[i].lat, positions[i].lon,
                                                           radius);
    // Such a position is compared with every node, wherever it lies.
    if (Around_Reference::tile_count(box) > Around_Reference::kMaxTilesPerPosition) return ranges;
    boxes.insert(box.begin(), box.end());
    // The health check runs once every 4096 positions, e.g. after the 4096th and again after the
    // 8192nd.
    if ((i + 1) % kCheckCadence == 0) rman.health_check(*this, 0, 0);
  }
  // Merging with an empty set first joins overlapping and touching boxes, so the intersection sees
  // fewer ranges.
  return intersect_ranges(ranges, merged_ranges(boxes, Node_Ranges()));
}

void Around_Statement::calc_lat_lons(const Set& input_set, const Statement& stmt,
                                     Resource_Manager& rman) {
  // The reference is reset with the radius before anything is added, so it holds only what this
  // input set gives.
  reference_.reset(radius, [this, &rman]() { rman.health_check(*this, 0, 0); });
  if (points.size() == 1) {
    reference_.add_coord(points[0].lat, points[0].lon);
    return;
  }
  if (points.size() > 1) {
    reference_.add_way(points);
    return;
  }
  add_nodes(reference_, input_set.nodes);
  add_ways(reference_, input_set.ways, stmt, rman);
  // Node and way members of the input relations also count as reference geometry.
  add_nodes(reference_, relation_node_members(&stmt, rman, input_set.relations, nullptr, nullptr,
                                              false, nullptr));
  add_ways(reference_,
           relation_way_members(&stmt, rman, input_set.relations, nullptr, nullptr, false, nullptr),
           stmt, rman);
  // Current data needs no past versions. For any other timestamp the attic nodes and ways and the
  // members of attic relations are added too.
  if (rman.get_desired_timestamp() == Timestamp::NOW) return;
  add_nodes(reference_, input_set.attic_nodes);
  add_ways(reference_, input_set.attic_ways, stmt, rman);
  add_nodes(reference_, relation_node_members(&stmt, rman, input_set.attic_relations, nullptr));
  add_ways(reference_, relation_way_members(&stmt, rman, input_set.attic_relations, nullptr), stmt,
           rman);
}

int Around_Constraint::delivers_data(Resource_Manager&) {
  // A radius below 2000 m returns 2, and any larger radius returns 1; e.g. 1999.9 gives 2 and
  // 2000.0 gives 1.
  return around.get_radius() < 2000.0 ? 2 : 1;
}

bool Around_Constraint::get_ranges(Resource_Manager& rman, Ranges32& ranges) {
  // Nodes are read only from the widened tiles that also lie near a reference position where one
  // can be named.
  ranges = around.calc_node_ranges(input_of(around, rman), rman);
  return true;
}

// A way may pass near a reference position without a vertex in its search
// box, so ways and relations keep the tiles of the whole input.
bool Around_Constraint::get_ranges(Resource_Manager& rman, Ranges31& ranges) {
  ranges = around.calc_parent_ranges(input_of(around, rman), rman);
  return true;
}

// The cheap pass reads no geometry. Nodes outside the narrowed tiles are emptied, and ways and
// relations outside the parent ranges are dropped.
void Around_Constraint::filter(Resource_Manager& rman, Set& into) {
  const Ranges32& node_ranges = around.calc_node_ranges(input_of(around, rman), rman);
  clear_outside(node_ranges, into.nodes);
  clear_outside(node_ranges, into.attic_nodes);
  const Ranges31& ranges = around.calc_parent_ranges(input_of(around, rman), rman);
  filter_ways_by_ranges(into.ways, ranges);
  filter_ways_by_ranges(into.attic_ways, ranges);
  filter_relations_by_ranges(into.relations, ranges);
  filter_relations_by_ranges(into.attic_relations, ranges);
}

void Around_Constraint::filter(const Statement& query, Resource_Manager& rman, Set& into) {
  // The reference is rebuilt from the current input on each call, before anything is compared.
  around.calc_lat_lons(input_of(around, rman), around, rman);
  const Around_Reference& reference = around.reference();
  keep_nodes_near(reference, into.nodes);
  {
    // The store is scoped so that it is released before the relation members are read.
    const Way_Geometry_Store store(into.ways, query, rman);
    keep_ways_near(reference, store, into.ways);
  }
  // The ranges only bound the members of relations; a loop that selects
  // nodes would make them again on every pass for nothing.
  Ranges32 node_ranges;
  Ranges31 ranges;
  if (!into.relations.empty() || !into.attic_relations.empty()) {
    get_ranges(rman, node_ranges);
    get_ranges(rman, ranges);
  }
  if (!into.relations.empty()) {
    // Members are read only within the ranges, so a member outside them is never found and does
    // not make its relation near.
    const auto member_nodes =
        relation_node_members(&query, rman, into.relations, &node_ranges, nullptr, false, nullptr);
    const auto member_ways =
        relation_way_members(&query, rman, into.relations, &ranges, nullptr, false, nullptr);
    const Way_Geometry_Store store(member_ways, query, rman);
    // The member lists are ordered by id for the lookups in keep_relations_near.
    keep_relations_near(reference, order_by_id(member_nodes, Order_By_Node_Id()),
                        order_by_id(member_ways, Order_By_Way_Id()), store, into.relations);
  }
  // Attic kinds are filtered only when present, after the current ones, against the same
  // reference.
  if (!into.attic_nodes.empty()) keep_nodes_near(reference, into.attic_nodes);
  if (!into.attic_ways.empty()) {
    const Way_Geometry_Store store(into.attic_ways, query, rman);
    keep_ways_near(reference, store, into.attic_ways);
  }
  if (!into.attic_relations.empty()) {
    // Attic relations reuse the same ranges but call the shorter member readers and use the attic
    // ordering.
    const auto member_nodes = relation_node_members(&query, rman, into.attic_relations, &node_ranges);
    const auto member_ways = relation_way_members(&query, rman, into.attic_relations, &ranges);
    const Way_Geometry_Store store(member_ways, query, rman);
    keep_relations_near(reference, order_attic_by_id(member_nodes, Order_By_Node_Id()),
                        order_attic_by_id(member_ways, Order_By_Way_Id()), store,
                        into.attic_relations);
  }
}
