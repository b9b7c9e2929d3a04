/*
 * Finds ways in two manners. The first finds the ways that are members of given relations: this is
 * passed to relation_way_members, with Membership_Filter turning empty arguments into null
 * pointers. The second finds the ways holding given nodes: Node_Search gathers the node ids and
 * the indexes a holding way can be stored under. Get_Parent_Ways_Predicate, optionally combined
 * with a way id filter, then runs over those indexes alone. At a past date the node search is
 * widened with the historic nodes before any read, and the found ways are pruned with
 * keep_valid_at_date afterwards. Membership results are assigned to the output maps; node results
 * are collected into them.
 */
#include "elements/collect_ways.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "elements/collect_items.h"
#include "elements/collect_items_by_timestamp.h"
#include "elements/parent_child_helpers.h"
#include "elements/predicates.h"
#include "elements/relation_members.h"
#include "elements/collection_context.h"
#include "elements/valid_at_date.h"
#include "storage/settings.h"

using namespace tessel::members;

namespace {

// The parts of a membership search that callers leave empty for "any".
struct Membership_Filter {
  // An empty id list also forces `invert` to false. For example, no ids with invert=true gives
  // ids=null and invert=false, meaning no id filter at all.
  Membership_Filter(const Index_Ranges& way_ranges, const std::vector<Uint32_Index>& way_ids,
                    bool invert_)
      : ranges(way_ranges.empty() ? nullptr : &way_ranges),
        ids(way_ids.empty() ? nullptr : &way_ids),
        invert(way_ids.empty() ? false : invert_) {}

  // These are pointers into the caller's arguments, so the filter must not outlive them. Each
  // entry keeps it local to the call.
  const Index_Ranges* ranges;
  const std::vector<Uint32_Index>* ids;
  bool invert;
};

// The nodes' ids and the indexes at which a way holding one of them can
// be stored.
struct Node_Search {
  // `add` merges these with std::set_union, which relies on both lists being sorted ascending.
  std::vector<Uint64> ids;
  std::set<Uint31_Index> parents;

  Node_Search(const Statement& stmt, Collection_Context& rman, const Node_Map& nodes)
      : ids(extract_children_ids<Uint32_Index, Node_Skeleton, Uint64>(nodes)) {
    // Checked with no extra time or memory, between the two extraction steps.
    rman.health_check(stmt, 0, 0);
    parents = extract_parent_indices(nodes);
    rman.health_check(stmt, 0, 0);
  }

  // Must follow construction and come before the read, so that the historic nodes' ids and indexes
  // are searched too.
  void add(const Statement& stmt, Collection_Context& rman, const Attic_Node_Map& attic_nodes) {
    const std::vector<Uint64> attic_ids =
        extract_children_ids<Uint32_Index, Attic<Node_Skeleton>, Uint64>(attic_nodes);
    rman.health_check(stmt, 0, 0);
    const std::set<Uint31_Index> attic_parents = extract_parent_indices(attic_nodes);
    rman.health_check(stmt, 0, 0);
    std::vector<Uint64> all;
    std::set_union(ids.begin(), ids.end(), attic_ids.begin(), attic_ids.end(),
                   std::back_inserter(all));
    // Swap moves the merged list into `ids` without a copy.
    ids.swap(all);
    // The set drops indexes already present from the current nodes.
    parents.insert(attic_parents.begin(), attic_parents.end());
  }
};

template <typename Predicate>
void collect_parent_ways(const Statement& stmt, Collection_Context& rman,
                         const Node_Search& search, const Predicate& predicate,
                         Way_Map& result) {
  // Only the indexes in search.parents of the ways file are read.
  collect_items_discrete(&stmt, rman, osm_base_settings().WAYS, search.parents, predicate,
                         result);
}

template <typename Predicate>
void collect_parent_ways(const Statement& stmt, Collection_Context& rman,
                         const Node_Search& search, const Predicate& predicate,
                         Way_Map& result, Attic_Way_Map& attic_result) {
  // The historic read fills both maps before keep_valid_at_date below prunes them.
  collect_items_discrete_by_timestamp(&stmt, rman, search.parents, predicate, result,
                                      attic_result);
  // A later version at another index may hold the node where the version
  // valid at the date does not.
  keep_valid_at_date(rman, result, attic_result);
}

// Runs the way-parent test, narrowed by the way ids when asked to.
template <typename... Results>
void collect_parent_ways_with_ids(const Statement& stmt, Collection_Context& rman,
                                  const Node_Search& search, const std::vector<int>* positions,
                                  const std::vector<Uint32_Index>& way_ids, bool invert,
                                  Results&... results) {
  // The Results pack lets one body serve both the current-only call (one map) and the dated call
  // (two maps). The number of maps picks the matching collect_parent_ways overload. The id filter
  // is applied without an emptiness check, unlike in Membership_Filter.
  const Get_Parent_Ways_Predicate parent(search.ids, positions);
  const Id_Predicate<Way_Skeleton> listed(way_ids);
  // The negated id test and the plain one are different predicate types, so each branch
  // instantiates its own collector.
  if (invert)
    collect_parent_ways(
        stmt, rman, search,
        And_Predicate<Way_Skeleton, Not_Predicate<Way_Skeleton, Id_Predicate<Way_Skeleton>>,
                      Get_Parent_Ways_Predicate>(
            Not_Predicate<Way_Skeleton, Id_Predicate<Way_Skeleton>>(listed), parent),
        results...);
  else
    collect_parent_ways(
        stmt, rman, search,
        And_Predicate<Way_Skeleton, Id_Predicate<Way_Skeleton>, Get_Parent_Ways_Predicate>(
            listed, parent),
        results...);
}

}  // namespace

