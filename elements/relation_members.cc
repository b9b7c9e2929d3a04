/*
 * Collects the member nodes, ways and relations of relation sets in three steps: list the member
 * ids, narrow them by the optional id filter and role, then read the records from the given index
 * ranges or from indexes computed from the relations. Each kind has a current form and a pair form
 * that returns current and historic versions. Nodes and ways also have a form over historic
 * relations alone, which merges both into one historic map. At a past date the current node and
 * way forms call the pair form and flatten its result. Every read passes an Id_Predicate over the
 * id list, so records outside the list are skipped as the index blocks are scanned.
 */
#include "elements/relation_members.h"

#include <algorithm>

#include "elements/collect_items.h"
#include "elements/collect_items_by_timestamp.h"
#include "elements/keep_matching_skeletons.h"
#include "elements/member_ids.h"
#include "elements/member_indices.h"
#include "elements/predicates.h"
#include "elements/collection_context.h"
#include "elements/valid_at_date.h"
#include "storage/settings.h"
#include "storage/timestamp.h"

using namespace tessel::members;

namespace {

using tessel::member_detail::health_check;

// A null filter leaves the ids unchanged; otherwise sieve_first_arg narrows them by the filter,
// with `invert` choosing which side is kept.
template <typename Id>
void sieve(std::vector<Id>& ids, const std::vector<Id>* filter, bool invert) {
  if (filter) sieve_first_arg(ids, *filter, invert);
}

// Current elements with the ids in `ranges`, resumed after every pause.
template <typename Index, typename Skeleton>
void collect_in_ranges(const Statement* stmt, Collection_Context& rman,
                       const std::set<std::pair<Index, Index>>& ranges,
                       const std::vector<typename Skeleton::Id_Type>& ids,
                       std::map<Index, std::vector<Skeleton>>& result) {
  // This return is required, because the start of an empty set must not be read.
  if (ranges.empty()) return;
  Index lower = ranges.begin()->first;
  // The collector returns true when it paused before the end, and the loop calls it again from
  // `lower` until the ranges are done. Id_Predicate binary-searches `ids` through a pointer, so
  // the list must be sorted ascending and must outlive each call.
  while (collect_items_range(stmt, rman, ranges, Id_Predicate<Skeleton>(ids), lower, result)) {
  }
}

// The versions valid at the request's date with the ids in `ranges`.
template <typename Index, typename Skeleton>
void collect_in_ranges(const Statement* stmt, Collection_Context& rman,
                       const std::set<std::pair<Index, Index>>& ranges,
                       const std::vector<typename Skeleton::Id_Type>& ids,
                       std::map<Index, std::vector<Skeleton>>& current,
                       std::map<Index, std::vector<Attic<Skeleton>>>& attic) {
  if (ranges.empty()) return;
  Index lower = ranges.begin()->first;
  while (collect_items_range_by_timestamp(stmt, rman, ranges, Id_Predicate<Skeleton>(ids), lower,
                                          current, attic)) {
  }
}

template <typename Skeleton>
void collect_at_indexes(const Statement* stmt, Collection_Context& rman,
                        const std::vector<Uint31_Index>& indexes,
                        const std::vector<typename Skeleton::Id_Type>& ids,
                        std::map<Uint31_Index, std::vector<Skeleton>>& result) {
  // Reads only the listed indexes rather than whole ranges; the callers use this when no ranges
  // were given.
  collect_items_discrete(stmt, rman, Element_Kind<Skeleton>::current(), indexes,
                         Id_Predicate<Skeleton>(ids), result);
}

template <typename Skeleton>
void collect_at_indexes(const Statement* stmt, Collection_Context& rman,
                        const std::vector<Uint31_Index>& indexes,
                        const std::vector<typename Skeleton::Id_Type>& ids,
                        std::map<Uint31_Index, std::vector<Skeleton>>& current,
                        std::map<Uint31_Index, std::vector<Attic<Skeleton>>>& attic) {
  collect_items_discrete_by_timestamp(stmt, rman, indexes, Id_Predicate<Skeleton>(ids), current,
                                      attic);
}

bool at_past_date(Collection_Context& rman) {
  return rman.get_desired_timestamp() != Timestamp::NOW;
}

// The versions valid at the date in one map without their expiries, for
// callers that only look at positions and node lists.
template <typename Index, typename Skeleton>
std::map<Index, std::vector<Skeleton>> flattened(
    std::pair<std::map<Index, std::vector<Skeleton>>, std::map<Index, std::vector<Attic<Skeleton>>>>
        found) {
  // The current elements form the base. Each historic element is sliced to its skeleton and
  // appended under its index. Empty historic lists are skipped so that no empty index entry is
  // created. Sorting restores the element order, since current and historic elements under one
  // index are appended separately.
  std::map<Index, std::vector<Skeleton>> result = std::move(found.first);
  for (auto& entry : found.second) {
    if (entry.second.empty()) continue;
    std::vector<Skeleton>& target = result[entry.first];
    for (Attic<Skeleton>& element : entry.second)
      target.push_back(std::move(static_cast<Skeleton&>(element)));
    std::sort(target.begin(), target.end());
  }
  return result;
}

}  // namespace

