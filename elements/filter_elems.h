#ifndef TESSEL_ELEMENTS_FILTER_ELEMS_H
#define TESSEL_ELEMENTS_FILTER_ELEMS_H

// Keeps, index by index, only the elements whose id is in a sorted list.

#include <algorithm>
#include <map>
#include <vector>

template <typename Id, typename Index, typename Object>
void filter_elems(const std::vector<Id>& sorted_ids, std::map<Index, std::vector<Object>>& elements) {
  for (auto& entry : elements) {
    std::vector<Object> kept;
    for (Object& element : entry.second)
      if (std::binary_search(sorted_ids.begin(), sorted_ids.end(), Id(element.id)))
        kept.push_back(std::move(element));
    entry.second.swap(kept);
  }
}

#endif
