#ifndef TESSEL_QUERY_RECURSE_MAP_UNION_H
#define TESSEL_QUERY_RECURSE_MAP_UNION_H

// Unions of element maps gathered from several collectors, whose vectors
// come in storage order rather than the sorted order the union needs.

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

#include "elements/set.h"

namespace tessel::recurse {

template <typename Index, typename Object>
void sort_vectors(std::map<Index, std::vector<Object>>& elements) {
  for (auto& entry : elements)
    std::sort(entry.second.begin(), entry.second.end(), tessel::set_detail::Merge_Order<Object>());
}

// Adds `source` to `target`; both get sorted on the way.
template <typename Index, typename Object>
void sorted_union(std::map<Index, std::vector<Object>>& target,
                  std::map<Index, std::vector<Object>>& source) {
  sort_vectors(target);
  sort_vectors(source);
  indexed_set_union(target, source);
}

template <typename Index, typename Object>
std::size_t element_count(const std::map<Index, std::vector<Object>>& elements) {
  std::size_t count = 0;
  for (const auto& entry : elements) count += entry.second.size();
  return count;
}

}  // namespace tessel::recurse

#endif
