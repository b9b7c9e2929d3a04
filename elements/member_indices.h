#ifndef TESSEL_ELEMENTS_MEMBER_INDICES_H
#define TESSEL_ELEMENTS_MEMBER_INDICES_H

// Where the members of relations and the nodes of ways are stored: node
// index ranges and way and relation index lists, from the indexes of the
// parents, the index lists relations and ways carry, and the id-to-index
// maps. Nothing here reads a member itself, except paired_items_range.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "elements/collection_context.h"
#include "storage/element_records.h"
#include "storage/index_types.h"

class Statement;

namespace tessel::member_detail {

// Relations and ways spanning many tiles carry the indexes of their
// members, or their positions; the others are searched through the
// children of their own index.
inline bool is_compound_relation_index(uint32_t index) {
  return (index & 0x80000003u) == 0x80000000u;
}
inline bool is_compound_way_index(uint32_t index) {
  return (index & 0x80000001u) == 0x80000000u;
}

inline void health_check(const Statement* stmt, Collection_Context& rman) {
  if (stmt) rman.health_check(*stmt, 0, 0);
}

template <typename Iterator>
void append_node_parents(Iterator first, Iterator last, std::vector<uint32_t>& parents) {
  for (; first != last; ++first) {
    if (!is_compound_relation_index(first->first.value)) {
      parents.push_back(first->first.value);
      continue;
    }
    for (const auto& relation : first->second)
      for (const Uint31_Index& index : relation.node_idxs) parents.push_back(index.value);
  }
}

template <typename Iterator>
void append_way_parents(Iterator first, Iterator last, std::vector<uint32_t>& parents,
                        std::vector<Uint31_Index>& way_idxs) {
  for (; first != last; ++first) {
    if (!is_compound_relation_index(first->first.value)) {
      parents.push_back(first->first.value);
      continue;
    }
    for (const auto& relation : first->second)
      way_idxs.insert(way_idxs.end(), relation.way_idxs.begin(), relation.way_idxs.end());
  }
}

// The tiles of the stored positions for ways at compound indexes, the
// index itself for the others.
template <typename Iterator>
void append_way_node_parents(Iterator first, Iterator last, std::vector<uint32_t>& parents) {
  for (; first != last; ++first) {
    if (!is_compound_way_index(first->first.value)) {
      parents.push_back(first->first.value);
      continue;
    }
    for (const auto& way : first->second)
      for (const Quad_Coord& coord : way.geometry) parents.push_back(coord.upper_word);
  }
}

// Position in a way or relation map of a set.
template <typename Element>
using Map_Iterator = typename std::map<Uint31_Index, std::vector<Element>>::const_iterator;

}  // namespace tessel::member_detail

// Node index ranges: the children of `parents` and the index of every
// node id. Ids the node map holds nothing for are skipped.
std::set<std::pair<Uint32_Index, Uint32_Index>> collect_node_req(
    const Statement* stmt, Collection_Context& rman, const std::vector<Uint64>& node_ids,
    const std::vector<uint32_t>& parents);

// Way indexes: the children of `parents`, the index of every way id and the
// given indexes, in Uint31_Index order without repeats. Ids the way map
// holds nothing for are skipped.
std::vector<Uint31_Index> collect_way_req(const Statement* stmt, Collection_Context& rman,
                                          const std::vector<uint32_t>& parents,
                                          const std::vector<uint32_t>& way_ids,
                                          const std::vector<Uint31_Index>& way_idxs);

// Current indexes of relations, in Uint31_Index order without repeats.
std::vector<Uint31_Index> collect_relation_req(const Statement& stmt, Collection_Context& rman,
                                               const std::vector<Uint32_Index>& relation_ids);

// Current and, at a past date, historic indexes of relations.
std::vector<Uint31_Index> collect_attic_relation_req(
    const Statement& stmt, Collection_Context& rman, const std::vector<Uint32_Index>& relation_ids);

// The nodes with the sorted `node_ids` inside `ranges`, as valid at the
// request's date: current versions first, historic versions second. A node
// read in the ranges whose valid version lies outside them is left out.
std::pair<std::map<Uint32_Index, std::vector<Node_Skeleton>>,
          std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>>>
paired_items_range(const Statement* stmt, Collection_Context& rman,
                   const std::vector<Uint64>& node_ids,
                   const std::set<std::pair<Uint32_Index, Uint32_Index>>& ranges);

// Node index ranges of the node members of the relations in [first, last).
template <typename Relation>
std::set<std::pair<Uint32_Index, Uint32_Index>> relation_node_member_indices(
    const Statement* stmt, Collection_Context& rman,
    tessel::member_detail::Map_Iterator<Relation> first,
    tessel::member_detail::Map_Iterator<Relation> last) {
  std::vector<uint32_t> parents;
  tessel::member_detail::append_node_parents(first, last, parents);
  tessel::member_detail::health_check(stmt, rman);
  return collect_node_req(stmt, rman, {}, parents);
}