// When given, `ranges` replaces the computed member indices, and `role` keeps only the members
// that carry that role id.
Node_Map relation_node_members(const Statement* stmt, Collection_Context& rman,
                               const Relation_Map& relations, const Node_Ranges* ranges,
                               const std::vector<Uint64>* node_ids, bool invert,
                               const uint32_t* role) {
  // A relation unchanged since the date may have members that changed.
  if (at_past_date(rman))
    return flattened(relation_node_members(stmt, rman, relations, {}, ranges, node_ids, invert,
                                           role));
  std::vector<Uint64> ids = relation_node_member_ids<Relation_Skeleton>(rman, relations, role);
  health_check(stmt, rman);
  sieve(ids, node_ids, invert);
  // When nothing is left after sieving, an empty map is returned before any index is computed or
  // read.
  if (ids.empty()) return {};
  const Node_Ranges searched =
      ranges ? *ranges
             : relation_node_member_indices<Relation_Skeleton>(stmt, rman, relations.begin(),
                                                               relations.end());
  // At the current date only the current half of the paired read is used.
  return paired_items_range(stmt, rman, ids, searched).first;
}

std::pair<Node_Map, Attic_Node_Map> relation_node_members(
    const Statement* stmt, Collection_Context& rman, const Relation_Map& relations,
    const Attic_Relation_Map& attic_relations, const Node_Ranges* ranges,
    const std::vector<Uint64>* node_ids, bool invert, const uint32_t* role) {
  // The ids come from the current and the historic relations together, so a member shared by both
  // is read once.
  std::vector<Uint64> ids =
      relation_node_member_ids<Relation_Skeleton>(rman, relations, attic_relations, role);
  health_check(stmt, rman);
  sieve(ids, node_ids, invert);
  if (ids.empty()) return {};
  const Node_Ranges searched =
      ranges ? *ranges
             : relation_node_member_indices<Relation_Skeleton>(
                   stmt, rman, relations.begin(), relations.end(), attic_relations.begin(),
                   attic_relations.end());
  return paired_items_range(stmt, rman, ids, searched);
}

Attic_Node_Map relation_node_members(const Statement* stmt, Collection_Context& rman,
                                     const Attic_Relation_Map& attic_relations,
                                     const Node_Ranges* ranges) {
  // Historic relations are matched with no role and no id filter.
  const std::vector<Uint64> ids =
      relation_node_member_ids<Attic<Relation_Skeleton>>(rman, attic_relations, nullptr);
  health_check(stmt, rman);
  Attic_Node_Map result;
  if (ids.empty()) return result;
  const Node_Ranges searched =
      ranges ? *ranges
             : relation_node_member_indices<Attic<Relation_Skeleton>>(
                   stmt, rman, attic_relations.begin(), attic_relations.end());
  Node_Map current;
  Attic_Node_Map attic;
  // Members of historic relations may now be current or historic, so both maps are read.
  collect_in_ranges(stmt, rman, searched, ids, current, attic);
  // Versions not valid at the desired date are dropped first; only the survivors are merged into
  // `result` with that timestamp.
  keep_valid_at_date(rman, current, attic);
  keep_matching_skeletons(result, current, attic, rman.get_desired_timestamp());
  return result;
}

Way_Map relation_way_members(const Statement* stmt, Collection_Context& rman,
                             const Relation_Map& relations, const Index_Ranges* ranges,
                             const std::vector<Uint32_Index>* way_ids, bool invert,
                             const uint32_t* role) {
  if (at_past_date(rman))
    return flattened(
        relation_way_members(stmt, rman, relations, {}, ranges, way_ids, invert, role));
  std::vector<Uint32_Index> ids =
      relation_way_member_ids<Relation_Skeleton>(rman, relations, role);
  health_check(stmt, rman);
  sieve(ids, way_ids, invert);
  Way_Map result;
  if (ids.empty()) return result;
  // With ranges, the given ranges are scanned; without them, only the discrete indexes of the
  // relations' member ways are read.
  if (ranges)
    collect_in_ranges(stmt, rman, *ranges, ids, result);
  else
    collect_at_indexes(stmt, rman,
                       relation_way_member_indices<Relation_Skeleton>(
                           stmt, rman, relations.begin(), relations.end()),
                       ids, result);
  return result;
}

