/*
 * Applies a polygon clause to a query: it reports index ranges taken from the statement's outline
 * and narrows a candidate set in two stages. The first stage keeps the nodes the outline covers
 * and cuts ways and relations to index ranges. The second stage checks ways against their own
 * geometry and relations against their member nodes and ways. Each call fetches the outline and a
 * limit check from the statement anew, so the outline is built once there and shared by all
 * constraints.
 */
#include "query/polygon/polygon_constraint.h"

#include "elements/area_block_tests.h"
#include "elements/bbox_filter.h"
#include "elements/bbox_ranges.h"
#include "elements/id_sorted_lists.h"
#include "elements/relation_members.h"
#include "elements/set.h"
#include "elements/way_geometry_store.h"
#include "elements/way_segment_filter.h"
#include "query/polygon/polygon_query_statement.h"
#include "query/resource_manager.h"

int Polygon_Constraint::delivers_data(Resource_Manager&) {
  // Returns 1 when the statement counts the polygon as a large area, 2 otherwise.
  return polygon_.covers_large_area() ? 1 : 2;
}

bool Polygon_Constraint::get_ranges(Resource_Manager& rman, Ranges32& ranges) {
  // The limit check lets range computation report the bytes it holds to the health check while it
  // works.
  ranges = polygon_.outline(rman).calc_ranges(polygon_.limit_check(rman));
  return true;
}

bool Polygon_Constraint::get_ranges(Resource_Manager& rman, Ranges31& ranges) {
  Ranges32 node_ranges;
  get_ranges(rman, node_ranges);
  // Ways and relations use the 31-bit ranges that calc_parents derives from the node ranges; the
  // inner call's result is ignored since it always returns true.
  ranges = calc_parents(node_ranges);
  return true;
}

void Polygon_Constraint::filter(Resource_Manager& rman, Set& into) {
  const Polygon_Outline& outline = polygon_.outline(rman);
  const Outline_Check check = polygon_.limit_check(rman);
  // Current nodes are kept by position; the attic pass is skipped when that list is empty.
  outline.collect_nodes(into.nodes, true, check);
  if (!into.attic_nodes.empty()) outline.collect_nodes(into.attic_nodes, true, check);

  Ranges31 ranges;
  get_ranges(rman, ranges);
  // Here ways and relations are only cut to index ranges; their real geometry is checked in the
  // second filter.
  filter_ways_by_ranges(into.ways, ranges);
  if (!into.attic_ways.empty()) filter_ways_by_ranges(into.attic_ways, ranges);
  filter_relations_by_ranges(into.relations, ranges);
  if (!into.attic_relations.empty()) filter_relations_by_ranges(into.attic_relations, ranges);
}

void Polygon_Constraint::filter(const Statement& query, Resource_Manager& rman, Set& into) {
  const Polygon_Outline& outline = polygon_.outline(rman);
  const Outline_Check check = polygon_.limit_check(rman);
  {
    // Each store lives in its own block, so it is destroyed before the next step begins.
    const Way_Geometry_Store store(into.ways, query, rman);
    outline.collect_ways(into.ways, store, true, check);
  }

  // A relation qualifies by a member strictly inside or crossing the
  // outline; a member that only touches it does not count.
  Ranges32 node_ranges;
  // Both range kinds are computed again from the outline, because the constraint keeps nothing
  // between calls.
  get_ranges(rman, node_ranges);
  Ranges31 way_ranges;
  get_ranges(rman, way_ranges);

  // Member nodes and ways are fetched only within those ranges, then narrowed by the outline.
  auto member_nodes =
      relation_node_members(&query, rman, into.relations, &node_ranges, nullptr, false, nullptr);
  outline.collect_nodes(member_nodes, false, check);
  auto member_ways =
      relation_way_members(&query, rman, into.relations, &way_ranges, nullptr, false, nullptr);
  {
    const Way_Geometry_Store store(member_ways, query, rman);
    outline.collect_ways(member_ways, store, false, check);
  }
  // The surviving members are ordered by id before filter_relations_expensive narrows the
  // relations by them.
  filter_relations_expensive(order_by_id(member_nodes, Order_By_Node_Id()),
                             order_by_id(member_ways, Order_By_Way_Id()), into.relations);

  // Attic ways and attic relations repeat the same steps, each skipped when its list is empty.
  if (!into.attic_ways.empty()) {
    const Way_Geometry_Store store(into.attic_ways, query, rman);
    outline.collect_ways(into.attic_ways, store, true, check);
  }

  if (!into.attic_relations.empty()) {
    auto attic_nodes = relation_node_members(&query, rman, into.attic_relations, &node_ranges);
    outline.collect_nodes(attic_nodes, false, check);
    auto attic_ways = relation_way_members(&query, rman, into.attic_relations, &way_ranges);
    {
      const Way_Geometry_Store store(attic_ways, query, rman);
      outline.collect_ways(attic_ways, store, false, check);
    }
    filter_relations_expensive(order_attic_by_id(attic_nodes, Order_By_Node_Id()),
                               order_attic_by_id(attic_ways, Order_By_Way_Id()),
                               into.attic_relations);
  }
}