template <typename Relation>
std::set<std::pair<Uint32_Index, Uint32_Index>> relation_node_member_indices(
    const Statement* stmt, Collection_Context& rman,
    tessel::member_detail::Map_Iterator<Relation> first,
    tessel::member_detail::Map_Iterator<Relation> last,
    tessel::member_detail::Map_Iterator<Attic<Relation>> attic_first,
    tessel::member_detail::Map_Iterator<Attic<Relation>> attic_last) {
  std::vector<uint32_t> parents;
  tessel::member_detail::append_node_parents(first, last, parents);
  tessel::member_detail::append_node_parents(attic_first, attic_last, parents);
  tessel::member_detail::health_check(stmt, rman);
  return collect_node_req(stmt, rman, {}, parents);
}

namespace tessel::member_detail {

inline std::vector<Uint31_Index> way_member_indices(const Statement* stmt, Collection_Context& rman,
                                                    const std::vector<uint32_t>& parents,
                                                    std::vector<Uint31_Index>& way_idxs) {
  health_check(stmt, rman);
  std::sort(way_idxs.begin(), way_idxs.end());
  way_idxs.erase(std::unique(way_idxs.begin(), way_idxs.end()), way_idxs.end());
  return collect_way_req(stmt, rman, parents, {}, way_idxs);
}

}  // namespace tessel::member_detail

// Indexes of the way members of the relations in [first, last).
template <typename Relation>
std::vector<Uint31_Index> relation_way_member_indices(
    const Statement* stmt, Collection_Context& rman,
    tessel::member_detail::Map_Iterator<Relation> first,
    tessel::member_detail::Map_Iterator<Relation> last) {
  std::vector<uint32_t> parents;
  std::vector<Uint31_Index> way_idxs;
  tessel::member_detail::append_way_parents(first, last, parents, way_idxs);
  return tessel::member_detail::way_member_indices(stmt, rman, parents, way_idxs);
}

template <typename Relation>
std::vector<Uint31_Index> relation_way_member_indices(
    const Statement* stmt, Collection_Context& rman,
    tessel::member_detail::Map_Iterator<Relation> first,
    tessel::member_detail::Map_Iterator<Relation> last,
    tessel::member_detail::Map_Iterator<Attic<Relation>> attic_first,
    tessel::member_detail::Map_Iterator<Attic<Relation>> attic_last) {
  std::vector<uint32_t> parents;
  std::vector<Uint31_Index> way_idxs;
  tessel::member_detail::append_way_parents(first, last, parents, way_idxs);
  tessel::member_detail::append_way_parents(attic_first, attic_last, parents, way_idxs);
  return tessel::member_detail::way_member_indices(stmt, rman, parents, way_idxs);
}

// Indexes of the relation members of the relations in [first, last),
// always through the relation id-to-index map. The form over current and
// historic relations looks every member up in the history maps as well
// when the request looks at a past date.
std::vector<Uint31_Index> relation_relation_member_indices(
    const Statement& stmt, Collection_Context& rman,
    tessel::member_detail::Map_Iterator<Relation_Skeleton> first,
    tessel::member_detail::Map_Iterator<Relation_Skeleton> last);

std::vector<Uint31_Index> relation_relation_member_indices(
    const Statement& stmt, Collection_Context& rman,
    tessel::member_detail::Map_Iterator<Relation_Skeleton> first,
    tessel::member_detail::Map_Iterator<Relation_Skeleton> last,
    tessel::member_detail::Map_Iterator<Attic<Relation_Skeleton>> attic_first,
    tessel::member_detail::Map_Iterator<Attic<Relation_Skeleton>> attic_last);

// Node index ranges of the nodes of the ways in [first, last).
std::set<std::pair<Uint32_Index, Uint32_Index>> way_nd_indices(
    const Statement* stmt, Collection_Context& rman,
    tessel::member_detail::Map_Iterator<Way_Skeleton> first,
    tessel::member_detail::Map_Iterator<Way_Skeleton> last);

std::set<std::pair<Uint32_Index, Uint32_Index>> way_nd_indices(
    const Statement* stmt, Collection_Context& rman,
    tessel::member_detail::Map_Iterator<Way_Skeleton> first,
    tessel::member_detail::Map_Iterator<Way_Skeleton> last,
    tessel::member_detail::Map_Iterator<Attic<Way_Skeleton>> attic_first,
    tessel::member_detail::Map_Iterator<Attic<Way_Skeleton>> attic_last);

#endif
