#ifndef TESSEL_ELEMENTS_SET_H
#define TESSEL_ELEMENTS_SET_H

// The value every statement produces and consumes: all elements of one named
// result, by element kind and, within a kind, by index. Stored sets are kept
// sorted (each vector ascending by element order), which the union relies on.

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "storage/area_records.h"
#include "storage/element_records.h"
#include "storage/index_types.h"

struct Set {
  std::map<Uint32_Index, std::vector<Node_Skeleton>> nodes;
  std::map<Uint31_Index, std::vector<Way_Skeleton>> ways;
  std::map<Uint31_Index, std::vector<Relation_Skeleton>> relations;
  std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>> attic_nodes;
  std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>> attic_ways;
  std::map<Uint31_Index, std::vector<Attic<Relation_Skeleton>>> attic_relations;
  std::map<Uint31_Index, std::vector<Area_Skeleton>> areas;
  std::map<Uint31_Index, std::vector<Derived_Structure>> deriveds;

  Set() = default;
  Set(const Set&) = default;
  Set(Set&& other) noexcept { swap(other); }
  // Derived elements cannot be copy-assigned (each owns its geometry), so
  // assignment copies into a fresh set and exchanges.
  Set& operator=(const Set& other);
  // The source is left with eight empty maps.
  Set& operator=(Set&& other) noexcept;
  ~Set() = default;

  void swap(Set& other) noexcept;
  void clear() noexcept;
};

// Orders two elements by id alone, historic versions included.
struct Compare_By_Id {
  template <typename T>
  bool operator()(const T& lhs, const T& rhs) const {
    return lhs.id < rhs.id;
  }
};

namespace tessel::set_detail {

// The union merges current elements by id; historic versions by id and
// expiry, so that no version of an element is lost whatever the vector sizes.
template <typename T>
struct Merge_Order : Compare_By_Id {};

template <typename T>
struct Merge_Order<Attic<T>> {
  bool operator()(const Attic<T>& lhs, const Attic<T>& rhs) const { return lhs < rhs; }
};

template <typename Order, typename T>
bool same_element(const T& lhs, const T& rhs) {
  Order less;
  return !less(lhs, rhs) && !less(rhs, lhs);
}

}  // namespace tessel::set_detail

// Adds every element of `source` to `target`, index by index. Both maps must
// be in sorted form. Returns true when anything was added.
template <typename Index, typename Object>
bool indexed_set_union(std::map<Index, std::vector<Object>>& target,
                       const std::map<Index, std::vector<Object>>& source) {
  using Order = tessel::set_detail::Merge_Order<Object>;
  if (&target == &source) return false;  // a map already holds itself
  bool added = false;
  for (const auto& [index, from] : source) {
    if (from.empty()) continue;
    std::vector<Object>& into = target[index];
    if (into.empty()) {
      std::vector<Object>(from).swap(into);
      added = true;
    } else if (from.size() == 1 && into.size() > 64) {
      // One element into a large vector: insert in place instead of merging.
      auto it = std::lower_bound(into.begin(), into.end(), from.front(), Order());
      if (it == into.end()) {
        into.push_back(from.front());
        added = true;
      } else if (!tessel::set_detail::same_element<Order>(*it, from.front())) {
        into.insert(it, from.front());
        added = true;
      }
    } else {
      std::vector<Object> old;
      old.swap(into);
      into.reserve(old.size() + from.size());
      Order less;
      auto it_old = old.begin();
      auto it_from = from.begin();
      while (it_old != old.end() && it_from != from.end()) {
        if (less(*it_from, *it_old)) {
          into.push_back(*it_from++);
        } else if (less(*it_old, *it_from)) {
          into.push_back(std::move(*it_old++));
        } else {
          into.push_back(*it_from++);
          ++it_old;
        }
      }
      for (; it_old != old.end(); ++it_old) into.push_back(std::move(*it_old));
      for (; it_from != from.end(); ++it_from) into.push_back(*it_from);
      if (into.size() > old.size()) added = true;
    }
  }
  return added;
}

