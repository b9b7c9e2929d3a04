/*
 * Merges the current and history records of one element kind, both ordered by index, one index at
 * a time, keeping per id only the versions valid at a requested timestamp. Under each index, every
 * record whose expiry lies after the timestamp registers an (id, expiry) pair, and those the
 * predicate accepts are appended to that index's current or history list. The pairs are sorted
 * with Id_Expiry_Less. Both lists then keep only the elements that match their id's first pair,
 * and equal adjacent pairs are logged. Health checks run on a fixed step cadence over the maps
 * built so far.
 */
#ifndef TESSEL_ELEMENTS_HISTORY_MERGE_H
#define TESSEL_ELEMENTS_HISTORY_MERGE_H

// Walks the current file and the history file of one element kind side by
// side, index by index, and keeps per element id the version valid at a
// requested timestamp: the one with the smallest expiry after it.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "elements/delta_reconstruction.h"
#include "elements/element_kinds.h"
#include "elements/collection_context.h"
#include "elements/set.h"
#include "storage/timestamp.h"

// Steps of the merge between two health checks.
constexpr uint32_t MERGE_HEALTH_CADENCE = 1u << 17;

// Pairs of element id and expiry timestamp; the filter below needs them sorted by id.
template <typename Id>
using Valid_Versions = std::vector<std::pair<Id, uint64_t>>;

namespace tessel::history_detail {

// Current records store no expiry, so they count as expiring at NOW; history records expire at
// their own timestamp.
inline uint64_t expiry_of(const Node_Skeleton&) { return Timestamp::NOW; }
inline uint64_t expiry_of(const Way_Skeleton&) { return Timestamp::NOW; }
inline uint64_t expiry_of(const Relation_Skeleton&) { return Timestamp::NOW; }
template <typename T>
uint64_t expiry_of(const Attic<T>& element) {
  return element.timestamp;
}

template <typename Skeleton>
const Skeleton& skeleton_of(const Skeleton& element) {
  return element;
}
// Gives a history record as its plain skeleton, so the predicate sees one type from both files.
template <typename Skeleton>
const Skeleton& skeleton_of(const Attic<Skeleton>& element) {
  return element;
}

}  // namespace tessel::history_detail

// Keeps the elements whose (id, expiry) is the first pair of their id in
// the sorted list, in their order.
template <typename Element, typename Id>
void filter_items_by_timestamp(const Valid_Versions<Id>& valid_versions,
                               std::vector<Element>& elements) {
  // Compacts in place: kept elements move forward in order and the tail is erased. With sorted
  // pairs (5,300),(5,NOW),(7,NOW), a current element of id 5 is dropped because NOW differs from
  // 300, and one of id 7 is kept; two elements with the same id and expiry are both kept.
  auto out = elements.begin();
  for (auto it = elements.begin(); it != elements.end(); ++it) {
    auto first = std::lower_bound(
        valid_versions.begin(), valid_versions.end(), it->id,
        [](const std::pair<Id, uint64_t>& pair, const Id& id) { return pair.first < id; });
    if (first != valid_versions.end() && first->first == it->id &&
        first->second == tessel::history_detail::expiry_of(*it)) {
      if (out != it) *out = std::move(*it);
      ++out;
    }
  }
  elements.erase(out, elements.end());
}

// Reports every adjacent pair of equal versions of the sorted list.
template <typename Skeleton>
void check_for_duplicated_objects(const Valid_Versions<typename Skeleton::Id_Type>& valid_versions,
                                  Collection_Context& rman) {
  // Only neighbours are compared, so the pairs must be sorted; a run of three equal pairs gives
  // two reports.
  for (size_t i = 1; i < valid_versions.size(); ++i) {
    if (valid_versions[i] != valid_versions[i - 1]) continue;
    rman.log_and_display_error(std::string(Element_Kind<Skeleton>::name) + " " +
                               std::to_string(valid_versions[i].first.value) +
                               " appears multiple times at timestamp " +
                               Timestamp(valid_versions[i].second).str());
  }
}

// Node records of one index from one file: registers every version valid at
// `timestamp` and appends those the predicate accepts.
template <typename Index, typename Element, typename Iterator, typename Predicate>
void reconstruct_items(Iterator& it, const Iterator& end, const Index& index,
                       const Predicate& predicate, std::vector<Element>& result,
                       Valid_Versions<Uint64>& valid_versions, uint64_t timestamp,
                       uint32_t& steps) {
  // Consumes the run of records under this index and leaves the iterator on the first record of
  // the next index, so each file must be ordered by index.
  while (!(it == end) && it.index().value == index.value) {
    ++steps;
    const Element& element = it.object();
    const uint64_t expiry = tessel::history_detail::expiry_of(element);
    if (timestamp < expiry) {
      // The pair is registered before the predicate is asked, so a rejected version still hides
      // the other versions of its id.
      valid_versions.emplace_back(element.id, expiry);
      if (predicate.match(tessel::history_detail::skeleton_of(element)))
        result.push_back(element);
    }
    ++it;
  }
}