std::pair<Way_Map, Attic_Way_Map> relation_way_members(
    const Statement* stmt, Collection_Context& rman, const Relation_Map& relations,
    const Attic_Relation_Map& attic_relations, const Index_Ranges* ranges,
    const std::vector<Uint32_Index>* way_ids, bool invert, const uint32_t* role) {
  std::vector<Uint32_Index> ids =
      relation_way_member_ids<Relation_Skeleton>(rman, relations, attic_relations, role);
  health_check(stmt, rman);
  sieve(ids, way_ids, invert);
  std::pair<Way_Map, Attic_Way_Map> result;
  if (ids.empty()) return result;
  if (ranges)
    collect_in_ranges(stmt, rman, *ranges, ids, result.first, result.second);
  else
    collect_at_indexes(stmt, rman,
                       relation_way_member_indices<Relation_Skeleton>(
                           stmt, rman, relations.begin(), relations.end(),
                           attic_relations.begin(), attic_relations.end()),
                       ids, result.first, result.second);
  // keep_valid_at_date then prunes both maps to the versions valid at the request's date before
  // they are returned.
  keep_valid_at_date(rman, result.first, result.second);
  return result;
}

Attic_Way_Map relation_way_members(const Statement* stmt, Collection_Context& rman,
                                   const Attic_Relation_Map& attic_relations,
                                   const Index_Ranges* ranges) {
  const std::vector<Uint32_Index> ids =
      relation_way_member_ids<Attic<Relation_Skeleton>>(rman, attic_relations, nullptr);
  health_check(stmt, rman);
  Attic_Way_Map result;
  if (ids.empty()) return result;
  Way_Map current;
  Attic_Way_Map attic;
  if (ranges)
    collect_in_ranges(stmt, rman, *ranges, ids, current, attic);
  else
    collect_at_indexes(stmt, rman,
                       relation_way_member_indices<Attic<Relation_Skeleton>>(
                           stmt, rman, attic_relations.begin(), attic_relations.end()),
                       ids, current, attic);
  keep_valid_at_date(rman, current, attic);
  keep_matching_skeletons(result, current, attic, rman.get_desired_timestamp());
  return result;
}

Relation_Map relation_relation_members(const Statement& stmt, Collection_Context& rman,
                                       const Relation_Map& relations,
                                       const Index_Ranges* ranges,
                                       const std::vector<Uint32_Index>* relation_ids,
                                       bool invert, const uint32_t* role) {
  // This form reads current relations only and has no past-date branch, unlike the node and way
  // forms.
  std::vector<Uint32_Index> ids = relation_relation_member_ids(rman, relations, role);
  rman.health_check(stmt, 0, 0);
  sieve(ids, relation_ids, invert);
  Relation_Map result;
  if (ids.empty()) return result;
  if (ranges)
    collect_in_ranges(&stmt, rman, *ranges, ids, result);
  else
    collect_at_indexes(
        &stmt, rman,
        relation_relation_member_indices(stmt, rman, relations.begin(), relations.end()), ids,
        result);
  return result;
}

std::pair<Relation_Map, Attic_Relation_Map> relation_relation_members(
    const Statement& stmt, Collection_Context& rman, const Relation_Map& relations,
    const Attic_Relation_Map& attic_relations, const Index_Ranges* ranges,
    const std::vector<Uint32_Index>* relation_ids, bool invert, const uint32_t* role) {
  std::vector<Uint32_Index> ids =
      relation_relation_member_ids(rman, relations, attic_relations, role);
  rman.health_check(stmt, 0, 0);
  sieve(ids, relation_ids, invert);
  std::pair<Relation_Map, Attic_Relation_Map> result;
  if (ids.empty()) return result;
  if (ranges)
    collect_in_ranges(&stmt, rman, *ranges, ids, result.first, result.second);
  else
    collect_at_indexes(&stmt, rman,
                       relation_relation_member_indices(stmt, rman, relations.begin(),
                                                        relations.end(), attic_relations.begin(),
                                                        attic_relations.end()),
                       ids, result.first, result.second);
  // As for ways, both maps are pruned to the versions valid at the request's date.
  keep_valid_at_date(rman, result.first, result.second);
  return result;
}
