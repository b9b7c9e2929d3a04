#ifndef TESSEL_ELEMENTS_DELTA_RECONSTRUCTION_H
#define TESSEL_ELEMENTS_DELTA_RECONSTRUCTION_H

// Rebuilds the way or relation versions of one index from the current
// records and the stored deltas: each element's deltas are applied from the
// newest back, every one to the version rebuilt before it.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "elements/element_kinds.h"
#include "elements/collection_context.h"
#include "storage/element_deltas.h"
#include "storage/timestamp.h"

namespace tessel::history_detail {

template <typename Skeleton>
std::string expansion_failure(const Skeleton&, uint32_t id, uint64_t expiry) {
  return std::string(Element_Kind<Skeleton>::name) + " " + std::to_string(id) +
         " cannot be expanded at timestamp " + Timestamp(expiry).str();
}

template <typename Id>
struct Id_Expiry_Less {
  bool operator()(const std::pair<Id, uint64_t>& lhs, const std::pair<Id, uint64_t>& rhs) const {
    if (lhs.first != rhs.first) return lhs.first < rhs.first;
    return lhs.second < rhs.second;
  }
};

}  // namespace tessel::history_detail

// Consumes the records of `index` from both iterators. Registers (id, NOW)
// for every current record and (id, expiry) for every delta still valid at
// `timestamp` in `valid_versions`; appends the current records and the
// rebuilt versions valid at `timestamp` that the predicate accepts. A
// version that cannot be rebuilt is reported and dropped.
template <typename Index, typename Skeleton, typename Attic_Iterator, typename Current_Iterator,
          typename Predicate>
void reconstruct_items(Collection_Context& rman, Current_Iterator& current_it,
                       const Current_Iterator& current_end, Attic_Iterator& attic_it,
                       const Attic_Iterator& attic_end, const Index& index,
                       const Predicate& predicate, std::vector<Skeleton>& current_result,
                       std::vector<Attic<Skeleton>>& attic_result,
                       std::vector<std::pair<typename Skeleton::Id_Type, uint64_t>>& valid_versions,
                       uint64_t timestamp) {
  using Id = typename Skeleton::Id_Type;
  using Delta = typename Element_Kind<Skeleton>::Attic_Record;

  std::vector<Skeleton> currents;
  std::vector<Delta> deltas;
  std::vector<std::pair<Id, uint64_t>> local_versions;

  while (!(current_it == current_end) && current_it.index().value == index.value) {
    currents.push_back(current_it.object());
    valid_versions.emplace_back(currents.back().id, Timestamp::NOW);
    local_versions.emplace_back(currents.back().id, Timestamp::NOW);
    ++current_it;
  }
  while (!(attic_it == attic_end) && attic_it.index().value == index.value) {
    const Delta& delta = attic_it.object();
    if (timestamp < delta.timestamp) {
      valid_versions.emplace_back(delta.id, delta.timestamp);
      local_versions.emplace_back(delta.id, delta.timestamp);
      deltas.push_back(delta);
    }
    ++attic_it;
  }

  std::vector<const Delta*> order;
  order.reserve(deltas.size());
  for (const Delta& delta : deltas) order.push_back(&delta);
  std::sort(order.begin(), order.end(), Delta_Ref_Comparator());
  std::sort(currents.begin(), currents.end());
  std::sort(local_versions.begin(), local_versions.end(),
            tessel::history_detail::Id_Expiry_Less<Id>());

  Skeleton base;
  auto cursor = currents.begin();
  std::vector<Attic<Skeleton>> kept;
  for (const Delta* delta : order) {
    if (base.id != delta->id) {
      while (cursor != currents.end() && cursor->id < delta->id) ++cursor;
      base = (cursor != currents.end() && cursor->id == delta->id) ? *cursor : Skeleton();
    }
    try {
      Skeleton result = delta->expand(base);
      if (result.id.value == 0) {
        rman.log_and_display_error(
            tessel::history_detail::expansion_failure(base, delta->id.value, delta->timestamp) +
            ".");
        continue;
      }
      base = std::move(result);
      auto first = std::lower_bound(
          local_versions.begin(), local_versions.end(), delta->id,
          [](const std::pair<Id, uint64_t>& pair, const Id& id) { return pair.first < id; });
      if (first != local_versions.end() && first->first == delta->id &&
          first->second == delta->timestamp)
        kept.emplace_back(base, delta->timestamp);
    } catch (const std::exception& e) {
      rman.log_and_display_error(
          tessel::history_detail::expansion_failure(base, delta->id.value, delta->timestamp) +
          ": " + e.what());
    }
  }

  for (Attic<Skeleton>& version : kept) {
    const Skeleton& skeleton = version;
    if (predicate.match(skeleton)) attic_result.push_back(std::move(version));
  }
  for (const Skeleton& current : currents)
    if (predicate.match(current)) current_result.push_back(current);
}

#endif
