#ifndef TESSEL_ELEMENTS_COLLECT_LISTED_ELEMENTS_H
#define TESSEL_ELEMENTS_COLLECT_LISTED_ELEMENTS_H

// The elements of one kind with the listed ids, as they are now or as they
// were at the request's date; only the indexes the ids are filed under are
// read.

#include <map>
#include <vector>

#include "elements/collect_items.h"
#include "elements/collect_items_by_timestamp.h"
#include "elements/element_kinds.h"
#include "elements/filter_attic_elements.h"
#include "elements/get_indexes.h"
#include "elements/predicates.h"
#include "storage/timestamp.h"

// `ids` must be sorted ascending.
template <typename Index, typename Skeleton>
void collect_listed_elements(const std::vector<typename Skeleton::Id_Type>& ids,
                             const Statement& stmt, Collection_Context& rman,
                             std::map<Index, std::vector<Skeleton>>& current,
                             std::map<Index, std::vector<Attic<Skeleton>>>& attic) {
  if (ids.empty()) return;
  const std::vector<Index> indexes = get_indexes_<Index, Skeleton>(ids, rman);
  const Id_Predicate<Skeleton> listed(ids);
  const uint64_t date = rman.get_desired_timestamp();
  if (date == Timestamp::NOW) {
    collect_items_discrete(&stmt, rman, Element_Kind<Skeleton>::current(), indexes, listed,
                           current);
  } else {
    collect_items_discrete_by_timestamp(&stmt, rman, indexes, listed, current, attic);
    filter_attic_elements(rman, date, current, attic);
  }
}

#endif
