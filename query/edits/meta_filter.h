#ifndef TESSEL_QUERY_EDITS_META_FILTER_H
#define TESSEL_QUERY_EDITS_META_FILTER_H

// Keeps the elements of a set whose version metadata passes a test: for a
// current element the record of its version, for a historic version the
// record in force just before that version ended. Elements without a record
// are dropped; indexes left empty stay in the map.

#include <map>
#include <vector>

#include "elements/element_kinds.h"
#include "elements/meta_collector.h"
#include "elements/set.h"
#include "storage/timestamp.h"
#include "storage/transaction.h"

namespace tessel::edits {

template <typename Index, typename Skeleton, typename Keep>
void keep_by_meta(std::map<Index, std::vector<Skeleton>>& elements, Transaction& transaction,
                  const Keep& keep) {
  if (elements.empty()) return;
  using Id = typename Skeleton::Id_Type;
  Meta_Collector<Index, Id> meta(elements, transaction, Element_Kind<Skeleton>::meta());
  for (auto& entry : elements) {
    std::vector<Skeleton> kept;
    for (Skeleton& element : entry.second) {
      const auto* record = meta.get(entry.first, element.id);
      if (record && keep(*record)) kept.push_back(std::move(element));
    }
    entry.second.swap(kept);
  }
}

template <typename Index, typename Skeleton, typename Keep>
void keep_by_meta(std::map<Index, std::vector<Attic<Skeleton>>>& versions,
                  Transaction& transaction, const Keep& keep) {
  if (versions.empty()) return;
  Attic_Meta_Collector<Index, Skeleton> meta(versions, transaction,
                                             Element_Kind<Skeleton>::meta(),
                                             Element_Kind<Skeleton>::attic_meta());
  for (auto& entry : versions) {
    std::vector<Attic<Skeleton>> kept;
    for (Attic<Skeleton>& version : entry.second) {
      const auto* record = meta.get(entry.first, version.id, version.timestamp);
      if (record && keep(*record)) kept.push_back(std::move(version));
    }
    entry.second.swap(kept);
  }
}

// Both maps of all three kinds; areas never pass, derived elements always.
template <typename Keep>
void keep_by_meta(Set& set, Transaction& transaction, const Keep& keep) {
  keep_by_meta(set.nodes, transaction, keep);
  keep_by_meta(set.ways, transaction, keep);
  keep_by_meta(set.relations, transaction, keep);
  keep_by_meta(set.attic_nodes, transaction, keep);
  keep_by_meta(set.attic_ways, transaction, keep);
  keep_by_meta(set.attic_relations, transaction, keep);
  set.areas.clear();
}

}  // namespace tessel::edits

#endif
