#ifndef TESSEL_ELEMENTS_ID_SORTED_LISTS_H
#define TESSEL_ELEMENTS_ID_SORTED_LISTS_H

// Lists of (index, element pointer) pairs sorted by element id, so that
// members can be looked up by binary search without copying the elements.
// The pointers stay valid while the map they were taken from is unchanged.

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "storage/element_records.h"
#include "storage/index_types.h"

struct Order_By_Node_Id {
  bool operator()(const std::pair<Uint32_Index, const Node_Skeleton*>& a,
                  const std::pair<Uint32_Index, const Node_Skeleton*>& b) const {
    return a.second->id < b.second->id;
  }
};

struct Order_By_Way_Id {
  bool operator()(const std::pair<Uint31_Index, const Way_Skeleton*>& a,
                  const std::pair<Uint31_Index, const Way_Skeleton*>& b) const {
    return a.second->id < b.second->id;
  }
};

template <typename Index, typename Object, typename Order>
std::vector<std::pair<Index, const Object*>> order_by_id(
    const std::map<Index, std::vector<Object>>& elements, Order order) {
  std::vector<std::pair<Index, const Object*>> result;
  for (const auto& entry : elements)
    for (const Object& element : entry.second) result.emplace_back(entry.first, &element);
  std::sort(result.begin(), result.end(), order);
  return result;
}

// The same over historic versions; the pointers name the element part.
template <typename Index, typename Object, typename Order>
std::vector<std::pair<Index, const Object*>> order_attic_by_id(
    const std::map<Index, std::vector<Attic<Object>>>& elements, Order order) {
  std::vector<std::pair<Index, const Object*>> result;
  for (const auto& entry : elements)
    for (const Attic<Object>& element : entry.second)
      result.emplace_back(entry.first, static_cast<const Object*>(&element));
  std::sort(result.begin(), result.end(), order);
  return result;
}

#endif
