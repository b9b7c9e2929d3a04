#ifndef TESSEL_ELEMENTS_MEMBER_IDS_H
#define TESSEL_ELEMENTS_MEMBER_IDS_H

// The ids of the members of relations and of the nodes of ways, taken from
// the elements themselves without reading anything, and the sieve that
// narrows such a list by another one.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

#include "storage/element_records.h"
#include "storage/index_types.h"

class Collection_Context;

namespace tessel::member_detail {

// Appends the ref of every member of `type` (under `role` when given); way
// and relation ids are the low 32 bits of the ref.
template <typename Id, typename Relation>
void append_member_ids(const std::map<Uint31_Index, std::vector<Relation>>& relations,
                       uint32_t type, const uint32_t* role, std::vector<Id>& ids) {
  for (const auto& entry : relations)
    for (const Relation& relation : entry.second)
      for (const Relation_Entry& member : relation.members)
        if (member.type == type && (!role || member.role == *role))
          ids.push_back(Id(member.ref.value));
}

template <typename Id>
void sort_unique(std::vector<Id>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// The node and way lists drop repeats; the relation list keeps them.
template <typename Id, typename Relation>
std::vector<Id> member_ids(const std::map<Uint31_Index, std::vector<Relation>>& relations,
                           uint32_t type, const uint32_t* role) {
  std::vector<Id> ids;
  append_member_ids(relations, type, role, ids);
  if (type == Relation_Entry::RELATION)
    std::sort(ids.begin(), ids.end());
  else
    sort_unique(ids);
  return ids;
}

template <typename Id, typename Relation>
std::vector<Id> member_ids(const std::map<Uint31_Index, std::vector<Relation>>& relations,
                           const std::map<Uint31_Index, std::vector<Attic<Relation>>>& attic,
                           uint32_t type, const uint32_t* role) {
  std::vector<Id> ids = member_ids<Id>(relations, type, role);
  append_member_ids(attic, type, role, ids);
  if (type == Relation_Entry::RELATION)
    std::sort(ids.begin(), ids.end());
  else
    sort_unique(ids);
  return ids;
}

// Appends the node id at every listed way-node position that the way has.
template <typename Way>
void append_nd_ids(const std::map<Uint31_Index, std::vector<Way>>& ways,
                   const std::vector<int>* positions, std::vector<Uint64>& ids) {
  for (const auto& entry : ways)
    for (const Way& way : entry.second) {
      if (!positions) {
        ids.insert(ids.end(), way.nds.begin(), way.nds.end());
        continue;
      }
      const int64_t n = int64_t(way.nds.size());
      for (int p : *positions) {
        const int64_t at = p < 0 ? n + p : int64_t(p) - 1;
        if (p != 0 && at >= 0 && at < n) ids.push_back(way.nds[size_t(at)]);
      }
    }
}

}  // namespace tessel::member_detail

// Sorted node ids of the members of `relations`, without repeats; only
// members under `role` when it is given.
template <typename Relation>
std::vector<Uint64> relation_node_member_ids(
    Collection_Context&, const std::map<Uint31_Index, std::vector<Relation>>& relations,
    const uint32_t* role) {
  return tessel::member_detail::member_ids<Uint64>(relations, Relation_Entry::NODE, role);
}

template <typename Relation>
std::vector<Uint64> relation_node_member_ids(
    Collection_Context&, const std::map<Uint31_Index, std::vector<Relation>>& relations,
    const std::map<Uint31_Index, std::vector<Attic<Relation>>>& attic_relations,
    const uint32_t* role) {
  return tessel::member_detail::member_ids<Uint64>(relations, attic_relations,
                                                   Relation_Entry::NODE, role);
}

template <typename Relation>
std::vector<Uint32_Index> relation_way_member_ids(
    Collection_Context&, const std::map<Uint31_Index, std::vector<Relation>>& relations,
    const uint32_t* role) {
  return tessel::member_detail::member_ids<Uint32_Index>(relations, Relation_Entry::WAY, role);
}

template <typename Relation>
std::vector<Uint32_Index> relation_way_member_ids(
    Collection_Context&, const std::map<Uint31_Index, std::vector<Relation>>& relations,
    const std::map<Uint31_Index, std::vector<Attic<Relation>>>& attic_relations,
    const uint32_t* role) {
  return tessel::member_detail::member_ids<Uint32_Index>(relations, attic_relations,
                                                         Relation_Entry::WAY, role);
}

// Sorted relation ids of the members; a relation listed twice stays twice.
inline std::vector<Uint32_Index> relation_relation_member_ids(
    Collection_Context&, const std::map<Uint31_Index, std::vector<Relation_Skeleton>>& relations,
    const uint32_t* role) {
  return tessel::member_detail::member_ids<Uint32_Index>(relations, Relation_Entry::RELATION,
                                                         role);
}

inline std::vector<Uint32_Index> relation_relation_member_ids(
    Collection_Context&, const std::map<Uint31_Index, std::vector<Relation_Skeleton>>& relations,
    const std::map<Uint31_Index, std::vector<Attic<Relation_Skeleton>>>& attic_relations,
    const uint32_t* role) {
  return tessel::member_detail::member_ids<Uint32_Index>(relations, attic_relations,
                                                         Relation_Entry::RELATION, role);
}

// Sorted node ids of the ways, without repeats; with `positions` only the
// nodes at those 1-based way-node positions (negative ones counted from
// the end, -1 the last node; 0 and positions beyond a way select nothing).
inline std::vector<Uint64> way_nd_ids(
    const std::map<Uint31_Index, std::vector<Way_Skeleton>>& ways,
    const std::vector<int>* positions) {
  std::vector<Uint64> ids;
  tessel::member_detail::append_nd_ids(ways, positions, ids);
  tessel::member_detail::sort_unique(ids);
  return ids;
}

inline std::vector<Uint64> way_nd_ids(
    const std::map<Uint31_Index, std::vector<Way_Skeleton>>& ways,
    const std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>>& attic_ways,
    const std::vector<int>* positions) {
  std::vector<Uint64> ids = way_nd_ids(ways, positions);
  if (attic_ways.empty()) return ids;
  tessel::member_detail::append_nd_ids(attic_ways, positions, ids);
  tessel::member_detail::sort_unique(ids);
  return ids;
}

// Narrows the sorted `ids` by the sorted `filter` as multisets: keeps the
// values that occur in both (as often as in the rarer list), or with
// `invert` removes each occurrence in `filter` once.
template <typename Id>
void sieve_first_arg(std::vector<Id>& ids, const std::vector<Id>& filter, bool invert) {
  std::vector<Id> kept;
  if (invert)
    std::set_difference(ids.begin(), ids.end(), filter.begin(), filter.end(),
                        std::back_inserter(kept));
  else
    std::set_intersection(ids.begin(), ids.end(), filter.begin(), filter.end(),
                          std::back_inserter(kept));
  ids.swap(kept);
}

#endif
