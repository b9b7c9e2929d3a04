#ifndef TESSEL_ELEMENTS_FILTER_ITEMS_H
#define TESSEL_ELEMENTS_FILTER_ITEMS_H

// Narrows an index-to-elements map in place to the elements a predicate
// accepts. No entry is erased: an index whose elements all fail keeps an
// empty vector.

#include <map>
#include <vector>

template <typename Index, typename Object, typename Predicate>
void filter_items(const Predicate& predicate, std::map<Index, std::vector<Object>>& items) {
  for (auto& entry : items) {
    std::vector<Object> kept;
    for (const Object& element : entry.second)
      if (predicate.match(element)) kept.push_back(element);
    entry.second.swap(kept);
  }
}

#endif
