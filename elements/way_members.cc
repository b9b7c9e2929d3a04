/*
 * Reads the nodes of ways in two ways. way_members collects the node ids of current and historic
 * ways, optionally narrows them with `node_ids`, and reads current and historic nodes together
 * over either the given or the computed index ranges. small_way_members reads only current nodes,
 * of ways at plain indexes, by repeating collect_items_range over the ranges of those ways.
 */
#include "elements/way_members.h"

#include "elements/collect_items.h"
#include "elements/member_ids.h"
#include "elements/predicates.h"
#include "elements/collection_context.h"

using namespace tessel::members;

std::pair<Node_Map, Attic_Node_Map> way_members(const Statement* stmt, Collection_Context& rman,
                                                const Way_Map& ways,
                                                const Attic_Way_Map& attic_ways,
                                                const std::vector<int>* positions,
                                                const Node_Ranges* ranges,
                                                const std::vector<Uint64>* node_ids,
                                                bool invert) {
  std::vector<Uint64> ids = way_nd_ids(ways, attic_ways, positions);
  tessel::member_detail::health_check(stmt, rman);
  if (node_ids) sieve_first_arg(ids, *node_ids, invert);
  // No ids left: returns a pair of empty maps before any index range is computed or read.
  if (ids.empty()) return {};
  // Supplied ranges replace the computed ones entirely; the computed ones cover both current and
  // historic ways.
  const Node_Ranges searched =
      ranges ? *ranges
             : way_nd_indices(stmt, rman, ways.begin(), ways.end(), attic_ways.begin(),
                              attic_ways.end());
  return paired_items_range(stmt, rman, ids, searched);
}

Node_Map small_way_members(const Statement* stmt, Collection_Context& rman, const Way_Map& ways) {
  Node_Map result;
  const Node_Ranges ranges = small_way_nd_indices<Way_Skeleton>(stmt, rman, ways.begin(), ways.end());
  // Both early returns leave the map empty without touching the database.
  if (ranges.empty()) return result;
  const std::vector<Uint64> ids = small_way_nd_ids(ways);
  if (ids.empty()) return result;
  Uint32_Index lower = ranges.begin()->first;
  // The empty loop body is deliberate: the call fills `result`, and it is repeated while it
  // returns true.
  while (collect_items_range(stmt, rman, ranges, Id_Predicate<Node_Skeleton>(ids), lower,
                             result)) {
  }
  return result;
}
