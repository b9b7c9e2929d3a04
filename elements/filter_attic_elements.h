/*
 * Works in four passes over candidates grouped by index. Undeletions later than the date remove
 * the candidates that outlast them. Each remaining id then gets one validity entry per index,
 * filled from both metadata files. Finally, candidates with no version at or before the date are
 * dropped, current ones that changed later move to the past list, and every past candidate takes
 * the expiry found in the metadata.
 */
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

// created is the newest version time at or before the date seen in metadata, and stays 0 while
// none is found; expiry is the oldest version time after the date, and stays NOW while none is
// found.
struct Validity {
  uint64_t created = 0;
  uint64_t expiry = Timestamp::NOW;
};

// Removes every element that `remove` names; the last element fills the gap.
template <typename Element, typename Remove>
void swap_remove(std::vector<Element>& elements, Remove remove) {
  // i stays put after a removal because the element moved in must be tested too; survivors lose
  // their order, so removing a from [a, b, c] leaves [c, b].
  for (size_t i = 0; i < elements.size();) {
    if (remove(elements[i])) {
      elements[i] = std::move(elements.back());
      elements.pop_back();
    } else {
      ++i;
    }
  }
}

// The validity of each id at one index, sorted by id: a flat list looked
// up by binary search, as one map node per candidate costs more than the
// metadata records themselves.
template <typename Id>
using Validity_Table = std::vector<std::pair<Id, Validity>>;

// Sorts the table by id; of entries with the same id the one made last
// stays.
template <typename Id>
void settle(Validity_Table<Id>& table) {
  // The sort is stable, so entries of one id keep the order they were added and the last one wins
  // below: (5,x), (5,y), (7,z) settles to (5,y), (7,z).
  std::stable_sort(table.begin(), table.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto out = table.begin();
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (out != table.begin() && (out - 1)->first == it->first)
      *(out - 1) = *it;
    else
      *out++ = *it;
  }
  table.erase(out, table.end());
}

template <typename Id>
Validity* find(Validity_Table<Id>& table, const Id& id) {
  // Binary search, so the table must be settled first; returns nullptr when the id is absent.
  auto it = std::lower_bound(table.begin(), table.end(), id,
                             [](const std::pair<Id, Validity>& entry, const Id& key) {
                               return entry.first < key;
                             });
  return it != table.end() && it->first == id ? &it->second : nullptr;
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

  // The indexes of both maps, sorted and without duplicates, are the only ones read from the files
  // below.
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
      // Only returns after the date are used; for each, the current candidate and every past
      // candidate expiring after the return are removed.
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

  using tessel::attic_filter_detail::Validity_Table;
  // Current candidates enter with expiry NOW and past ones with their stored expiry; because
  // settle keeps the last one added, an id with both at one index keeps the past entry.
  std::map<Index, Validity_Table<Id>> validity;
  for (const auto& entry : current)
    for (const Skeleton& element : entry.second)
      validity[entry.first].emplace_back(element.id, Validity{0, Timestamp::NOW});
  for (const auto& entry : attic)
    for (const Attic<Skeleton>& element : entry.second)
      validity[entry.first].emplace_back(element.id, Validity{0, element.timestamp});
  for (auto& entry : validity) tessel::attic_filter_detail::settle(entry.second);

  // Both files feed the same min and max, so the order in which they are read does not change the
  // result.
  for (const File_Properties* kind : {Kind::attic_meta(), Kind::meta()}) {
    Block_Backend<Index, OSM_Element_Metadata_Skeleton<Id>, Index_Iterator> meta(
        transaction.data_index(kind));
    for (auto it = meta.begin_discrete(indexes.begin(), indexes.end());
         !(it == meta.end_discrete()); ++it) {
      auto by_index = validity.find(it.index());
      if (by_index == validity.end()) continue;
      const OSM_Element_Metadata_Skeleton<Id>& record = it.object();
      Validity* entry = tessel::attic_filter_detail::find(by_index->second, record.ref);
      if (!entry) continue;
      // Example: date 100 and versions at 50, 80, 120 and 150 give created 80 and expiry 120.
      if (timestamp < record.timestamp)
        entry->expiry = std::min(entry->expiry, record.timestamp);
      else
        entry->created = std::max(entry->created, record.timestamp);
    }
  }

  for (auto& entry : current) {
    Validity_Table<Id>& table = validity[entry.first];
    std::vector<Skeleton> kept;
    for (Skeleton& element : entry.second) {
      // Every candidate left after the removals was entered into its table, so find returns an
      // entry here.
      const Validity& valid = *tessel::attic_filter_detail::find(table, element.id);
      // No version at or before the date means the element was not yet made then.
      if (valid.created == 0) continue;
      // A later version turns the current candidate into a past one that expires at that version's
      // time.
      if (valid.expiry == Timestamp::NOW)
        kept.push_back(std::move(element));
      else
        attic[entry.first].emplace_back(std::move(element), valid.expiry);
    }
    entry.second.swap(kept);
  }
  for (auto& entry : attic) {
    Validity_Table<Id>& table = validity[entry.first];
    std::vector<Attic<Skeleton>> kept;
    for (Attic<Skeleton>& element : entry.second) {
      const Validity& valid = *tessel::attic_filter_detail::find(table, element.id);
      if (valid.created == 0) continue;
      // The stored expiry gives way to the oldest later version found in metadata.
      element.timestamp = valid.expiry;
      kept.push_back(std::move(element));
    }
    entry.second.swap(kept);
  }
}

#endif
