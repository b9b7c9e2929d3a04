/*
 * Turns member references into the index ranges or index lists where the referenced elements are
 * stored, and loads nodes from such ranges. Node ids become single-index ranges next to the
 * children of parent indexes. Way and relation ids go through the transaction's id-to-index maps,
 * and unknown ids are dropped. At a past date, relation members are looked up in the history maps
 * as well. Each batch of lookups is followed by a health check on the context.
 */
#include "elements/member_indices.h"

#include "elements/child_ranges.h"
#include "elements/collect_items.h"
#include "elements/collect_items_by_timestamp.h"
#include "elements/get_indexes.h"
#include "elements/valid_at_date.h"
#include "elements/predicates.h"
#include "storage/random_file.h"
#include "storage/settings.h"
#include "storage/timestamp.h"
#include "storage/transaction.h"

namespace {

using tessel::member_detail::health_check;
using tessel::member_detail::Map_Iterator;

// An id-to-index map answers 0 for an id it holds nothing for: a dangling
// member reference. No element is ever stored under index 0.
template <typename Index>
bool is_void(const Index& index) {
  return index.value == 0;
}

void sort_unique(std::vector<Uint31_Index>& indexes) {
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
}

// Both inputs must be sorted. An index present in both comes out as often as in the list that
// holds it more often, so once when neither list repeats it.
std::vector<Uint31_Index> index_union(const std::vector<Uint31_Index>& lhs,
                                      const std::vector<Uint31_Index>& rhs) {
  std::vector<Uint31_Index> result;
  std::set_union(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(), std::back_inserter(result));
  return result;
}

// Takes only members of relation type, keeping repeats and input order; the ref's value becomes
// the relation id.
template <typename Iterator>
std::vector<Uint32_Index> relation_member_refs(Iterator first, Iterator last) {
  std::vector<Uint32_Index> ids;
  for (; first != last; ++first)
    for (const auto& relation : first->second)
      for (const Relation_Entry& member : relation.members)
        if (member.type == Relation_Entry::RELATION) ids.push_back(Uint32_Index(member.ref.value));
  return ids;
}

std::vector<Uint32_Index> sorted_unique(std::vector<Uint32_Index> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// Sorts and deduplicates the caller's parents in place before handing them on with no node ids, so
// the ranges come from the parents alone.
std::set<std::pair<Uint32_Index, Uint32_Index>> node_ranges_of(const Statement* stmt,
                                                               Collection_Context& rman,
                                                               std::vector<uint32_t>& parents) {
  std::sort(parents.begin(), parents.end());
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  health_check(stmt, rman);
  return collect_node_req(stmt, rman, {}, parents);
}

}  // namespace

std::set<std::pair<Uint32_Index, Uint32_Index>> collect_node_req(
    const Statement* stmt, Collection_Context& rman, const std::vector<Uint64>& node_ids,
    const std::vector<uint32_t>& parents) {
  std::set<std::pair<Uint32_Index, Uint32_Index>> ranges = calc_node_children_ranges(parents);
  if (!node_ids.empty()) {
    Random_File<Uint64, Uint32_Index> map(
        rman.get_transaction()->random_index(osm_base_settings().NODES));
    for (const Uint64& id : node_ids) {
      const Uint32_Index index = map.get(id);
      // Each known node adds a range from its index to the next one; for example, index 5000 gives
      // the pair 5000, 5001. Nodes sharing an index add that range once, since the set holds each
      // pair once.
      if (!is_void(index)) ranges.insert({index, Uint32_Index(index.value + 1)});
    }
  }
  health_check(stmt, rman);
  return ranges;
}

std::vector<Uint31_Index> collect_way_req(const Statement* stmt, Collection_Context& rman,
                                          const std::vector<uint32_t>& parents,
                                          const std::vector<uint32_t>& way_ids,
                                          const std::vector<Uint31_Index>& way_idxs) {
  // Child indexes of the parents come first, then the looked-up way indexes, then the given
  // indexes. Only after all three are appended is the list sorted and deduplicated.
  std::vector<Uint31_Index> result = calc_children(parents);
  if (!way_ids.empty()) {
    Random_File<Uint32_Index, Uint31_Index> map(
        rman.get_transaction()->random_index(osm_base_settings().WAYS));
    for (uint32_t id : way_ids) {
      const Uint31_Index index = map.get(Uint32_Index(id));
      // A way id the map does not know yields the void index and is skipped.
      if (!is_void(index)) result.push_back(index);
    }
  }
  result.insert(result.end(), way_idxs.begin(), way_idxs.end());
  health_check(stmt, rman);
  sort_unique(result);
  health_check(stmt, rman);
  return result;
}

std::vector<Uint31_Index> collect_relation_req(const Statement& stmt, Collection_Context& rman,
                                               const std::vector<Uint32_Index>& relation_ids) {
  std::vector<Uint31_Index> result;
  {
    Random_File<Uint32_Index, Uint31_Index> map(
        rman.get_transaction()->random_index(osm_base_settings().RELATIONS));
    for (const Uint32_Index& id : relation_ids) {
      const Uint31_Index index = map.get(id);
      if (!is_void(index)) result.push_back(index);
    }
  }
  rman.health_check(stmt, 0, 0);
  // Several relations may share an index; each index is kept once.
  sort_unique(result);
  rman.health_check(stmt, 0, 0);
  return result;
}

std::vector<Uint31_Index> collect_attic_relation_req(
    const Statement&, Collection_Context& rman, const std::vector<Uint32_Index>& relation_ids) {
  const auto indexes = get_indexes<Uint31_Index, Relation_Skeleton>(relation_ids, rman);
  std::vector<Uint31_Index> result = index_union(indexes.first, indexes.second);
  // The current lookup lists unknown ids under the void index.
  result.erase(std::remove_if(result.begin(), result.end(), is_void<Uint31_Index>),
               result.end());
  return result;
}

std::pair<std::map<Uint32_Index, std::vector<Node_Skeleton>>,
          std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>>>
paired_items_range(const Statement* stmt, Collection_Context& rman,
                   const std::vector<Uint64>& node_ids,
                   const std::set<std::pair<Uint32_Index, Uint32_Index>>& ranges) {
  std::pair<std::map<Uint32_Index, std::vector<Node_Skeleton>>,
            std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>>>
      result;
  // Without ids nothing can match and without ranges nothing is read; both cases return two empty
  // maps.
  if (node_ids.empty() || ranges.empty()) return result;
  const uint64_t timestamp = rman.get_desired_timestamp();
  const Id_Predicate<Node_Skeleton> predicate(node_ids);
  // Reading starts at the first range's lower bound; lower is handed to every call of the loop,
  // which runs until a call returns false.
  Uint32_Index lower = ranges.begin()->first;
  // At the current time only current nodes are read, and the historic map stays empty.
  if (timestamp == Timestamp::NOW) {
    while (collect_items_range(stmt, rman, ranges, predicate, lower, result.first)) {
    }
    return result;
  }
  while (collect_items_range_by_timestamp(stmt, rman, ranges, predicate, lower, result.first,
                                          result.second)) {
  }
  // At a past date both maps are filled and then cut down to the versions valid at that date.
  keep_valid_at_date(rman, result.first, result.second);
  return result;
}

std::vector<Uint31_Index> relation_relation_member_indices(
    const Statement& stmt, Collection_Context& rman, Map_Iterator<Relation_Skeleton> first,
    Map_Iterator<Relation_Skeleton> last) {
  // The ids are sorted but keep their repeats, so a repeated id is looked up again;
  // collect_relation_req deduplicates the resulting indexes.
  std::vector<Uint32_Index> ids = relation_member_refs(first, last);
  std::sort(ids.begin(), ids.end());
  rman.health_check(stmt, 0, 0);
  return collect_relation_req(stmt, rman, ids);
}

std::vector<Uint31_Index> relation_relation_member_indices(
    const Statement& stmt, Collection_Context& rman, Map_Iterator<Relation_Skeleton> first,
    Map_Iterator<Relation_Skeleton> last, Map_Iterator<Attic<Relation_Skeleton>> attic_first,
    Map_Iterator<Attic<Relation_Skeleton>> attic_last) {
  std::vector<Uint32_Index> ids = relation_member_refs(first, last);
  const std::vector<Uint32_Index> attic_ids = relation_member_refs(attic_first, attic_last);
  // Current and historic member ids are pooled before a single deduplication.
  ids.insert(ids.end(), attic_ids.begin(), attic_ids.end());
  rman.health_check(stmt, 0, 0);
  // Relation members do not place their parent: a relation unchanged since
  // a past date may hold one whose version of then lies under an index it
  // has left since, so at a past date every member is looked up in the
  // history maps as well.
  return collect_attic_relation_req(stmt, rman, sorted_unique(std::move(ids)));
}

std::set<std::pair<Uint32_Index, Uint32_Index>> way_nd_indices(
    const Statement* stmt, Collection_Context& rman, Map_Iterator<Way_Skeleton> first,
    Map_Iterator<Way_Skeleton> last) {
  std::vector<uint32_t> parents;
  tessel::member_detail::append_way_node_parents(first, last, parents);
  return node_ranges_of(stmt, rman, parents);
}

std::set<std::pair<Uint32_Index, Uint32_Index>> way_nd_indices(
    const Statement* stmt, Collection_Context& rman, Map_Iterator<Way_Skeleton> first,
    Map_Iterator<Way_Skeleton> last, Map_Iterator<Attic<Way_Skeleton>> attic_first,
    Map_Iterator<Attic<Way_Skeleton>> attic_last) {
  std::vector<uint32_t> parents;
  tessel::member_detail::append_way_node_parents(first, last, parents);
  // Historic ways add their parents to the same list, so one sorted, deduplicated list covers
  // both.
  tessel::member_detail::append_way_node_parents(attic_first, attic_last, parents);
  return node_ranges_of(stmt, rman, parents);
}