// Removes from `target`, index by index, the elements that `subtrahend`
// holds under the same index, one for one. The subtrahend must be sorted;
// every index of the subtrahend ends with an entry, possibly empty, in the
// target.
template <typename Index, typename Object>
void indexed_set_difference(std::map<Index, std::vector<Object>>& target,
                            const std::map<Index, std::vector<Object>>& subtrahend) {
  if (&target == &subtrahend) {
    // Rebuilding the target would consume the subtrahend: work on a copy.
    const std::map<Index, std::vector<Object>> copy(subtrahend);
    indexed_set_difference(target, copy);
    return;
  }
  for (const auto& [index, minus] : subtrahend) {
    std::vector<Object>& into = target[index];
    std::vector<Object> old;
    old.swap(into);
    std::sort(old.begin(), old.end());
    auto it_minus = minus.begin();
    for (auto it_old = old.begin(); it_old != old.end();) {
      if (it_minus == minus.end() || *it_old < *it_minus) {
        into.push_back(std::move(*it_old++));
      } else if (*it_minus < *it_old) {
        ++it_minus;
      } else {
        ++it_old;
        ++it_minus;
      }
    }
  }
}

// Sorts every vector of every map in element order.
void sort(Set& set);

// Estimated bytes of a map or a set, for the memory limit: 64 per index
// entry plus a fixed amount per element. Derived elements are not counted.
constexpr uint64_t EVAL_BYTES_PER_INDEX = 64;
template <typename Object>
constexpr uint64_t eval_bytes_per_element();
template <>
constexpr uint64_t eval_bytes_per_element<Node_Skeleton>() { return 8; }
template <>
constexpr uint64_t eval_bytes_per_element<Way_Skeleton>() { return 128; }
template <>
constexpr uint64_t eval_bytes_per_element<Relation_Skeleton>() { return 192; }
template <>
constexpr uint64_t eval_bytes_per_element<Attic<Node_Skeleton>>() { return 16; }
template <>
constexpr uint64_t eval_bytes_per_element<Attic<Way_Skeleton>>() { return 136; }
template <>
constexpr uint64_t eval_bytes_per_element<Attic<Relation_Skeleton>>() { return 200; }
template <>
constexpr uint64_t eval_bytes_per_element<Area_Skeleton>() { return 128; }

uint64_t eval_map(const std::map<Uint32_Index, std::vector<Node_Skeleton>>& map);
uint64_t eval_map(const std::map<Uint31_Index, std::vector<Way_Skeleton>>& map);
uint64_t eval_map(const std::map<Uint31_Index, std::vector<Relation_Skeleton>>& map);
uint64_t eval_map(const std::map<Uint32_Index, std::vector<Attic<Node_Skeleton>>>& map);
uint64_t eval_map(const std::map<Uint31_Index, std::vector<Attic<Way_Skeleton>>>& map);
uint64_t eval_map(const std::map<Uint31_Index, std::vector<Attic<Relation_Skeleton>>>& map);
uint64_t eval_map(const std::map<Uint31_Index, std::vector<Area_Skeleton>>& map);
uint64_t eval_set(const Set& set);

// Bytes that derived elements hold beyond the fixed estimates above: their
// names, tags and geometries can be made arbitrarily large by a request, so
// the memory limit counts them by length and by points.
uint64_t eval_derived(const Derived_Structure& element);
uint64_t eval_deriveds(const std::map<Uint31_Index, std::vector<Derived_Structure>>& map);
// The estimate of one element of any kind, without its index's share.
template <typename Object>
uint64_t eval_element(const Object&) {
  return eval_bytes_per_element<Object>();
}
inline uint64_t eval_element(const Derived_Structure& element) { return eval_derived(element); }
// What a stored set is counted with against the memory limit: the estimate
// of its elements plus the bytes of its derived elements.
uint64_t eval_set_with_values(const Set& set);

// Number of elements in the counted maps, wrapping at 32 bits.
uint32_t count_set(const Set& set);

#endif
