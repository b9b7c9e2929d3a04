#ifndef TESSEL_ELEMENTS_ITEM_FILTER_MAP_H
#define TESSEL_ELEMENTS_ITEM_FILTER_MAP_H

// Restricts one map of a set to the elements a reference map holds at the
// same index. Shared by the item clause of a query and the recurse
// criterion, which both keep "what is also in that other set".

#include <algorithm>
#include <map>
#include <vector>

// Keeps in `filtered` only the elements that `reference` holds under the same
// index (equal in the element's own order: id, and for historic versions the
// timestamp too). Survivors come in the reference's order and are the
// reference's copies. An index the reference lacks is left with an empty
// vector for the caller to drop; `filtered` never gains an index.
template <typename Index, typename Object>
void item_filter_map(std::map<Index, std::vector<Object>>& filtered,
                     const std::map<Index, std::vector<Object>>& reference) {
  for (auto& [index, elements] : filtered) {
    std::sort(elements.begin(), elements.end());
    const auto found = reference.find(index);
    if (found == reference.end()) {
      elements.clear();
      continue;
    }
    std::vector<Object> kept;
    for (const Object& wanted : found->second) {
      const auto hit = std::lower_bound(elements.begin(), elements.end(), wanted);
      if (hit != elements.end() && !(wanted < *hit)) kept.push_back(wanted);
    }
    elements.swap(kept);
  }
}

#endif
