#ifndef TESSEL_QUERY_TAGS_FILTER_BY_TAGS_H
#define TESSEL_QUERY_TAGS_FILTER_BY_TAGS_H

// Drops the fetched elements whose tags fail a query's tag filters. The
// tags come from the local tag files, read once per coarse index; a
// historic version is judged by the tags it had.

#include <map>
#include <vector>

#include "elements/tag_store.h"
#include "query/tags/tag_filters.h"

namespace tessel::tag_filter_detail {

template <typename Index, typename Skeleton, typename Element>
void keep_passing(const Tag_Filters& filters, Tag_Store<Index, Skeleton>& store,
                  std::map<Index, std::vector<Element>>& items) {
  static const Tag_List no_tags;
  for (auto& entry : items) {
    std::vector<Element> kept;
    for (Element& element : entry.second) {
      const Tag_List* tags = store.get(entry.first, element);
      if (filters.passes(tags ? *tags : no_tags)) kept.push_back(std::move(element));
    }
    entry.second.swap(kept);
  }
}

}  // namespace tessel::tag_filter_detail

// Current elements (nodes, ways, relations, areas). Entries left without
// elements stay, empty.
template <typename Index, typename Skeleton>
void filter_by_tags(const Tag_Filters& filters, Transaction& transaction,
                    std::map<Index, std::vector<Skeleton>>& items) {
  if (filters.empty() || items.empty()) return;
  Tag_Store<Index, Skeleton> store(transaction);
  store.prefetch_all(items);
  tessel::tag_filter_detail::keep_passing(filters, store, items);
}

// Historic versions, each by the tags valid for it.
template <typename Index, typename Skeleton>
void filter_by_tags(const Tag_Filters& filters, Transaction& transaction,
                    std::map<Index, std::vector<Attic<Skeleton>>>& items) {
  if (filters.empty() || items.empty()) return;
  Tag_Store<Index, Skeleton> store(transaction);
  store.prefetch_all(items);
  tessel::tag_filter_detail::keep_passing(filters, store, items);
}

// Derived elements carry their tags themselves.
template <typename Index>
void filter_by_tags(const Tag_Filters& filters, std::map<Index, std::vector<Derived_Structure>>& items) {
  for (auto& entry : items) {
    std::vector<Derived_Structure> kept;
    for (Derived_Structure& element : entry.second)
      if (filters.passes(element.tags)) kept.push_back(std::move(element));
    entry.second.swap(kept);
  }
}

#endif