void collect_ways(const Statement& stmt, Collection_Context& rman, const Relation_Map& relations,
                  const Index_Ranges& way_ranges, const std::vector<Uint32_Index>& way_ids,
                  bool invert, Way_Map& result) {
  const Membership_Filter filter(way_ranges, way_ids, invert);
  // The returned map replaces `result` entirely; the trailing nullptr means no role restriction.
  result = relation_way_members(&stmt, rman, relations, filter.ranges, filter.ids, filter.invert,
                                nullptr);
}

void collect_ways(const Statement& stmt, Collection_Context& rman, const Relation_Map& relations,
                  const Attic_Relation_Map& attic_relations, const Index_Ranges& way_ranges,
                  const std::vector<Uint32_Index>& way_ids, bool invert, Way_Map& result,
                  Attic_Way_Map& attic_result) {
  const Membership_Filter filter(way_ranges, way_ids, invert);
  // Returns a pair whose first member holds current ways and second holds historic ways; both are
  // moved out.
  auto found = relation_way_members(&stmt, rman, relations, attic_relations, filter.ranges,
                                    filter.ids, filter.invert, nullptr);
  result = std::move(found.first);
  attic_result = std::move(found.second);
}

void collect_ways(const Statement& stmt, Collection_Context& rman, const Relation_Map& relations,
                  const Index_Ranges& way_ranges, const std::vector<Uint32_Index>& way_ids,
                  bool invert, Way_Map& result, uint32_t role) {
  const Membership_Filter filter(way_ranges, way_ids, invert);
  // `&role` points at the by-value parameter, which stays valid for the whole call.
  result = relation_way_members(&stmt, rman, relations, filter.ranges, filter.ids, filter.invert,
                                &role);
}

void collect_ways(const Statement& stmt, Collection_Context& rman, const Relation_Map& relations,
                  const Attic_Relation_Map& attic_relations, const Index_Ranges& way_ranges,
                  const std::vector<Uint32_Index>& way_ids, bool invert, Way_Map& result,
                  Attic_Way_Map& attic_result, uint32_t role) {
  const Membership_Filter filter(way_ranges, way_ids, invert);
  auto found = relation_way_members(&stmt, rman, relations, attic_relations, filter.ranges,
                                    filter.ids, filter.invert, &role);
  result = std::move(found.first);
  attic_result = std::move(found.second);
}

void collect_ways(const Statement& stmt, Collection_Context& rman, const Node_Map& nodes,
                  const std::vector<int>* positions, Way_Map& result) {
  // The predicate is built from search.ids, so `search` must stay alive for the read.
  const Node_Search search(stmt, rman, nodes);
  collect_parent_ways(stmt, rman, search, Get_Parent_Ways_Predicate(search.ids, positions),
                      result);
}

void collect_ways(const Statement& stmt, Collection_Context& rman, const Node_Map& nodes,
                  const std::vector<int>* positions, Way_Map& result,
                  const std::vector<Uint32_Index>& way_ids, bool invert) {
  const Node_Search search(stmt, rman, nodes);
  collect_parent_ways_with_ids(stmt, rman, search, positions, way_ids, invert, result);
}

void collect_ways(const Statement& stmt, Collection_Context& rman, const Node_Map& nodes,
                  const Attic_Node_Map& attic_nodes, const std::vector<int>* positions,
                  Way_Map& result, Attic_Way_Map& attic_result) {
  Node_Search search(stmt, rman, nodes);
  // Historic nodes are added before collecting so their indexes are read too.
  search.add(stmt, rman, attic_nodes);
  collect_parent_ways(stmt, rman, search, Get_Parent_Ways_Predicate(search.ids, positions),
                      result, attic_result);
}

void collect_ways(const Statement& stmt, Collection_Context& rman, const Node_Map& nodes,
                  const Attic_Node_Map& attic_nodes, const std::vector<int>* positions,
                  Way_Map& result, Attic_Way_Map& attic_result,
                  const std::vector<Uint32_Index>& way_ids, bool invert) {
  Node_Search search(stmt, rman, nodes);
  search.add(stmt, rman, attic_nodes);
  collect_parent_ways_with_ids(stmt, rman, search, positions, way_ids, invert, result,
                               attic_result);
}
