/*
 * Turns the blocks of stored areas into index ranges and filters sets against those areas. The
 * block indexes come either from the area named by ref, cached on the statement, or from the areas
 * of the input set, whose ids then become the statement's area_ids(). One filter narrows ways and
 * relations by index ranges alone. The other tests node positions and way geometry against the
 * decoded area blocks and keeps relations through their members.
 */
#include "query/areas/area_constraint.h"

#include "elements/area_block_tests.h"
#include "elements/bbox_filter.h"
#include "elements/bbox_ranges.h"
#include "elements/id_sorted_lists.h"
#include "elements/relation_members.h"
#include "elements/set.h"
#include "elements/way_geometry_store.h"
#include "elements/way_segment_filter.h"
#include "query/areas/area_query_statement.h"
#include "query/areas/area_sweeps.h"
#include "query/resource_manager.h"

// Each block index starts a range of 256 tile values: index 0x1000 gives the range from 0x1000 to
// 0x1100.
Query_Constraint::Ranges32 copy_discrete_to_area_ranges(const std::set<Uint31_Index>& indexes) {
  Query_Constraint::Ranges32 ranges;
  for (const Uint31_Index& index : indexes)
    ranges.insert({Uint32_Index(index.value), Uint32_Index(index.value + 256)});
  return ranges;
}

// Reading the set through get_ranges also replaces the statement's area ids, so area_ids() matches
// these indexes only after this call.
bool Area_Constraint::current_block_indexes(Resource_Manager& rman,
                                            std::set<Uint31_Index>& indexes) {
  indexes.clear();
  if (area_.by_ref()) {
    indexes = area_.ref_block_indexes(rman);
    return true;
  }
  const Set* input = rman.get_set(area_.input());
  if (!input) return false;
  area_.get_ranges(input->areas, indexes);
  return true;
}

int Area_Constraint::delivers_data(Resource_Manager& rman) {
  // By ref, 11 block indexes give 2 and 12 give 1; from a set, the sum over all its areas decides,
  // so 12 give 2 and 13 give 1. A missing input set counts as cheap.
  if (area_.by_ref()) return area_.ref_block_indexes(rman).size() < 12 ? 2 : 1;
  const Set* input = rman.get_set(area_.input());
  if (!input) return 2;
  int64_t count = 0;
  for (const auto& entry : input->areas)
    for (const Area_Skeleton& area : entry.second) count += area.block_indexes.size();
  return count > 12 ? 1 : 2;
}

bool Area_Constraint::get_ranges(Resource_Manager& rman, Ranges32& ranges) {
  // Without its input set the clause covers nothing.
  std::set<Uint31_Index> indexes;
  current_block_indexes(rman, indexes);
  ranges = copy_discrete_to_area_ranges(indexes);
  return true;
}

bool Area_Constraint::get_ranges(Resource_Manager& rman, Ranges31& ranges) {
  Ranges32 node_ranges;
  get_ranges(rman, node_ranges);
  // Way and relation indexes are derived from the tile ranges by calc_parents.
  ranges = calc_parents(node_ranges);
  return true;
}

void Area_Constraint::filter(Resource_Manager& rman, Set& into) {
  Ranges31 ranges;
  get_ranges(rman, ranges);
  filter_ways_by_ranges(into.ways, ranges);
  // Historic lists are filtered only when they hold entries.
  if (!into.attic_ways.empty()) filter_ways_by_ranges(into.attic_ways, ranges);
  filter_relations_by_ranges(into.relations, ranges);
  if (!into.attic_relations.empty()) filter_relations_by_ranges(into.attic_relations, ranges);
}

void Area_Constraint::filter(const Statement& query, Resource_Manager& rman, Set& into) {
  std::set<Uint31_Index> indexes;
  // Called first so that area_ids() below holds the ids of the current input set.
  current_block_indexes(rman, indexes);
  const std::vector<uint32_t> ids = area_.area_ids();

  // true: a node on an outline counts as inside.
  collect_nodes_in_areas(query, rman, into.nodes, indexes, ids, true);
  {
    // Each store is scoped, so its geometry is released before the next step.
    const Way_Geometry_Store store(into.ways, query, rman);
    collect_ways_in_areas(query, rman, store, into.ways, indexes, ids);
  }

  // A relation counts by a member node or way inside; a member node on an
  // outline counts only as the parity says.
  Ranges32 node_ranges;
  get_ranges(rman, node_ranges);
  Ranges31 way_ranges;
  get_ranges(rman, way_ranges);
  // Member nodes are fetched only within the area tiles, and member ways only within the derived
  // way ranges.
  auto member_nodes =
      relation_node_members(&query, rman, into.relations, &node_ranges, nullptr, false, nullptr);
  collect_nodes_in_areas(query, rman, member_nodes, indexes, ids, false);
  auto member_ways =
      relation_way_members(&query, rman, into.relations, &way_ranges, nullptr, false, nullptr);
  {
    const Way_Geometry_Store store(member_ways, query, rman);
    collect_ways_in_areas(query, rman, store, member_ways, indexes, ids);
  }
  // Relations are kept against the surviving members, sorted by id.
  filter_relations_expensive(order_by_id(member_nodes, Order_By_Node_Id()),
                             order_by_id(member_ways, Order_By_Way_Id()), into.relations);

  // Historic elements go through the same steps, each only when its list is non-empty.
  if (!into.attic_nodes.empty())
    collect_nodes_in_areas(query, rman, into.attic_nodes, indexes, ids, true);
  if (!into.attic_ways.empty()) {
    const Way_Geometry_Store store(into.attic_ways, query, rman);
    collect_ways_in_areas(query, rman, store, into.attic_ways, indexes, ids);
  }
  if (!into.attic_relations.empty()) {
    auto attic_nodes = relation_node_members(&query, rman, into.attic_relations, &node_ranges);
    collect_nodes_in_areas(query, rman, attic_nodes, indexes, ids, false);
    auto attic_ways = relation_way_members(&query, rman, into.attic_relations, &way_ranges);
    {
      const Way_Geometry_Store store(attic_ways, query, rman);
      collect_ways_in_areas(query, rman, store, attic_ways, indexes, ids);
    }
    filter_relations_expensive(order_attic_by_id(attic_nodes, Order_By_Node_Id()),
                               order_attic_by_id(attic_ways, Order_By_Way_Id()),
                               into.attic_relations);
  }
}
