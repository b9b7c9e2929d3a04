#ifndef TESSEL_ELEMENTS_KEEP_MATCHING_SKELETONS_H
#define TESSEL_ELEMENTS_KEEP_MATCHING_SKELETONS_H

// Reduces current and historic candidates gathered over many indexes to
// the one version of each element valid at a timestamp, wherever stored.

#include <cstdint>
#include <map>
#include <vector>

#include "elements/node.h"
#include "storage/element_records.h"
#include "storage/index_types.h"
#include "storage/timestamp.h"

namespace tessel::keep_detail {

// Per id the expiry of its valid version; 0 when none was seen.
template <typename Index, typename Skeleton>
std::map<typename Skeleton::Id_Type, uint64_t> best_expiries(
    const std::map<Index, std::vector<Skeleton>>& current,
    const std::map<Index, std::vector<Attic<Skeleton>>>& attic, uint64_t timestamp) {
  std::map<typename Skeleton::Id_Type, uint64_t> best;
  for (const auto& entry : current)
    for (const Skeleton& element : entry.second) best[element.id] = Timestamp::NOW;
  for (const auto& entry : attic)
    for (const Attic<Skeleton>& element : entry.second) {
      uint64_t& expiry = best[element.id];
      // 0 - 1 wraps to the largest value: any valid expiry beats "none".
      if (timestamp < element.timestamp && element.timestamp <= expiry - 1)
        expiry = element.timestamp;
    }
  return best;
}

// Calls the first visitor for each valid current version and then the
// second for each valid historic one, index by index.
template <typename Index, typename Skeleton, typename On_Current, typename On_Attic>
void for_each_valid(const std::map<Index, std::vector<Skeleton>>& current,
                    const std::map<Index, std::vector<Attic<Skeleton>>>& attic,
                    uint64_t timestamp, On_Current on_current, On_Attic on_attic) {
  const auto best = best_expiries(current, attic, timestamp);
  for (const auto& entry : current)
    for (const Skeleton& element : entry.second)
      if (best.at(element.id) == Timestamp::NOW) on_current(entry.first, element);
  for (const auto& entry : attic)
    for (const Attic<Skeleton>& element : entry.second)
      if (best.at(element.id) == element.timestamp) on_attic(entry.first, element);
}

}  // namespace tessel::keep_detail

// In place: every vector of both maps keeps only its valid versions.
template <typename Index, typename Skeleton>
void keep_matching_skeletons(std::map<Index, std::vector<Skeleton>>& current,
                             std::map<Index, std::vector<Attic<Skeleton>>>& attic,
                             uint64_t timestamp) {
  const auto best = tessel::keep_detail::best_expiries(current, attic, timestamp);
  for (auto& entry : current) {
    std::vector<Skeleton> kept;
    for (Skeleton& element : entry.second)
      if (best.at(element.id) == Timestamp::NOW) kept.push_back(std::move(element));
    entry.second.swap(kept);
  }
  for (auto& entry : attic) {
    std::vector<Attic<Skeleton>> kept;
    for (Attic<Skeleton>& element : entry.second)
      if (best.at(element.id) == element.timestamp) kept.push_back(std::move(element));
    entry.second.swap(kept);
  }
}

// Into one historic map (replaced); current versions carry the expiry NOW
// and precede the historic ones of the same index.
template <typename Index, typename Skeleton>
void keep_matching_skeletons(std::map<Index, std::vector<Attic<Skeleton>>>& result,
                             const std::map<Index, std::vector<Skeleton>>& current,
                             const std::map<Index, std::vector<Attic<Skeleton>>>& attic,
                             uint64_t timestamp) {
  result.clear();
  tessel::keep_detail::for_each_valid(
      current, attic, timestamp,
      [&result](const Index& index, const Skeleton& element) {
        result[index].emplace_back(element, Timestamp::NOW);
      },
      [&result](const Index& index, const Attic<Skeleton>& element) {
        result[index].push_back(element);
      });
}

// Into a list of positioned nodes (replaced), sorted by id: the position's
// upper word is the index a version is stored under. Historic expiries are
// not carried over.
void keep_matching_skeletons(std::vector<Node>& result,
                             const std::map<Uint32_Index, std::vector<Node_Skeleton>>& current,
                             const std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>>& attic,
                             uint64_t timestamp);

#endif
