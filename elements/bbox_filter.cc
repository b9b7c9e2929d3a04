/*
 * Implements both stages of the box filter. The cheap filter(Set&) keeps nodes by position, ways
 * and relations by whether their index falls in the box's way ranges, and derived elements by
 * geometry. The exact filter checks ways against the segments between their positions, and
 * relations against their member nodes and ways. It loads those members only from the box's ranges
 * and orders them by id for binary search. The node and way ranges are computed on first use and
 * cached in the filter.
 */
#include "elements/bbox_filter.h"

#include "elements/bbox_ranges.h"
#include "elements/id_sorted_lists.h"
#include "elements/relation_members.h"
#include "elements/way_segment_filter.h"
#include "elements/collection_context.h"
#include "elements/set.h"

const Bbox_Filter::Ranges32& Bbox_Filter::get_ranges_32() const {
  // An empty cache means not computed yet; for an invalid box it stays empty and is returned
  // empty.
  if (ranges_32.empty() && bbox.valid())
    ranges_32 = ::get_ranges_32(bbox.south, bbox.north, bbox.west, bbox.east);
  return ranges_32;
}

const Bbox_Filter::Ranges31& Bbox_Filter::get_ranges_31() const {
  // The way and relation ranges come from the node ranges through calc_parents.
  if (ranges_31.empty()) ranges_31 = calc_parents(get_ranges_32());
  return ranges_31;
}

bool Bbox_Filter::matches(const std::vector<Quad_Coord>& positions) const {
  if (positions.empty()) return false;
  auto point = [](const Quad_Coord& position) {
    return Point_Double{decode_lat(position), decode_lon(position)};
  };
  if (positions.size() == 1) return bbox.contains(point(positions.front()));
  // One segment between consecutive positions that meets the box is enough, even when no position
  // lies inside it.
  for (size_t i = 1; i < positions.size(); ++i) {
    if (bbox.intersects(point(positions[i - 1]), point(positions[i]))) return true;
  }
  return false;
}

void filter_deriveds_by_bbox(const Bbox_Double& bbox,
                             std::map<Uint31_Index, std::vector<Derived_Structure>>& deriveds) {
  for (auto& entry : deriveds) {
    std::vector<Derived_Structure> kept;
    for (Derived_Structure& derived : entry.second) {
      // A derived element without geometry is dropped.
      if (derived.geometry && derived.geometry->relevant_to_bbox(bbox))
        kept.push_back(std::move(derived));
    }
    // Swapping keeps the entry in the map, possibly with an empty list.
    entry.second.swap(kept);
  }
}

void Bbox_Filter::filter(Set& into) const {
  if (!bbox.valid()) return;
  filter_by_bbox(bbox, into.nodes);
  filter_by_bbox(bbox, into.attic_nodes);
  // Here ways and relations are decided by index alone; the exact stage refines them.
  const Ranges31& ranges = get_ranges_31();
  filter_ways_by_ranges(into.ways, ranges);
  filter_ways_by_ranges(into.attic_ways, ranges);
  filter_relations_by_ranges(into.relations, ranges);
  filter_relations_by_ranges(into.attic_relations, ranges);
  filter_deriveds_by_bbox(bbox, into.deriveds);
}

namespace {

void filter_current(const Bbox_Filter& filter, const Statement& query, Collection_Context& rman,
                    Set& into) {
  {
    // This store serves only the way pass and is destroyed before the relation members are loaded.
    const Way_Geometry_Store store(into.ways, query, rman);
    filter_ways_expensive(filter, store, into.ways);
  }
  // Members are loaded only from the box's ranges; members outside them are missing from the lists
  // and so never qualify a relation.
  const auto member_nodes = relation_node_members(&query, rman, into.relations,
                                                  &filter.get_ranges_32(), nullptr, false, nullptr);
  // The id-ordered lists hold pointers into member_nodes and member_ways, which stay alive until
  // the relation pass ends.
  auto nodes_by_id = order_by_id(member_nodes, Order_By_Node_Id());
  const auto member_ways = relation_way_members(&query, rman, into.relations,
                                                &filter.get_ranges_31(), nullptr, false, nullptr);
  auto ways_by_id = order_by_id(member_ways, Order_By_Way_Id());
  const Way_Geometry_Store way_store(member_ways, query, rman);
  filter_relations_expensive(filter, std::move(nodes_by_id), std::move(ways_by_id), way_store,
                             into.relations);
}

// Works like filter_current, on the historic ways and relations with the historic orderings.
void filter_historic(const Bbox_Filter& filter, const Statement& query, Collection_Context& rman,
                     Set& into) {
  {
    const Way_Geometry_Store store(into.attic_ways, query, rman);
    filter_ways_expensive(filter, store, into.attic_ways);
  }
  const auto member_nodes =
      relation_node_members(&query, rman, into.attic_relations, &filter.get_ranges_32());
  auto nodes_by_id = order_attic_by_id(member_nodes, Order_By_Node_Id());
  const auto member_ways =
      relation_way_members(&query, rman, into.attic_relations, &filter.get_ranges_31());
  auto ways_by_id = order_attic_by_id(member_ways, Order_By_Way_Id());
  const Way_Geometry_Store way_store(member_ways, query, rman);
  filter_relations_expensive(filter, std::move(nodes_by_id), std::move(ways_by_id), way_store,
                             into.attic_relations);
}

}  // namespace

void Bbox_Filter::filter(const Statement& query, Collection_Context& rman, Set& into,
                         bool with_attic) const {
  if (!bbox.valid()) return;
  filter_current(*this, query, rman, into);
  // Current elements are always filtered; historic ones only when with_attic is set.
  if (with_attic) filter_historic(*this, query, rman, into);
}
