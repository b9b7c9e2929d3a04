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

// Coarse indexes between two health checks.
constexpr uint32_t COARSE_HEALTH_CADENCE = 1024;

template <typename Index, typename Skeleton, typename Element, typename Health_Check>
void keep_passing(const Tag_Filters& filters, Tag_Store<Index, Skeleton>& store,
                  std::map<Index, std::vector<Element>>& items, Health_Check health_check) {
  static const Tag_List no_tags;
  Match_Pacer pacer(health_check);
  uint32_t coarse_seen = 0;
  uint32_t last_coarse = 0;
  for (auto& entry : items) {
    const uint32_t coarse = coarse_of(entry.first.value);
    if (coarse_seen == 0 || coarse != last_coarse) {
      if (++coarse_seen % COARSE_HEALTH_CADENCE == 0) health_check();
      last_coarse = coarse;
    }
    std::vector<Element> kept;
    for (Element& element : entry.second) {
      const Tag_List* tags = store.get(entry.first, element);
      if (filters.passes(tags ? *tags : no_tags, pacer)) kept.push_back(std::move(element));
    }
    entry.second.swap(kept);
  }
}

}  // namespace tessel::tag_filter_detail

// Current elements (nodes, ways, relations, areas). Entries left without
// elements stay, empty. `health_check` is called every 1024 coarse indexes.
template <typename Index, typename Skeleton, typename Health_Check>
void filter_by_tags(const Tag_Filters& filters, Transaction& transaction,
                    std::map<Index, std::vector<Skeleton>>& items, Health_Check health_check) {
  if (filters.empty() || items.empty()) return;
  Tag_Store<Index, Skeleton> store(transaction);
  store.prefetch_all(items);
  tessel::tag_filter_detail::keep_passing(filters, store, items, health_check);
}

// Historic versions, each by the tags valid for it.
template <typename Index, typename Skeleton, typename Health_Check>
void filter_by_tags(const Tag_Filters& filters, Transaction& transaction,
                    std::map<Index, std::vector<Attic<Skeleton>>>& items,
                    Health_Check health_check) {
  if (filters.empty() || items.empty()) return;
  Tag_Store<Index, Skeleton> store(transaction);
  store.prefetch_all(items);
  tessel::tag_filter_detail::keep_passing(filters, store, items, health_check);
}

// Derived elements carry their tags themselves.
template <typename Index, typename Health_Check>
void filter_by_tags(const Tag_Filters& filters,
                    std::map<Index, std::vector<Derived_Structure>>& items,
                    Health_Check health_check) {
  Match_Pacer pacer(health_check);
  for (auto& entry : items) {
    std::vector<Derived_Structure> kept;
    for (Derived_Structure& element : entry.second)
      if (filters.passes(element.tags, pacer)) kept.push_back(std::move(element));
    entry.second.swap(kept);
  }
}

#endif