namespace tessel::history_detail {

template <typename Statement_Ptr, typename Current_Map, typename Attic_Map>
void merge_health_check(Statement_Ptr stmt, Collection_Context& rman, const Current_Map& current,
                        const Attic_Map& attic) {
  if (!stmt) return;
  rman.health_check(*stmt, 0, eval_map(current));
  rman.health_check(*stmt, 0, eval_map(attic));
}

template <typename Index>
Index iteration_index(bool current_at_end, const Index& current, bool attic_at_end,
                      const Index& attic) {
  // Takes the smaller head index of the two files, or the head of the one not yet exhausted; on a
  // tie both give the same index.
  if (attic_at_end) return current;
  if (current_at_end) return attic;
  return current < attic ? current : attic;
}

template <typename Id>
void sort_versions(Valid_Versions<Id>& versions) {
  std::sort(versions.begin(), versions.end(), Id_Expiry_Less<Id>());
}

}  // namespace tessel::history_detail

// Nodes: fills both maps with the versions valid at `timestamp`. Never
// pauses; the resume index is not used.
template <typename Index, typename Current_Iterator, typename Attic_Iterator,
          typename Predicate>
bool collect_items_by_timestamp(const Statement* stmt, Collection_Context& rman,
                                Current_Iterator current_it, Current_Iterator current_end,
                                Attic_Iterator attic_it, Attic_Iterator attic_end,
                                const Predicate& predicate, Index*, uint64_t timestamp,
                                std::map<Index, std::vector<Node_Skeleton>>& current_result,
                                std::map<Index, std::vector<Attic<Node_Skeleton>>>& attic_result) {
  using namespace tessel::history_detail;
  uint32_t steps = 0;
  while (!(current_it == current_end) || !(attic_it == attic_end)) {
    // The pairs are rebuilt per index, so versions are weighed only against others under the same
    // index.
    Valid_Versions<Uint64> valid_versions;
    // Steps count index rounds and, inside reconstruct_items, records: with the cadence at 131072,
    // an index holding 131071 records makes the next round run a check.
    if (++steps >= MERGE_HEALTH_CADENCE) {
      steps = 0;
      merge_health_check(stmt, rman, current_result, attic_result);
    }
    const bool current_done = current_it == current_end;
    const bool attic_done = attic_it == attic_end;
    // Index() is passed only for an exhausted file, whose value iteration_index then ignores.
    const Index index =
        iteration_index(current_done, current_done ? Index() : current_it.index(), attic_done,
                        attic_done ? Index() : attic_it.index());
    // operator[] creates an entry in both maps for every visited index, even if filtering leaves
    // it empty.
    std::vector<Node_Skeleton>& current = current_result[index];
    std::vector<Attic<Node_Skeleton>>& attic = attic_result[index];
    reconstruct_items(current_it, current_end, index, predicate, current, valid_versions,
                      timestamp, steps);
    reconstruct_items(attic_it, attic_end, index, predicate, attic, valid_versions, timestamp,
                      steps);
    // Sorting comes first because the filter's binary search and the duplicate check both need
    // ordered pairs.
    sort_versions(valid_versions);
    filter_items_by_timestamp(valid_versions, current);
    filter_items_by_timestamp(valid_versions, attic);
    check_for_duplicated_objects<Node_Skeleton>(valid_versions, rman);
  }
  return false;
}

// Ways and relations: as for nodes, the versions rebuilt from deltas.
template <typename Index, typename Skeleton, typename Current_Iterator, typename Attic_Iterator,
          typename Predicate>
bool collect_items_by_timestamp(const Statement* stmt, Collection_Context& rman,
                                Current_Iterator current_it, Current_Iterator current_end,
                                Attic_Iterator attic_it, Attic_Iterator attic_end,
                                const Predicate& predicate, Index*, uint64_t timestamp,
                                std::map<Index, std::vector<Skeleton>>& current_result,
                                std::map<Index, std::vector<Attic<Skeleton>>>& attic_result) {
  using namespace tessel::history_detail;
  uint32_t steps = 0;
  while (!(current_it == current_end) || !(attic_it == attic_end)) {
    Valid_Versions<typename Skeleton::Id_Type> valid_versions;
    // Here only index rounds count: a check runs on every 131072nd round.
    if (steps + 1 < MERGE_HEALTH_CADENCE) {
      ++steps;
    } else {
      steps = 0;
      merge_health_check(stmt, rman, current_result, attic_result);
    }
    const bool current_done = current_it == current_end;
    const bool attic_done = attic_it == attic_end;
    const Index index =
        iteration_index(current_done, current_done ? Index() : current_it.index(), attic_done,
                        attic_done ? Index() : attic_it.index());
    std::vector<Skeleton>& current = current_result[index];
    std::vector<Attic<Skeleton>>& attic = attic_result[index];
    // This call takes both iterators at once and no step counter, so records do not advance the
    // cadence.
    reconstruct_items(rman, current_it, current_end, attic_it, attic_end, index, predicate,
                      current, attic, valid_versions, timestamp);
    sort_versions(valid_versions);
    filter_items_by_timestamp(valid_versions, current);
    filter_items_by_timestamp(valid_versions, attic);
    check_for_duplicated_objects<Skeleton>(valid_versions, rman);
  }
  return false;
}

#endif
