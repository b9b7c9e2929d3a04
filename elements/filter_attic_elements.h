#ifndef TESSEL_ELEMENTS_FILTER_ATTIC_ELEMENTS_H
#define TESSEL_ELEMENTS_FILTER_ATTIC_ELEMENTS_H

// Corrects the candidates of a past date with what the history merge does
// not read: elements that were deleted and came back later, versions not
// yet made at the date, and the expiry of versions that changed after it.

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "elements/element_kinds.h"
#include "elements/collection_context.h"
#include "storage/block_backend.h"
#include "storage/metadata_records.h"
#include "storage/timestamp.h"
#include "storage/transaction.h"

namespace tessel::attic_filter_detail {

struct Validity {
  uint64_t created = 0;
  uint64_t expiry = Timestamp::NOW;
};

// Removes every element that `remove` names; the last element fills the gap.
template <typename Element, typename Remove>
void swap_remove(std::vector<Element>& elements, Remove remove) {
  for (size_t i = 0; i < elements.size();) {
    if (remove(elements[i])) {
      elements[i] = std::move(elements.back());
      elements.pop_back();
    } else {
      ++i;
    }
  }
}

}  // namespace tessel::attic_filter_detail

template <typename Index, typename Skeleton>
void filter_attic_elements(Collection_Context& rman, uint64_t timestamp,
                           std::map<Index, std::vector<Skeleton>>& current,
                           std::map<Index, std::vector<Attic<Skeleton>>>& attic) {
  using Id = typename Skeleton::Id_Type;
  using Kind = Element_Kind<Skeleton>;
  using tessel::attic_filter_detail::Validity;
  if (timestamp == Timestamp::NOW) return;
  Transaction& transaction = *rman.get_transaction();

  std::vector<Index> indexes;
  for (const auto& entry : current) indexes.push_back(entry.first);
  for (const auto& entry : attic) indexes.push_back(entry.first);
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  using Index_Iterator = typename std::vector<Index>::const_iterator;

  {
    Block_Backend<Index, Attic<Id>, Index_Iterator> undeleted(
        transaction.data_index(Kind::undeleted()));
    for (auto it = undeleted.begin_discrete(indexes.begin(), indexes.end());
         !(it == undeleted.end_discrete()); ++it) {
      const Attic<Id>& record = it.object();
      if (!(timestamp < record.timestamp)) continue;
      const Id id = record;
      const uint64_t since = record.timestamp;
      auto current_entry = current.find(it.index());
      if (current_entry != current.end())
        tessel::attic_filter_detail::swap_remove(
            current_entry->second, [&id](const Skeleton& e) { return e.id == id; });
      auto attic_entry = attic.find(it.index());
      if (attic_entry != attic.end())
        tessel::attic_filter_detail::swap_remove(
            attic_entry->second,
            [&id, since](const Attic<Skeleton>& e) { return e.id == id && since < e.timestamp; });
    }
  }

  std::map<Index, std::map<Id, Validity>> validity;
  for (const auto& entry : current)
    for (const Skeleton& element : entry.second)
      validity[entry.first][element.id] = Validity{0, Timestamp::NOW};
  for (const auto& entry : attic)
    for (const Attic<Skeleton>& element : entry.second)
      validity[entry.first][element.id] = Validity{0, element.timestamp};

  for (const File_Properties* kind : {Kind::attic_meta(), Kind::meta()}) {
    Block_Backend<Index, OSM_Element_Metadata_Skeleton<Id>, Index_Iterator> meta(
        transaction.data_index(kind));
    for (auto it = meta.begin_discrete(indexes.begin(), indexes.end());
         !(it == meta.end_discrete()); ++it) {
      auto by_index = validity.find(it.index());
      if (by_index == validity.end()) continue;
      const OSM_Element_Metadata_Skeleton<Id>& record = it.object();
      auto entry = by_index->second.find(record.ref);
      if (entry == by_index->second.end()) continue;
      if (timestamp < record.timestamp)
        entry->second.expiry = std::min(entry->second.expiry, record.timestamp);
      else
        entry->second.created = std::max(entry->second.created, record.timestamp);
    }
  }

  for (auto& entry : current) {
    std::map<Id, Validity>& table = validity[entry.first];
    std::vector<Skeleton> kept;
    for (Skeleton& element : entry.second) {
      const Validity& valid = table[element.id];
      if (valid.created == 0) continue;
      if (valid.expiry == Timestamp::NOW)
        kept.push_back(std::move(element));
      else
        attic[entry.first].emplace_back(std::move(element), valid.expiry);
    }
    entry.second.swap(kept);
  }
  for (auto& entry : attic) {
    std::map<Id, Validity>& table = validity[entry.first];
    std::vector<Attic<Skeleton>> kept;
    for (Attic<Skeleton>& element : entry.second) {
      const Validity& valid = table[element.id];
      if (valid.created == 0) continue;
      element.timestamp = valid.expiry;
      kept.push_back(std::move(element));
    }
    entry.second.swap(kept);
  }
}

#endif
